/*
 * Drives the register and goods base windows against a real database file and checks both what the
 * user is shown and what ends up stored. Each test starts on a new database made by init(), and
 * the helpers put rows into it before the window under test opens. Actions that may open modal
 * windows run inside answering(), which works through the scripted steps and returns what was
 * seen, so the number of entries also tells whether an unexpected box came up.
 */
#include "apptest.h"
#include "modalscript.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/tdbhelper.h"
#include "dialogs/kktcardwindow.h"
#include "dialogs/kktlistwindow.h"
#include "dialogs/prodbasewindows.h"
#include "dialogs/selectkktwindow.h"
#include "resultmessage.h"
#include "services/registers/registersave.h"
#include "services/settings/localsettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace vestrola::db;

namespace {

// The expected texts contain \r\n while the comparisons work with bare \n. The parameter is taken
// by value because replace() edits the string in place.
QString shown(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so no test may
// count on rows left by another.
class DirectoriesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so the folder outlives the store
    // that works in it.
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<services::LocalSettings> m_settings;
    // One object serves the whole run, so this keeps counting and each test gets its own file name
    // in the shared folder: db1.fdb, db2.fdb and so on.
    int m_dbNumber = 0;

    int addBase(const QString& name, const QString& version)
    {
        TProdBase base{0, name, version};
        // The insert fills in base.ID in place of the 0 above. A failure ends the run through
        // qFatal, since QVERIFY returns without a value and cannot be used in a function that
        // returns an int.
        if (const auto done = m_db->InsertProdBase(&base); !done)
            qFatal("%s", qPrintable(done.error()));
        return base.ID;
    }

    int addKkt(const QString& name, const QString& factoryNum, int baseID, const QString& version)
    {
        // Starts from the defaults of a new register, so only the fields the tests tell apart are
        // set here.
        TQuarKKT k = services::newRegisterRecord();
        k.Name = name;
        k.FactoryNum = factoryNum;
        k.BaseID = baseID;
        k.KktBaseVer = version;
        if (const auto done = m_db->InsertKKT(&k); !done)
            qFatal("%s", qPrintable(done.error()));
        return k.ID;
    }

    void addProduct(int baseID, int code, int typeCode, bool marking)
    {
        // Writes the row with plain SQL instead of a product method of the store. Only these four
        // columns are named; the table has to supply the rest.
        m_db->connection().executeDdl(
            u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TYPE_CODE, PROD_MARKING) VALUES (%1, %2, %3, %4)"_s
                .arg(baseID)
                .arg(code)
                .arg(typeCode)
                .arg(marking ? 1 : 0));
    }

    // "type/marking" of every product of the base by code.
    QString products(int baseID)
    {
        // A separate transaction sees only committed data in Firebird, so a conversion that was
        // never committed would not show up in the result.
        FbTransaction tra(m_db->connection(), FbTransaction::ReadOnly);
        FbStatement st(tra,
                       u"SELECT PROD_TYPE_CODE, PROD_MARKING FROM PRODUCTS WHERE PROD_BASE_ID = :B "
                       u"ORDER BY PROD_CODE"_s);
        st.bind(u"B", baseID).execute();
        QStringList parts;
        while (st.fetch())
            parts << u"%1/%2"_s.arg(st.getInt(u"PROD_TYPE_CODE")).arg(st.getInt(u"PROD_MARKING"));
        return parts.join(u' ');
    }

