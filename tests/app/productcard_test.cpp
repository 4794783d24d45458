/*
 * Tests the product card on a real database: typing into its rows, saving, cancelling, scanning
 * and generating a barcode. init() gives each test a new database with one base and two products,
 * one to edit and one whose code and barcode are already taken. openCard() loads a card, type()
 * enters text as from the keyboard, and textOf() reads back what a row shows. Actions that open
 * message boxes run inside answering(), which presses the scripted buttons and returns what the
 * boxes said.
 */
#include "apptest.h"
#include "modalscript.h"

#include "db/store/tdbhelper.h"
#include "products/productcard.h"
#include "products/scannerdispatch.h"
#include "resultmessage.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Turns \r\n into \n, the form in which message boxes show their text, so that an expected message
// can be searched for in it.
QString shown(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

}  // namespace

class ProductCardTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<services::LocalSettings> m_local;
    services::DbSettings m_settings;
    // Not reset between tests. init() runs before each row of a data table as well, so every row
    // works on its own file: card1.fdb, card2.fdb and so on.
    int m_dbNumber = 0;
    int m_base = 0;
    int m_other = 0;  // product with code 5 and barcode 4600000000015
    int m_kefir = 0;  // product with code 9, the one edited

    // Adds a product to the current base at a price of 50.00 and returns the ID the insert filled
    // in. QVERIFY cannot be used in a function that returns a value, so a failed insert ends the
    // whole run with qFatal().
    int addProduct(int code, const QString& barcode, const QString& name)
    {
        TProduct p;
        p.BaseID = m_base;
        p.Code = code;
        p.Barcode = barcode;
        p.Name = name;
        p.Price = Currency::fromUnits(50);
        if (const auto done = m_db->InsertProduct(&p); !done)
            qFatal("%s", qPrintable(done.error()));
        return p.ID;
    }

    // Opens a card for the product with this ID, or for a new product when the ID is empty.
    // baseVer is only handed to the card: the stored base keeps version 0.6.1. A load that fails
    // gives a warning, and the card is shown all the same.
    std::unique_ptr<ProductCardWindow> openCard(std::optional<int> id, const QString& baseVer = u"0.6.1"_s)
    {
        auto card = std::make_unique<ProductCardWindow>(*m_db, m_settings, *m_local);
        card->setToday(QDate(2025, 6, 1));
        QString error;
        if (!keepMessage(card->load({m_base, baseVer, id}), error))
            qWarning("%s", qPrintable(error));
        card->show();
        return card;
    }

    // Types a text into a row and leaves it with Enter.
    static void type(ProductCardWindow& card, ProductColumn column, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(card.editor(column));
        QVERIFY(edit);
        edit->setFocus();
        edit->selectAll();
        edit->del();
        // Each character goes in as a key event that carries its text, so Cyrillic letters work
        // like digits. Typing also marks the field as modified, which setText() would not do.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, edit, Qt::Key_unknown, c, Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // A row is read from a line edit or a combo box; an editor of another kind gives an empty
    // string.
    static QString textOf(ProductCardWindow& card, ProductColumn column)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(card.editor(column)))
            return edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(card.editor(column)))
            return combo->currentText();
        return {};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"card%1.fdb"_s.arg(++m_dbNumber));
        m_db = std::make_unique<TDBHelper>();
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        m_local = std::make_unique<services::LocalSettings>(m_dir.path());
        m_settings = {};
        TProdBase base{0, u"База"_s, u"0.6.1"_s};
        QVERIFY(m_db->InsertProdBase(&base));
        m_base = base.ID;
        m_other = addProduct(5, u"4600000000015"_s, u"Молоко"_s);
        // The barcode is what the generator makes from code 9: prefix 20, the code padded with
        // zeros to ten digits, and a check digit. The weighted sum is 2 + 3*9 = 29, so the digit
        // that brings it to 30 is 1.
        m_kefir = addProduct(9, u"2000000000091"_s, u"Кефир"_s);
    }

    void cleanup() { m_db.reset(); }

    void typedValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QString>("message");  // empty: accepted
        const int code = int(ProductColumn::Code), barcode = int(ProductColumn::Barcode);
        QTest::newRow("code") << code << u"12"_s << u"12"_s << QString();
        // A refused value puts the row back to the stored one, here code 9.
        QTest::newRow("code letters") << code << u"abc"_s << u"9"_s << u"Код товара должно быть числовым"_s;
        QTest::newRow("code 0") << code << u"0"_s << u"9"_s << u"Код товара должен быть в диапазоне 1..999999"_s;
        QTest::newRow("code of another") << code << u"5"_s << u"9"_s << u"Данный код уже назначен другому товару"_s;
        // Leading zeros are dropped: 16 digits are typed and 13 kept. Zeros alone are refused as
        // not being a number.
        QTest::newRow("barcode") << barcode << u"0004600000000022"_s << u"4600000000022"_s << QString();
        QTest::newRow("barcode letters") << barcode << u"46ЖЖ"_s << u"2000000000091"_s
                                         << u"Штрих-код должен быть числовым"_s;
        QTest::newRow("barcode zeros") << barcode << u"000"_s << u"2000000000091"_s
                                       << u"Штрих-код должен быть числовым"_s;
        // Differs from the other refused barcodes: the row keeps the first 18 digits instead of
        // going back to the stored value.
        QTest::newRow("barcode 19 digits") << barcode << u"1234567890123456789"_s << u"123456789012345678"_s
                                           << u"Штрих-код должен быть размером не более 18 символов"_s;
        QTest::newRow("barcode of another")
            << barcode << u"4600000000015"_s << u"2000000000091"_s << u"Данный штрих-код уже назначен другому товару"_s;
        QTest::newRow("price") << int(ProductColumn::Price) << u"1234,5"_s << u"1\u00a0234,50"_s << QString();
        QTest::newRow("price not money") << int(ProductColumn::Price) << u"дорого"_s << u"50,00"_s
                                         << u"Некорректное значение цены товара"_s;
        QTest::newRow("section 0") << int(ProductColumn::Section) << u"0"_s << u"0"_s << QString();
        QTest::newRow("section 17") << int(ProductColumn::Section) << u"17"_s << u"1"_s
                                    << u"Номер отдела должен быть в диапазоне 0..16"_s;
        QTest::newRow("name trimmed") << int(ProductColumn::Name) << u"  Ряженка "_s << u"Ряженка"_s << QString();
        QTest::newRow("country") << int(ProductColumn::CountryOfOrigin) << u"RUS"_s << u""_s
                                 << u"Код страны происхождения должен быть цифровым"_s;
    }

    void typedValues()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, shownAfter);
        QFETCH(QString, message);
        auto card = openCard(m_kefir);
        QList<ModalScript::Step> steps;
        if (!message.isEmpty())
            steps.append(ModalScript::press(u"OK"_s));
        const auto seen = answering(steps, [&] { type(*card, ProductColumn(column), typed); });
        if (!message.isEmpty()) {
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen[0].title, u"Информация"_s);
            QVERIFY2(seen[0].text.contains(shown(message)), qPrintable(seen[0].text));
        }
        QCOMPARE(textOf(*card, ProductColumn(column)), shownAfter);
    }

    void okStoresTheProduct()
    {
        auto card = openCard(m_kefir);
        type(*card, ProductColumn::Name, u"Ряженка"_s);
        card->MarkedCheck->click();
        card->OkButton->click();
        QCOMPARE(card->result(), int(QDialog::Accepted));
        // The star unwraps the result of the read; the optional inside tells whether a product
        // with this ID exists.
        const std::optional<TProduct> stored = *m_db->GetProductByID(m_kefir);
        QVERIFY(stored);
        QCOMPARE(stored->Name, u"Ряженка"_s);
        QVERIFY(stored->Marked);
        QCOMPARE(card->product().ID, m_kefir);
    }

    void newProductIsInserted()
    {
        auto card = openCard(std::nullopt);
        QCOMPARE(textOf(*card, ProductColumn::Code), u"1"_s);  // the first free code of the base
        QCOMPARE(textOf(*card, ProductColumn::Name), u"Новый товар 1"_s);
        type(*card, ProductColumn::Barcode, u"4600000000039"_s);
        card->OkButton->click();
        QCOMPARE(card->result(), int(QDialog::Accepted));
        QVERIFY(card->product().ID > 0);
        const std::optional<TProduct> stored = *m_db->GetProductByID(card->product().ID);
        QVERIFY(stored);
        QCOMPARE(stored->Barcode, u"4600000000039"_s);
        QCOMPARE(stored->BaseID, m_base);
    }

    void cancelAsksToSave_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("storedName");
        // Yes saves and closes, no closes without saving, and cancel goes back to the card with
        // nothing stored.
        QTest::newRow("yes") << u"Да"_s << true << u"Ряженка"_s;
        QTest::newRow("no") << u"Нет"_s << true << u"Кефир"_s;
        QTest::newRow("cancel") << u"Отмена"_s << false << u"Кефир"_s;
    }

    void cancelAsksToSave()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(QString, storedName);
        auto card = openCard(m_kefir);
        auto* edit = qobject_cast<QLineEdit*>(card->editor(ProductColumn::Name));
        edit->setText(u"Ряженка"_s);  // still in editing: Cancel commits it first
        // The order matters: setText() clears the modified flag, so it is set afterwards to make
        // the text count as typed.
        edit->setModified(true);
        const auto seen = answering({ModalScript::press(answer)}, [&] { card->CancelButton->click(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, u"Подтверждение"_s);
        QVERIFY(seen[0].text.contains(u"Сохранить изменения?"_s));
        QCOMPARE(card->isVisible(), !closed);
        // The result is compared only when the card has closed: "Да" ends it as accepted, just as
        // OK does, and "Нет" as rejected.
        if (closed)
            QCOMPARE(card->result(), int(answer == u"Да"_s ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE((*m_db->GetProductByID(m_kefir))->Name, storedName);
    }

    void cancelWithoutChangesAsksNothing()
    {
        auto card = openCard(m_kefir);
        const auto seen = answering({}, [&] { card->CancelButton->click(); });
        QVERIFY(seen.isEmpty());
        QVERIFY(!card->isVisible());
    }

    void escUndoesOnlyThePendingEdit()
    {
        auto card = openCard(m_kefir);
        auto* edit = qobject_cast<QLineEdit*>(card->editor(ProductColumn::Name));
        edit->setFocus();
        edit->setText(u"Ряженка"_s);
        edit->setModified(true);
        // The first Escape gives back the stored name and leaves the card open. No change remains,
        // so the second one closes the card without the save question.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), u"Кефир"_s);
        QVERIFY(card->isVisible());
        const auto seen = answering({}, [&] { QTest::keyClick(edit, Qt::Key_Escape); });
        QVERIFY(seen.isEmpty());
        QVERIFY(!card->isVisible());
    }

    void scannedCodeGoesToTheCard()
    {
        auto card = openCard(m_kefir);
        QWidget main;
        ScannerDispatcher dispatch(&main);
        dispatch.setState([] { return false; }, [] { return true; });
        // From here on the visible card receives the scans in place of the main window, until it
        // is hidden at the end.
        card->receiveScansFrom(&dispatch);
        QCOMPARE(dispatch.activeReceiver(), services::ScanReceiver::Card);
        dispatch.deliver(u"4600000000022"_s);
        QCOMPARE(textOf(*card, ProductColumn::Barcode), u"4600000000022"_s);
        QCOMPARE(card->focusWidget(), card->editor(ProductColumn::Barcode));
        // This barcode belongs to the other product. The row goes back to the stored 2000000000091
        // and not to 4600000000022, which the first scan had put there.
        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { dispatch.deliver(u"4600000000015"_s); });
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.contains(u"Данный штрих-код уже назначен другому товару"_s));
        QCOMPARE(textOf(*card, ProductColumn::Barcode), u"2000000000091"_s);
        card->hide();
        QCOMPARE(dispatch.activeReceiver(), services::ScanReceiver::Main);
    }

    void rowsFollowTheBaseVersion()
    {
        // For version 0.3 the row is a yes/no choice, labelled "Штучный" with the value "Да". For
        // 0.6.1 the same row names the type of product, so "Штучный" moves from the label to the
        // value.
        auto old = openCard(m_kefir, u"0.3"_s);
        QCOMPARE(old->label(ProductColumn::Undivided)->text(), u"Штучный"_s);
        QCOMPARE(textOf(*old, ProductColumn::Undivided), u"Да"_s);
        QVERIFY(old->editor(ProductColumn::Marking)->isVisible());
        QVERIFY(!old->editor(ProductColumn::Alc)->isVisible());
        auto recent = openCard(m_kefir, u"0.6.1"_s);
        QCOMPARE(recent->label(ProductColumn::Undivided)->text(), u"Тип товара"_s);
        QCOMPARE(textOf(*recent, ProductColumn::Undivided), u"Штучный"_s);
        QVERIFY(!recent->editor(ProductColumn::Marking)->isVisible());
        QVERIFY(recent->editor(ProductColumn::Dmdk)->isVisible());
        QCOMPARE(recent->editor(ProductColumn::Agent)->toolTip(),
                 u"Номер платежного агента из списка запрограммированных в ККТ"_s);
    }

    void alcoholAndTaxChoices()
    {
        auto card = openCard(m_kefir, u"0.5.1"_s);
        auto* alc = qobject_cast<QComboBox*>(card->editor(ProductColumn::Alc));
        alc->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the
        // user, so the test emits it itself. The alcohol choice also sets the type code to an
        // entry beginning with (2).
        Q_EMIT alc->activated(1);
        QCOMPARE(textOf(*card, ProductColumn::TypeCode).left(3), u"(2)"_s);
        auto* tax = qobject_cast<QComboBox*>(card->editor(ProductColumn::TaxCode));
        // The entry is found by its data, 11, and not by its place in the list. Base version 0.5.1
        // refuses this rate, and the box goes back to the entry with data 6.
        const int vat22 = tax->findData(11);
        QVERIFY(vat22 >= 0);
        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] {
            tax->setCurrentIndex(vat22);
            Q_EMIT tax->activated(vat22);
        });
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.contains(u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s));
        QCOMPARE(tax->currentData().toInt(), 6);
    }

    void generatedBarcodeAsksOverAnother()
    {
        auto card = openCard(m_kefir);
        auto* generate = card->editor(ProductColumn::Barcode)->parentWidget()->findChild<QToolButton*>();
        QVERIFY(generate);
        // Prefix 20 and code 9 give the barcode the product has: nothing to ask.
        QVERIFY(answering({}, [&] { generate->click(); }).isEmpty());
        QCOMPARE(textOf(*card, ProductColumn::Barcode), u"2000000000091"_s);
        // With code 15 the generated barcode differs from the present one, so now the card asks.
        // "Нет" leaves the old barcode; "Да" gives 20, 0000000015 and the check digit 2, as 2 + 1
        // + 3*5 = 18 lacks 2 to reach 20.
        type(*card, ProductColumn::Code, u"15"_s);
        QVERIFY(answering({ModalScript::press(u"Нет"_s)}, [&] { generate->click(); }).size() == 1);
        QCOMPARE(textOf(*card, ProductColumn::Barcode), u"2000000000091"_s);
        const auto seen = answering({ModalScript::press(u"Да"_s)}, [&] { generate->click(); });
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].text.contains(u"Сгенерировать для данного товара новый штрих-код?"_s));
        QCOMPARE(textOf(*card, ProductColumn::Barcode), u"2000000000152"_s);
    }
};

VESTROLA_QTEST_MAIN(ProductCardTest)
#include "productcard_test.moc"