    // A valid FTP register card on base `baseID`.
    void fillFtpCard(KktCardWindow& card, int baseID)
    {
        card.show();
        card.NameEdit->setText(u"Касса"_s);
        card.FactoryNumEdit->setText(u"00106700123456"_s);
        card.BaseVerCombo->setCurrentText(u"0.6.1"_s);
        // Bases are looked up by the ID in the item data, not by name; an ID that is not listed
        // gives -1 and leaves no base chosen.
        card.BaseCombo->setCurrentIndex(card.BaseCombo->findData(baseID));
        // The interface constant doubles as the position in the box, so the order of the items has
        // to follow the constants.
        card.InterfaceCombo->setCurrentIndex(kitFtp);
        card.FtpKktIDEdit->setText(u"K1"_s);
        card.IPAddrEdit->setText(u"10.0.0.5:2121"_s);
        card.UserNameEdit->setText(u"ftp"_s);
        card.UserPassEdit->setText(u"secret"_s);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"db%1.fdb"_s.arg(++m_dbNumber));
        m_db = std::make_unique<TDBHelper>();
        // The file has to be created before it can be connected to. If a check fails here, Qt Test
        // does not run the test function.
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        m_settings = std::make_unique<services::LocalSettings>(m_dir.path());
    }

    // Runs after failed tests too. The windows are locals of the tests, so they are gone before
    // the store they refer to is dropped.
    void cleanup() { m_db.reset(); }

    // All rows but the last empty one field of an otherwise valid card. The last clears nothing
    // and provokes the refusal through a base that another register already uses.
    void cardRefusesWithTheCoreMessage_data()
    {
        QTest::addColumn<QString>("cleared");  // accessible name of the field left empty
        QTest::addColumn<bool>("baseOfAnother");
        QTest::addColumn<QString>("message");
        QTest::newRow("no version") << u"Версия базы ККТ"_s << false
                                    << u"Не указана версия базы товаров ККТ.\r\n\r\nВерсию базы можно узнать в меню "
                                       u"ККТ: \r\n\r\n\"ПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ БД\"."_s;
        QTest::newRow("factory number") << u"Заводской номер"_s << false << u"Не указан заводской номер кассы"_s;
        QTest::newRow("register ID") << u"ID кассы"_s << false
                                     << u"Не указан ID кассы.\r\n\r\nID кассы можно узнать в меню ККТ: \r\n\r\n"
                                        u"\"ПРОГРАММИРОВАНИЕ->СЕРВ.FTP ККТ->ID КАССЫ\"."_s;
        QTest::newRow("address") << u"IP адрес [:Порт]"_s << false << u"Не указан IP адрес FTP сервера"_s;
        QTest::newRow("user") << u"Пользователь"_s << false << u"Не указано имя пользователя FTP сервера"_s;
        QTest::newRow("password") << u"Пароль"_s << false << u"Не указан пароль пользователя FTP сервера"_s;
        QTest::newRow("base of another register")
            << QString() << true
            << u"Версия выбранной базы товаров не соответствует версии базы товаров ККТ. Не удается изменить версию "
               u"выбранной базы товаров, так как она уже используется другой ККТ."_s;
    }

    void cardRefusesWithTheCoreMessage()
    {
        QFETCH(QString, cleared);
        QFETCH(bool, baseOfAnother);
        QFETCH(QString, message);
        // The base has version 0.3 while fillFtpCard() enters 0.6.1. That difference is what the
        // last row needs, together with the second register on the same base.
        const int baseID = addBase(u"База"_s, u"0.3"_s);
        if (baseOfAnother)
            addKkt(u"Другая"_s, u"1"_s, baseID, u"0.3"_s);
        KktCardWindow card(*m_db, *m_settings);
        card.KKT = services::newRegisterRecord();
        fillFtpCard(card, baseID);
        QWidget* field = nullptr;
        // Fields are found by accessible name. Labels are passed over because a caption may carry
        // the same name and cannot be cleared; if several widgets match, the last one is taken.
        for (QWidget* w : card.findChildren<QWidget*>())
            if (!cleared.isEmpty() && w->accessibleName() == cleared && !qobject_cast<QLabel*>(w))
                field = w;
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->clear();
        else if (auto* box = qobject_cast<QComboBox*>(field))
            box->setCurrentIndex(-1);
        // Without this check a changed accessible name would leave the card complete, and the
        // failure would appear later as a missing message.
        QVERIFY(cleared.isEmpty() || field);

        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { card.accept(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, u"Информация"_s);
        QCOMPARE(seen[0].text.trimmed(), shown(message));
        // Rejected is also the result of a dialog that was never closed, so it is the visibility
        // that proves the card stayed open.
        QVERIFY(card.isVisible());
        QCOMPARE(card.result(), int(QDialog::Rejected));
        // focusWidget() gives the card's own focus child even when its window is not active, so
        // this also holds offscreen.
        if (field)
            QCOMPARE(card.focusWidget(), field);
        TQuarKKTCollection all;
        QVERIFY(m_db->GetKktList(all));
        QCOMPARE(all.Count(), baseOfAnother ? 1 : 0);  // nothing written
    }

    // The model box offers the program's one model; the register is stored with model 0.
    void cardOffersTheOneModelAndStoresIt()
    {
        const int baseID = addBase(u"База"_s, u"0.6.1"_s);
        KktCardWindow card(*m_db, *m_settings);
        card.KKT = services::newRegisterRecord();
        fillFtpCard(card, baseID);
        QCOMPARE(card.ModelCombo->count(), 1);
        QCOMPARE(card.ModelCombo->currentText(), u"Кварион 410Ф, 420Ф, 430Ф, 440Ф"_s);
        // No steps are scripted and nothing may be seen: a valid card is saved without any
        // message.
        QVERIFY(answering({}, [&] { card.accept(); }).isEmpty());
        QCOMPARE(card.result(), int(QDialog::Accepted));
        TQuarKKTCollection all;
        QVERIFY(m_db->GetKktList(all));
        QCOMPARE(all.Count(), 1);
        QCOMPARE(all.Items(0).Model, 0);
        QCOMPARE(all.Items(0).Name, u"Касса"_s);
    }

    // Changing the register's base version across "0.4" converts its base's goods together with the register.
    void versionChangeConvertsTheBase()
    {
        const int baseID = addBase(u"База"_s, u"0.3"_s);
        const int kktID = addKkt(u"Касса"_s, u"7"_s, baseID, u"0.3"_s);
        // The two products differ in type and marking, so the result shows which of them the
        // conversion touches.
        addProduct(baseID, 1, 1, true);
        addProduct(baseID, 2, 2, false);

        KktListWindow directory(*m_db, *m_settings);
        directory.show();
        QCOMPARE(directory.currentID(), kktID);
        // Editing opens the card as a modal window, so it is checked and changed from inside the
        // step. A QVERIFY failing here leaves only the step; the rest of the test still runs.
        answering({[](QWidget* w) {
                      auto* card = qobject_cast<KktCardWindow*>(w);
                      QVERIFY(card);
                      QCOMPARE(card->BaseVerCombo->currentText(), u"0.3"_s);
                      card->BaseVerCombo->setCurrentText(u"0.4"_s);
                      card->accept();
                  }},
                  [&] { directory.editKkt(); });
        QVERIFY(directory.ChangeFlag);
        // The marked product goes from 1/1 to 33/1, while the unmarked one stays 2/0.
        QCOMPARE(products(baseID), u"33/1 2/0"_s);
        // Base and register must both have moved to 0.4, otherwise the register would no longer
        // match its own base.
        QCOMPARE(m_db->GetProdBaseVer(baseID).value_or(QString()), u"0.4"_s);
        QCOMPARE(m_db->GetKktBaseVer(kktID).value_or(QString()), u"0.4"_s);
        QCOMPARE(directory.currentID(), kktID);
    }

    void deleteWithSalesWarns()
    {
        const int baseID = addBase(u"База"_s, u"0.6.1"_s);
        const int kktID = addKkt(u"Касса"_s, u"7"_s, baseID, u"0.6.1"_s);
        // A single shift row for the register is enough to bring up the question about its sales.
        m_db->connection().executeDdl(
            u"INSERT INTO SHIFTS (SH_ID, SH_KKT_ID, SH_SHIFT_NUM, SH_FN_NUM) VALUES (1, %1, 1, '1')"_s.arg(kktID));
        KktListWindow directory(*m_db, *m_settings);
        directory.show();
        // "Нет" comes first, so the same window can show that refusing keeps the row and leaves
        // ChangeFlag unset before "Да" deletes it.
        auto seen = answering({ModalScript::press(u"Нет"_s)}, [&] { directory.deleteKkt(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, u"Внимание"_s);
        QCOMPARE(seen[0].text.trimmed(), shown(u"Из программы также будут удалены все данные о продажах, связанные с "
                                               u"этой ККТ.\r\n\r\nУдалить выбранную ККТ?"_s));
        QCOMPARE(directory.rows().Count(), 1);
        QVERIFY(!directory.ChangeFlag);
        seen = answering({ModalScript::press(u"Да"_s)}, [&] { directory.deleteKkt(); });
        QCOMPARE(directory.rows().Count(), 0);
        QVERIFY(directory.ChangeFlag);
        const Result<bool> hasSales = m_db->CheckSales(kktID);
        // The first check is that the query succeeded, the second that its answer is no.
        QVERIFY(hasSales);
        QVERIFY(!*hasSales);
    }

    void baseDirectoryGreysUnusedBasesAndRefusesUsedOnes()
    {
        const int used = addBase(u"Занятая"_s, u"0.6.1"_s);
        addBase(u"Свободная"_s, u"0.3"_s);
        addKkt(u"Касса 1"_s, u"0042"_s, used, u"0.6.1"_s);
        ProdBaseListWindow directory(*m_db, *m_settings);
        directory.show();
        QAbstractItemModel* model = directory.Table->model();
        QCOMPARE(model->rowCount(), 2);
        const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        // Rows are told apart by name, so the test does not depend on the order of the bases.
        for (int row = 0; row < 2; ++row) {
            const bool isUsed = model->index(row, 0).data().toString() == u"Занятая"_s;
            // A used base must supply no colour at all, not merely a different one; an unused one
            // supplies the palette's disabled text colour.
            QCOMPARE(model->index(row, 0).data(Qt::ForegroundRole).isValid(), !isUsed);
            if (!isUsed)
                QCOMPARE(model->index(row, 1).data(Qt::ForegroundRole).value<QColor>(), grey);
            // deleteBase() works on the current row, so the used base is made current for the
            // refusal below.
            if (isUsed)
                directory.Table->setCurrentIndex(model->index(row, 0));
        }
        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { directory.deleteBase(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].text.trimmed(), shown(u"Удаление невозможно.\r\n\r\nДанная база товаров используется в "
                                               u"ККТ:\r\n\r\nКасса 1 №0042"_s));
        QCOMPARE(model->rowCount(), 2);
    }

    // An empty message marks the row that must succeed. Its name has outer blanks, which the saved
    // name must not have.
    void baseCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << u"   "_s << u"Не указано наименование базы товаров"_s;
        QTest::newRow("good") << u"  Склад  "_s << QString();
    }

    void baseCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ProdBaseListWindow directory(*m_db, *m_settings);
        directory.show();
        // Becomes null by itself if the card is destroyed, so the second step can check it without
        // touching a dead window.
        QPointer<ProdBaseCardWindow> shownCard;
        QList<ModalScript::Step> steps = {[&](QWidget* w) {
            auto* card = qobject_cast<ProdBaseCardWindow*>(w);
            shownCard = card;
            QVERIFY(card);
            QCOMPARE(card->NameEdit->text(), u"Новая база товаров"_s);
            QCOMPARE(card->BaseVerCombo->currentText(), u"0.6.1"_s);
            QVERIFY(card->BaseVerCombo->isEnabled());
            card->NameEdit->setText(name);
            // accept() may open the refusal box, which waits in an event loop of its own. Queued,
            // it starts only after this step has returned, so the next step can deal with that
            // box.
            QTimer::singleShot(0, card, [card] { card->accept(); });
        }};
        if (!message.isEmpty())
            steps << [&](QWidget* box) {
                // The card stays open after the refusal; then it is cancelled.
                ModalScript::press(u"OK"_s)(box);
                QVERIFY(shownCard && shownCard->isVisible());
                // Queued for the same reason: the card is still inside accept() while the box is
                // open and can be cancelled only after the box has closed.
                QTimer::singleShot(0, shownCard, [&] { shownCard->reject(); });
            };
        const auto seen = answering(steps, [&] { directory.addBase(); });
        if (message.isEmpty()) {
            QCOMPARE(directory.rows().size(), size_t(1));
            QCOMPARE(directory.rows().front().Base.Name, u"Склад"_s);
            QVERIFY(directory.ChangeFlag);
        } else {
            // The card itself counts as the first window seen, so the refusal is the second.
            QCOMPARE(seen.size(), 2);
            QCOMPARE(seen[1].text.trimmed(), message);
            QCOMPARE(directory.rows().size(), size_t(0));
        }
    }

    void usedBaseVersionIsLocked()
    {
        const int used = addBase(u"Занятая"_s, u"0.6.1"_s);
        addKkt(u"Касса"_s, u"1"_s, used, u"0.6.1"_s);
        ProdBaseCardWindow card(*m_db);
        // The first star unwraps the query result and the second the optional record; both are
        // filled because the base was added just above.
        card.ProdBase = **m_db->GetProdBase(used);
        card.show();
        QVERIFY(!card.BaseVerCombo->isEnabled());
    }

    void choicePreselectsAndReturnsARegister()
    {
        const int baseID = addBase(u"База"_s, u"0.6.1"_s);
        addKkt(u"Первая"_s, u""_s, baseID, u"0.6.1"_s);
        const int second = addKkt(u"Вторая"_s, u"0042"_s, baseID, u"0.6.1"_s);
        SelectKktWindow window(*m_db, *m_settings);
        window.SelectedKktID = second;
        window.show();
        // Showing the window uses the ID given beforehand to pick the row and then sets it to 0.
        // From there it is an output that accept() fills.
        QCOMPARE(window.SelectedKktID, 0);
        QCOMPARE(window.Table->currentIndex().data().toString(), u"Вторая  №0042"_s);
        window.accept();
        QCOMPARE(window.SelectedKktID, second);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it.
VESTROLA_QTEST_MAIN(DirectoriesTest)
#include "directories_test.moc"
