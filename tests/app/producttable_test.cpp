// The product table of the main window over a real database: loading (a failed load keeps the rows), edits in place
// (typed value → stored value or the exact message), marks and modes, copy and paste, the filter, sorting, adding and
// deleting, search, and nothing touching the database while a register operation runs.

#include "apptest.h"

#include "db/store/tdbhelper.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "resultmessage.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// starts from the same two bases and three products in a database file of its own. The table's
// message and question hooks are replaced by lambdas that record into the lists below, which is
// how a test checks exact texts without a dialog blocking it.
class ProductTableTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<services::LocalSettings> m_local;
    services::DbSettings m_settings;
    std::unique_ptr<ProductTable> m_table;
    QStringList m_errors;
    QStringList m_infos;
    QStringList m_asked;
    // The reply given to every question the table asks, through both ask and askYesNo. While it is
    // false, an action that asks first must change nothing.
    bool m_answer = true;
    // Read by the host at each call, so a test can start and end a register operation in the
    // middle of its steps.
    bool m_busy = false;
    // Switches the host over to m_brokenDb. A test that raises it lowers it again itself before it
    // needs the real database through the table.
    bool m_broken = false;
    bool m_hasRegister = true;
    // Default-constructed and not connected by any code here, so reads through it end in the "Нет
    // подключения к базе данных" error instead of rows.
    TDBHelper m_brokenDb;
    // One entry for each call of storeViewState: first the selection mode, then the marked-only
    // view. {false, true} means edit mode with only the marked products shown.
    QList<std::pair<bool, bool>> m_stored;
    // Counts up and is not reset, because all cases share one temporary directory: the number
    // keeps both the database file and the settings folder of a case apart from those of earlier
    // ones.
    int m_dbNumber = 0;
    int m_baseId = 0;
    int m_otherBaseId = 0;

    // Inserts the base with ID 0 and returns the ID that the insert wrote back into the record. A
    // failure ends the run through qFatal, since QVERIFY leaves a function without a value and so
    // cannot be used in one that returns an int.
    int addBase(const QString& name, const QString& version)
    {
        TProdBase base{0, name, version};
        if (const auto done = m_db->InsertProdBase(&base); !done)
            qFatal("%s", qPrintable(done.error()));
        return base.ID;
    }

    // Writes straight to the database, past the table, so the new product shows only after the
    // next refresh. The price is raw, in ten-thousandths: 455000 is 45.5 and is shown as "45,50".
    // Fields not set here keep the defaults of TProduct.
    TProduct addProduct(int baseId, int code, const QString& name, const QString& barcode, qint64 priceRaw)
    {
        TProduct p;
        p.BaseID = baseId;
        p.Code = code;
        p.Name = name;
        p.Barcode = barcode;
        p.Price = Currency::fromRaw(priceRaw);
        if (const auto done = m_db->InsertProduct(&p); !done)
            qFatal("%s", qPrintable(done.error()));
        return p;
    }

    ProductTableModel* model() const { return m_table->model(); }
    int column(ProductColumn f) const { return model()->columnOf(f); }
    QModelIndex cell(int row, ProductColumn f) const { return model()->index(row, column(f)); }
    // Two things can go wrong and both give a default product: the outer value_or covers a failed
    // read, the inner one a product that is not there. A comparison with a real product then fails
    // as an ordinary test failure.
    TProduct stored(int id) const { return m_db->GetProductByID(id).value_or(std::nullopt).value_or(TProduct()); }
    // The names in the order of the model's rows, so one comparison checks both which products are
    // shown and how they are sorted.
    QStringList names() const
    {
        QStringList out;
        for (const TProduct& p : model()->rows())
            out.append(p.Name);
        return out;
    }

    // Builds the table around lambdas that read the members at call time. It may be called again
    // within a test: the new table replaces the old one but meets the same database and local
    // settings, which is what columnLayoutIsKept() relies on.
    void makeTable()
    {
        ProductTableHost host;
        // Three answers: the unconnected helper to make reads fail, the real one while it is
        // connected, and null when there is no connection at all.
        host.database = [this] { return m_broken ? &m_brokenDb : m_db->isConnected() ? m_db.get() : nullptr; };
        host.operationRunning = [this] { return m_busy; };
        host.hasRegister = [this] { return m_hasRegister; };
        host.local = [this] { return m_local.get(); };
        host.settings = [this] { return &m_settings; };
        // Always reports success, so a mode change is never turned down because its state could
        // not be stored.
        host.storeViewState = [this](bool selected, bool onlyMarked) -> Result<> {
            m_stored.append({selected, onlyMarked});
            return {};
        };
        m_table = std::make_unique<ProductTable>(std::move(host));
        m_table->showError = [this](const QString& t) { m_errors.append(t); };
        m_table->showInfo = [this](const QString& t) { m_infos.append(t); };
        // This copies the function as it is now. A test that later replaces showError does not
        // change showAppError.
        m_table->showAppError = m_table->showError;
        m_table->ask = [this](const QString& q) {
            m_asked.append(q);
            return m_answer;
        };
        m_table->askYesNo = m_table->ask;
        // The table has to be shown with a real size, because tests send it keys and clicks, open
        // cell editors and ask for the rectangles of cells.
        m_table->resize(900, 500);
        m_table->show();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"db%1.fdb"_s.arg(++m_dbNumber));
        m_db = std::make_unique<TDBHelper>();
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        m_local = std::make_unique<services::LocalSettings>(m_dir.path() + u"/ini%1/"_s.arg(m_dbNumber));
        // Undoes what an earlier case changed in the settings, such as confirmDeleteProduct
        // switched off by addAndDelete().
        m_settings = {};
        m_errors.clear();
        m_infos.clear();
        m_asked.clear();
        m_answer = true;
        m_busy = false;
        m_hasRegister = true;
        m_stored.clear();
        m_baseId = addBase(u"Магазин"_s, u"0.6.1"_s);
        m_otherBaseId = addBase(u"Склад"_s, u"0.3.2"_s);
        // The tests count on these exact values. The codes 1 to 3 make 4 the next free one, the
        // third product has no barcode, and "12,5" is found both in the price 12,50 of the second
        // and in the name of the third.
        addProduct(m_baseId, 1, u"Хлеб"_s, u"4600000000015"_s, 455000);
        addProduct(m_baseId, 2, u"Молоко 1Л"_s, u"4600000000022"_s, 125000);
        addProduct(m_baseId, 3, u"Сок 12,5 л"_s, {}, 990000);
        makeTable();
        QVERIFY(m_table->RefreshProdList(m_baseId));
    }

    // A scanned barcode makes its product current, the whole base shown for it; an unknown one is reported.
    void scannedBarcodeFindsItsProduct()
    {
        // The filter first hides the product that will be scanned, so finding it proves that the
        // scan clears the filter rather than searching only the rows shown.
        m_table->filterField()->setText(u"Хлеб"_s);
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList{u"Хлеб"_s});
        m_table->takeScannedBarcode(u"4600000000022"_s);
        QCOMPARE(m_table->filterField()->text(), QString());
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(m_table->currentProductId(), model()->row(model()->rowOfId(m_table->currentProductId())).ID);
        QCOMPARE(model()->row(m_table->view()->currentIndex().row()).Name, u"Молоко 1Л"_s);
        QVERIFY(m_errors.isEmpty());
        // Unknown: offered for the current row, whose own barcode is replaced only after the second question.
        m_answer = false;
        m_table->takeScannedBarcode(u"4600000000039"_s);
        // One question and no second: a "no" to the first ends the matter, and the barcode of the
        // current row stays as it was.
        QCOMPARE(m_asked,
                 QStringList{u"4600000000039 - не найдено\r\n\r\nСохранить этот штрих-код в текущей позиции?"_s});
        QCOMPARE(stored(model()->row(m_table->view()->currentIndex().row()).ID).Barcode, u"4600000000022"_s);
        m_asked.clear();
        m_answer = true;
        m_table->takeScannedBarcode(u"4600000000039"_s);
        // Answered with "yes", the same scan goes on to a second question, because the current
        // product already carries 4600000000022.
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(m_asked[1], u"Данному товару уже назначен штрих-код\r\n\r\nЗаменить его?"_s);
        QCOMPARE(stored(model()->row(m_table->view()->currentIndex().row()).ID).Barcode, u"4600000000039"_s);
        // In selection mode it is only reported.
        m_table->toggleSelectionMode();
        m_table->takeScannedBarcode(u"4600000000046"_s);
        QCOMPARE(m_errors, QStringList{u"4600000000046\r\n\r\nне найдено"_s});
    }

    void cleanup()
    {
        // The table goes before the database, since its host hands out a pointer to the helper
        // that m_db owns.
        m_table.reset();
        m_db.reset();
    }

    void loadShowsTheBase()
    {
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(names(), QStringList({u"Хлеб"_s, u"Молоко 1Л"_s, u"Сок 12,5 л"_s}));
        QCOMPARE(m_table->baseButton()->text(), u"Магазин"_s);
        QVERIFY(m_table->baseButton()->width() >= 215);
        QLabel* footer = nullptr;
        // The footer is found by its accessible name among the child labels, so renaming that text
        // breaks this search even if the count is right.
        for (QLabel* l : m_table->findChildren<QLabel*>())
            if (l->accessibleName() == u"Количество товаров"_s)
                footer = l;
        QVERIFY(footer);
        QCOMPARE(footer->text(), u"3"_s);
        QCOMPARE(model()->data(model()->index(2, 0), Qt::DisplayRole).toString(), u"3"_s);
        QCOMPARE(model()->data(cell(0, ProductColumn::Price), Qt::DisplayRole).toString(), u"45,50"_s);
        QCOMPARE(model()->headerData(column(ProductColumn::Undivided), Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"Тип товара"_s);
        QCOMPARE(model()->headerData(column(ProductColumn::Code), Qt::Horizontal, Qt::FontRole).value<QFont>().bold(),
                 true);
        QVERIFY(!m_table->view()->isColumnHidden(column(ProductColumn::Name)));
        // Which columns are shown depends on the version of the base: Marking is hidden here for
        // "0.6.1" and shown further down for "0.3.2". The title of the Undivided column changes
        // with it.
        QVERIFY(m_table->view()->isColumnHidden(column(ProductColumn::TaxCode)));
        QVERIFY(m_table->view()->isColumnHidden(column(ProductColumn::Marking)));  // not carried from "0.4" on
        // A base of "0.3.2": the marking column, the undivided check box.
        QVERIFY(m_table->RefreshProdList(m_otherBaseId));
        QVERIFY(!m_table->view()->isColumnHidden(column(ProductColumn::Marking)));
        QCOMPARE(model()->headerData(column(ProductColumn::Undivided), Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"ШТ"_s);
        QCOMPARE(m_table->baseVer(), u"0.3.2"_s);
        // No base.
        QVERIFY(m_table->RefreshProdList(-1));
        // The ID -1 stands for no base. Loading it is a success that empties the table, unlike a
        // failed load, which keeps the rows.
        QCOMPARE(m_table->baseButton()->text(), u"База товаров не выбрана"_s);
        QCOMPARE(model()->rowCount(), 0);
    }

    void failedReloadKeepsTheRows()
    {
        // A row other than the first is made current, so that a position lost in the failed load
        // would show.
        m_table->view()->setCurrentIndex(cell(1, ProductColumn::Name));
        const int current = m_table->currentProductId();
        m_broken = true;  // the host hands out a helper that is not connected: every read fails
        QVERIFY(!m_table->RefreshProdList(m_otherBaseId));
        m_broken = false;
        // The rows, the base ID, the base name and the current product must all still belong to
        // the old base. Taking over just the ID before the read succeeds would let later edits go
        // to a base whose rows are not on screen.
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(m_table->baseId(), m_baseId);
        QCOMPARE(m_table->baseName(), u"Магазин"_s);
        QCOMPARE(m_table->currentProductId(), current);
        QCOMPARE(m_errors, QStringList{u"Не удается выполнить операцию\r\n\r\nНет подключения к базе данных"_s});
    }

    // Each data row is one edit of the first product, "Хлеб" with code 1. For a refused value the
    // expected text is the old one, for an accepted value it is the new one as the table formats
    // it.
    void editCases_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("shown");    // the cell's text after the edit
        QTest::addColumn<QString>("message");  // the one message shown, or empty
        // Builds a data row in one call. The field goes in as an int to match its column declared
        // above, and editCases() turns it back into a ProductColumn.
        auto row = [&](const char* name, ProductColumn f, const QVariant& typed, const QString& shown,
                       const QString& message,
                       int role = Qt::EditRole) { QTest::newRow(name) << int(f) << typed << role << shown << message; };
        row("code", ProductColumn::Code, u"7"_s, u"7"_s, {});
        row("code not numeric", ProductColumn::Code, u"7x"_s, u"1"_s, u"Код товара должно быть числовым"_s);
        row("code 1000000", ProductColumn::Code, u"1000000"_s, u"1"_s,
            u"Код товара должен быть в диапазоне 1..999999"_s);
        row("code of another product", ProductColumn::Code, u"2"_s, u"1"_s,
            u"Данный код уже назначен другому товару"_s);
        // The stored amount is shown with two decimals and a no-break space between the thousands,
        // so the typed "1234,5" comes back as "1 234,50". An ordinary space in the expected text
        // would not match.
        row("price", ProductColumn::Price, u"1234,5"_s, u"1\u00a0234,50"_s, {});
        row("price not money is refused", ProductColumn::Price, u"12,,5"_s, u"45,50"_s,
            u"Некорректное значение цены"_s);
        row("price below zero", ProductColumn::Price, u"-3"_s, u"45,50"_s, u"Некорректное значение цены"_s);
        // The product number is taken out of the marking code: after "01" come the 14 digits
        // 04600000000039, and without the leading zero they are the barcode 4600000000039. The
        // character 29 is the group separator that ends the serial part "21ABC".
        row("barcode from a marking code", ProductColumn::Barcode,
            u"0104600000000039"_s + u"21ABC"_s + QChar(29) + u"93XYZ1"_s, u"4600000000039"_s, {});
        row("barcode with letters is refused", ProductColumn::Barcode, u"46A"_s, u"4600000000015"_s,
            u"Штрих-код должен быть числовым"_s);
        // The one case with both a message and a change: the 19 digits are cut to the first 18,
        // and the shortened barcode is stored.
        row("barcode of 19 digits", ProductColumn::Barcode, u"1234567890123456789"_s, u"123456789012345678"_s,
            u"Штрих-код должен быть размером не более 18 символов"_s);
        row("barcode of another product", ProductColumn::Barcode, u"4600000000022"_s, u"4600000000015"_s,
            u"Данный штрих-код уже назначен другому товару"_s);
        row("section 17", ProductColumn::Section, u"17"_s, u"1"_s, u"Номер отдела должен быть в диапазоне 0..16"_s);
        row("agent 21", ProductColumn::Agent, u"21"_s, u"0"_s, u"Номер агента должен быть в диапазоне 0..20"_s);
        // The list columns take the number of a choice and not its text: 1 is refused and "Без
        // НДС" stays, while 11 in the next row is accepted and shown as "НДС 22%".
        row("VAT 20 % closed from 2026", ProductColumn::TaxCode, 1, u"Без НДС"_s,
            u"НДС 20% нельзя выбрать начиная с 01.01.2026 года для версии базы товаров \"0.6.1\""_s);
        row("VAT 22 %", ProductColumn::TaxCode, 11, u"НДС 22%"_s, {});
        row("subject type", ProductColumn::TypeCode, 33, u"(33) Товар, подлежащий маркировке (с КМ)"_s, {});
        row("goods kind", ProductColumn::Undivided, 0, u"Весовой (дробный)"_s, {});
        row("country letters", ProductColumn::CountryOfOrigin, u"RU"_s, QString(),
            u"Код страны происхождения должен быть цифровым"_s);
    }

    // Runs one edit through setData, the call a cell editor ends in. Its return value is not
    // looked at, because the outcome is judged by the message, the text of the cell and the stored
    // product.
    void editCases()
    {
        QFETCH(int, field);
        QFETCH(QVariant, typed);
        QFETCH(int, role);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        const ProductColumn f = ProductColumn(field);
        const int id = model()->row(0).ID;
        model()->setData(cell(0, f), typed, role);
        // The whole list is compared, so an accepted edit must be silent and a refused one must
        // report exactly once.
        QCOMPARE(m_errors, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(model()->data(cell(0, f), Qt::DisplayRole).toString(), shown);
        // The row shown is the row stored.
        QCOMPARE(stored(id), model()->row(0));
    }

    // The same refusal as in editCases(), but through a real editor: the view opens a QLineEdit as
    // a child of its viewport, and Enter commits it.
    void typedInTheCellEditor()
    {
        m_table->view()->setFocus();
        const QModelIndex code = cell(0, ProductColumn::Code);
        m_table->view()->setCurrentIndex(code);
        m_table->view()->edit(code);
        auto* editor = m_table->view()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(u"1000000"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // Polled, because the commit and its message may come only once the event loop has run.
        QTRY_COMPARE(m_errors, QStringList{u"Код товара должен быть в диапазоне 1..999999"_s});
        QCOMPARE(stored(model()->row(0).ID).Code, 1);
        // The cell stays in editing; a good code then goes in.
        QTRY_VERIFY(m_table->view()->editing());
        // The editor is looked up again, as the pointer from before the refusal need not be the
        // one now open.
        editor = m_table->view()->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(u"77"_s);
        // Commits the open editor without a key press. The two checks after it show that the value
        // is stored and the editor closed by the time the call returns.
        m_table->postPendingEdit();
        QCOMPARE(stored(model()->row(0).ID).Code, 77);
        QVERIFY(!m_table->view()->editing());
    }

    // A refused value typed into a cell and left with Enter, Tab or a click on another cell: the message is shown in
    // a real modal box (whose event loop runs the editor's own queued commit), the value is not stored, and the
    // table goes on working.
    void refusedValueLeftEveryWay_data()
    {
        // The data are six refused values, each left in three ways, which makes 18 rows.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("leave");  // 0 Enter, 1 Tab, 2 a click on another cell
        const struct {
            const char* name;
            ProductColumn field;
            QString typed;
            QString message;
        } cases[] = {
            {"section word", ProductColumn::Section, u"пять"_s, u"Номер отдела должен быть в диапазоне 0..16"_s},
            {"section 17", ProductColumn::Section, u"17"_s, u"Номер отдела должен быть в диапазоне 0..16"_s},
            {"code word", ProductColumn::Code, u"семь"_s, u"Код товара должно быть числовым"_s},
            {"price", ProductColumn::Price, u"12,,5"_s, u"Некорректное значение цены"_s},
            {"barcode", ProductColumn::Barcode, u"46А"_s, u"Штрих-код должен быть числовым"_s},
            {"agent", ProductColumn::Agent, u"21"_s, u"Номер агента должен быть в диапазоне 0..20"_s},
        };
        const char* ways[] = {"Enter", "Tab", "click"};
        // The row name joins both parts, for example "section 17, Tab", so a failure tells the
        // value and the way out of the cell.
        for (const auto& c : cases)
            for (int way = 0; way < 3; ++way)
                QTest::addRow("%s, %s", c.name, ways[way]) << int(c.field) << c.typed << c.message << way;
    }

    void refusedValueLeftEveryWay()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, leave);
        // Replaces the recording hook with one that also opens a modal box. exec() blocks in its
        // own event loop and the timer closes the box after 30 ms. The box is also the timer's
        // context object, so the timer cannot fire for a box already gone.
        m_table->showError = [this](const QString& text) {
            m_errors.append(text);
            QMessageBox box(QMessageBox::Critical, u"Ошибка"_s, text, QMessageBox::Ok, m_table.get());
            QTimer::singleShot(30, &box, [&box] { box.done(QMessageBox::Ok); });
            box.exec();
        };
        const ProductColumn f = ProductColumn(field);
        // A copy of the whole product, so the checks at the end notice a change in any field and
        // not just in the edited one.
        const TProduct before = model()->row(0);
        FrozenTableView* view = m_table->view();
        m_table->activateWindow();
        view->setFocus();
        view->setCurrentIndex(cell(0, f));
        view->edit(cell(0, f));
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setFocus();
        editor->clear();
        // Each character travels as the text of its key event with Key_unknown as the key, which
        // lets Cyrillic letters through as well as digits.
        for (const QChar ch : typed)
            QTest::sendKeyEvent(QTest::KeyAction::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // The editor must take the bad text as it is. If it filtered the input, the refusal on
        // commit would not be tested at all.
        QCOMPARE(editor->text(), typed);
        if (leave == 0) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else if (leave == 1) {
            QTest::keyClick(editor, Qt::Key_Tab);
        } else {
            // The click lands in another row and another column, so it moves the current cell and
            // takes the focus from the editor.
            const QRect other = view->visualRect(cell(2, ProductColumn::Name));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, other.center());
        }
        // value(0) gives an empty string while the list is still empty, so polling can begin
        // before the message is there. Only the first message is compared.
        QTRY_COMPARE(m_errors.value(0), message);
        QTest::qWait(100);  // the queued commit, the box and the editor's deferred deletion
        QCOMPARE(stored(before.ID), before);
        QCOMPARE(model()->row(0), before);
        // The table still edits: a good department goes in.
        m_table->postPendingEdit();
        // The message of the refused value is dropped, so the final check for an empty list speaks
        // only of the good edit.
        m_errors.clear();
        QVERIFY(model()->setData(cell(0, ProductColumn::Section), u"3"_s, Qt::EditRole));
        QCOMPARE(stored(before.ID).Section, 3);
        QVERIFY(m_errors.isEmpty());
    }

    // The second base starts without products. The product is written past the table, so a second
    // refresh is needed before row 0 exists.
    void flagColumnsAndAlcohol()
    {
        m_table->RefreshProdList(m_otherBaseId);
        TProduct p = addProduct(m_otherBaseId, 1, u"Водка"_s, {}, 0);
        QVERIFY(m_table->RefreshProdList(m_otherBaseId));
        model()->setData(cell(0, ProductColumn::Marking), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(stored(p.ID).Marking);
        m_table->RefreshProdList(m_baseId);
        // Ticking this box changes two fields at once: ProdAlc is set and TypeCode becomes 2.
        QVERIFY(model()->setData(cell(0, ProductColumn::Alc), Qt::Checked, Qt::CheckStateRole));
        const TProduct alc = stored(model()->row(0).ID);
        QVERIFY(alc.ProdAlc);
        QCOMPARE(alc.TypeCode, 2);
        // Selection mode: the flags are read-only.
        m_table->toggleSelectionMode();
        QVERIFY(!(model()->flags(cell(0, ProductColumn::Alc)) & Qt::ItemIsUserCheckable));
        QVERIFY(!(model()->flags(cell(0, ProductColumn::Name)) & Qt::ItemIsEditable));
        QVERIFY(!model()->setData(cell(0, ProductColumn::Name), u"x"_s, Qt::EditRole));
    }

    // Covers an edit, the filter, adding and marking while the host reports a running operation.
    // Each is turned down without an error from the database, and the filter keeps its text for
    // later.
    void nothingTouchesTheDatabaseWhileAnOperationRuns()
    {
        m_busy = true;
        const int id = model()->row(0).ID;
        QVERIFY(!model()->setData(cell(0, ProductColumn::Name), u"Новое"_s, Qt::EditRole));
        QCOMPARE(stored(id).Name, u"Хлеб"_s);
        m_table->filterField()->setText(u"Молоко"_s);
        m_table->applyFilterNow();
        QCOMPARE(model()->rowCount(), 3);  // not reloaded yet
        QVERIFY(!m_table->addProduct());
        QVERIFY(!m_table->ToggleProductMark());
        m_busy = false;
        // The text typed during the operation is still in the field, so the same call now takes
        // effect without typing it again.
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList{u"Молоко 1Л"_s});
    }

    void marksAndOnlyMarked()
    {
        // The mark is toggled for the current product, so the current cell has to be set first.
        m_table->view()->setCurrentIndex(cell(1, ProductColumn::Name));
        QVERIFY(m_table->ToggleProductMark());
        QVERIFY(stored(model()->row(1).ID).Marked);
        QVERIFY(model()->data(cell(1, ProductColumn::Marked), Qt::DecorationRole).isValid());
        QCOMPARE(m_table->markedIds(), QList<int>{model()->row(1).ID});
        // The return value means that the switch worked, not which state it led to: it is true
        // here when turning the view on and again below when turning it off.
        QVERIFY(m_table->toggleOnlyMarked());
        QCOMPARE(names(), QStringList{u"Молоко 1Л"_s});
        QCOMPARE(m_stored.last(), std::make_pair(false, true));
        QVERIFY(m_table->toggleOnlyMarked());
        QCOMPARE(model()->rowCount(), 3);
        // Marks on the selected rows, in one write.
        m_table->toggleSelectionMode();
        // Rows 0 and 2 are selected and row 1 still has its mark from above, so three products are
        // marked after markSelected().
        m_table->view()->selectionModel()->select(cell(0, ProductColumn::Name),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_table->view()->selectionModel()->select(cell(2, ProductColumn::Name),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(m_table->markSelected());
        QCOMPARE(m_asked.last(), u"Установить отметки на все выделенные товары?"_s);
        QCOMPARE(m_table->markedIds().size(), 3);
        QVERIFY(m_table->markAll(false));
        QCOMPARE(m_asked.last(), u"Снять отметки со всех отмеченных товаров?"_s);
        QVERIFY(m_table->markedIds().isEmpty());
        m_answer = false;
        // With "no" as the answer the call returns false and no mark is written.
        QVERIFY(!m_table->markAll(true));
        QVERIFY(m_table->markedIds().isEmpty());
        m_answer = true;
        QVERIFY(m_table->markAll(true));
        QCOMPARE(m_table->markedIds().size(), 3);
    }

    // Walks through both modes in one go. The steps build on each other, because each toggle
    // starts from the mode that the previous step left.
    void selectionModeAndKeys()
    {
        QVERIFY(!m_table->selectionMode());
        QVERIFY(m_table->toggleSelectionMode());
        QVERIFY(m_table->selectionMode());
        QCOMPARE(m_stored.last(), std::make_pair(true, false));
        QCOMPARE(m_table->view()->selectionBehavior(), QAbstractItemView::SelectRows);
        // Typing in selection mode goes to the filter.
        m_table->view()->setFocus();
        QTest::keyClick(m_table->view(), Qt::Key_M, Qt::NoModifier);
        // The key pressed in the view must end up as text in the filter field, although the view
        // had the focus.
        QCOMPARE(m_table->filterField()->text(), u"m"_s);
        QTest::keyClick(m_table->filterField(), Qt::Key_Escape);
        QCOMPARE(m_table->filterField()->text(), QString());
        // Tab goes to the filter; Ctrl+A there selects every row.
        m_table->view()->setFocus();
        QTest::keyClick(m_table->view(), Qt::Key_Tab);
        // Without an active window no widget may have the focus at all. That is accepted too, so
        // the test does not depend on the window system activating the table.
        QVERIFY(m_table->filterField()->hasFocus() || QApplication::focusWidget() == nullptr);
        QVERIFY(m_table->selectAllRows());
        QCOMPARE(m_table->selectedIds().size(), 3);
        // The frozen row numbers show the selection too.
        QVERIFY(m_table->view()->frozenView()->selectionModel()->isSelected(model()->index(1, 0)));
        // Back to the edit mode: single cells.
        QVERIFY(m_table->toggleSelectionMode());
        QCOMPARE(m_table->view()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(m_table->view()->currentIndex().column(), column(ProductColumn::Name));
        // Enter in the mark column toggles the mark.
        m_table->view()->setCurrentIndex(cell(0, ProductColumn::Marked));
        QTest::keyClick(m_table->view(), Qt::Key_Return);
        QVERIFY(stored(model()->row(0).ID).Marked);
        // Enter in selection mode opens the card (which stores the product on OK); the row shows what it stored.
        int cards = 0;
        // Stands in for the card dialog: it changes the product it is given and returns true as
        // for OK. It stores nothing, so only the row is checked. It refers to the local counter
        // and must not be called after this test ends.
        m_table->openProductCard = [&](TProduct& p) {
            ++cards;
            p.Name = u"Из карточки"_s;
            return true;
        };
        m_table->toggleSelectionMode();
        m_table->view()->setCurrentIndex(cell(2, ProductColumn::Name));
        QTest::keyClick(m_table->view(), Qt::Key_Return);
        QCOMPARE(cards, 1);
        QCOMPARE(model()->row(2).Name, u"Из карточки"_s);
    }

    void copyAndPaste()
    {
        m_table->toggleSelectionMode();
        for (int r : {0, 2})
            m_table->view()->selectionModel()->select(cell(r, ProductColumn::Name),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(m_table->copyProducts());
        // The clipboard is reached through the class and not through this table object, so its
        // content does not hang on the mode or the base shown.
        QCOMPARE(ProductTable::productClipboard().size(), std::size_t(2));
        // Pasted into the same base: new codes; twice: inserted twice.
        QVERIFY(m_table->pasteProducts());
        // The codes 1 and 3 are taken in this base, so the first paste gives 4 and 5 and the
        // second 6 and 7. Three products and two pastes of two make the seven rows expected below.
        QVERIFY(m_table->pasteProducts());
        QCOMPARE(model()->rowCount(), 7);
        QList<int> codes;
        for (const TProduct& p : model()->rows())
            codes.append(p.Code);
        QCOMPARE(codes, QList<int>({1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(m_db->GetProductsCount(m_baseId).value_or(-1), 7);
        // Into another base: the codes are free there.
        QVERIFY(m_table->RefreshProdList(m_otherBaseId));
        // The other base is empty, so the copied products keep their codes 1 and 3. Their BaseID
        // must change to this base, or they would be stored under the old one.
        QVERIFY(m_table->pasteProducts());
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(model()->row(0).Code, 1);
        QCOMPARE(model()->row(1).Code, 3);
        QCOMPARE(model()->row(1).BaseID, m_otherBaseId);
    }

    void filterMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("field");  // the filter's text after the timer
        // The text is looked for in several fields: 12,50 is the price of "Молоко 1Л", and "12,5"
        // is part of the other name.
        QTest::newRow("price and name") << u"12,5"_s << QStringList{u"Молоко 1Л"_s, u"Сок 12,5 л"_s} << u"12,5"_s;
        // The words are matched one by one and without regard to case: "мол" and "1" both occur in
        // "Молоко 1Л", though not side by side.
        QTest::newRow("words") << u"мол 1"_s << QStringList{u"Молоко 1Л"_s} << u"мол 1"_s;
        // No other product has a 3 in its code, name, price or barcode, so a single row is
        // expected.
        QTest::newRow("code") << u"3"_s << QStringList{u"Сок 12,5 л"_s} << u"3"_s;
        QTest::newRow("barcode part") << u"00000000022"_s << QStringList{u"Молоко 1Л"_s} << u"00000000022"_s;
        // A marking code is reduced to its barcode, and the field's own text is replaced by it.
        // This is why the expected field text differs from the typed one only in the marking code
        // rows.
        QTest::newRow("marking code with GS") << u"0104600000000015"_s + u"21ABC"_s + QChar(29) + u"93XYZ1"_s
                                              << QStringList{u"Хлеб"_s} << u"4600000000015"_s;
        // Here the separator arrives as six plain characters, a backslash and "u001d", and has to
        // be understood like the real control character.
        QTest::newRow("marking code typed as \\u001d")
            << u"0104600000000015"_s + u"21ABC\\u001d93XYZ1"_s << QStringList{u"Хлеб"_s} << u"4600000000015"_s;
        QTest::newRow("nothing") << u"zzz"_s << QStringList() << u"zzz"_s;
    }

    void filterMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, field);
        m_table->filterField()->setText(typed);
        // Applies the filter at once, so the data rows do not each wait for the typing timer.
        m_table->applyFilterNow();
        QCOMPARE(names(), rows);
        QCOMPARE(m_table->filterField()->text(), field);
        const QColor base = m_table->filterField()->palette().color(QPalette::Base);
        // The background tells the result: reddish when no row is left, greenish when there are
        // some.
        QCOMPARE(base, rows.isEmpty() ? QColor(255, 240, 240) : QColor(242, 255, 242));
        // Only for "12,5": row 0 is "Молоко 1Л", which was found by its price, so the price cell
        // must mark one stretch of its text.
        if (!rows.isEmpty() && field == u"12,5"_s) {
            const auto ranges = model()
                                    ->data(cell(0, ProductColumn::Price), ProductTableModel::HighlightRole)
                                    .value<QList<std::pair<int, int>>>();
            QCOMPARE(ranges.size(), 1);
        }
    }

    void filterTimerWaitsHalfASecond()
    {
        // The text is typed as key events rather than set at once, so the path through the timer
        // is the one a user takes.
        for (const QChar ch : u"Хлеб"_s)
            QTest::sendKeyEvent(QTest::Click, m_table->filterField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        // Nothing is filtered right after the last key. The wait that follows has a limit of 3
        // seconds, well above the delay of the timer, to allow for a slow machine.
        QCOMPARE(model()->rowCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 3000);
    }

    void sortByTitle()
    {
        const int name = column(ProductColumn::Name);
        // sectionClicked is a signal of the header, emitted here by hand in place of a click on
        // the title.
        m_table->view()->horizontalHeader()->sectionClicked(name);
        // The first click on a column sorts descending and the second ascending. The choice goes
        // to the local settings at once, where a later load finds it.
        QCOMPARE(m_local->productGridSort(), (services::GridSort{u"PROD_NAME"_s, true}));
        QCOMPARE(names(), QStringList({u"Хлеб"_s, u"Сок 12,5 л"_s, u"Молоко 1Л"_s}));
        m_table->view()->horizontalHeader()->sectionClicked(name);
        QCOMPARE(names(), QStringList({u"Молоко 1Л"_s, u"Сок 12,5 л"_s, u"Хлеб"_s}));
        QCOMPARE(m_table->view()->horizontalHeader()->sortIndicatorSection(), name);
        // The row number column is no sort button.
        m_table->view()->horizontalHeader()->sectionClicked(0);
        // The field and the indicator both stay on the name, so a click on column 0 neither sorts
        // nor clears the order.
        QCOMPARE(m_local->productGridSort().field, u"PROD_NAME"_s);
        QCOMPARE(m_table->view()->horizontalHeader()->sortIndicatorSection(), name);
        // Without a base: the message.
        m_table->RefreshProdList(-1);
        // With no base there is nothing to sort, and the click ends in one message.
        m_table->view()->horizontalHeader()->sectionClicked(name);
        QCOMPARE(m_errors, QStringList{u"Не выбрана база товаров"_s});
    }

    // The base is read in no order and shown in the kept one: the same rows in the same order as the core's ordered
    // list, equal values in the order the products were added.
    void freshReadShowsTheKeptOrder()
    {
        // Ties are needed for the check of equal values: this name equals that of product 2 except
        // for case, and the price is the same. The next product repeats the third one's name and
        // price.
        addProduct(m_baseId, 7, u"молоко 1л"_s, {}, 125000);  // the same name, case aside, and the same price
        addProduct(m_baseId, 5, u"Сок 12,5 л"_s, {}, 990000);
        // A changed product moves in the file; its ID stays.
        TProduct first = stored(model()->row(0).ID);
        first.Name = u"Хлеб белый"_s;
        QVERIFY(m_db->UpdateProduct(&first));
        const services::GridSort orders[] = {
            {u"PROD_NAME"_s, false},  {u"PROD_NAME"_s, true},    {u"PROD_CODE"_s, true},
            {u"PROD_PRICE"_s, false}, {u"PROD_BARCODE"_s, true}, {QString(), false},
        };
        for (const services::GridSort& order : orders) {
            const QString name = order.field + (order.descending ? u" DESC"_s : QString());
            // The order is handed over through the local settings and not through the header, so
            // the refresh has to pick it up from there.
            m_local->setProductGridSort(order);
            QVERIFY(m_table->RefreshProdList(m_baseId));
            TProductCollection list;
            QVERIFY(m_db->GetProdList(m_baseId, list, {}, false, order.field, order.descending));
            QList<int> shown;
            QList<int> listed;
            for (int r = 0; r < model()->rowCount(); ++r)
                shown.append(model()->row(r).ID);
            for (const TProduct& p : list)
                listed.append(p.ID);
            // Without an order field the database may return the rows in any order, so sorting the
            // IDs of both lists reduces the check to the same set of products.
            if (order.field.isEmpty()) {  // no order: the same rows
                std::sort(shown.begin(), shown.end());
                std::sort(listed.begin(), listed.end());
            }
            QVERIFY2(shown == listed, qPrintable(name));
        }
    }

    // The filter, the order and the marked-only view choose from the rows read: none of them reads the base again.
    void filterAndSortKeepToTheRowsRead()
    {
        m_table->view()->setCurrentIndex(cell(1, ProductColumn::Name));
        const int current = m_table->currentProductId();
        m_broken = true;  // every read would fail now
        // "л" occurs in all three names, so the filter runs and still leaves every row, ready for
        // the sort below.
        m_table->filterField()->setText(u"л"_s);
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList({u"Хлеб"_s, u"Молоко 1Л"_s, u"Сок 12,5 л"_s}));
        m_table->view()->horizontalHeader()->sectionClicked(column(ProductColumn::Name));
        QCOMPARE(names(), QStringList({u"Хлеб"_s, u"Сок 12,5 л"_s, u"Молоко 1Л"_s}));
        QCOMPARE(m_table->currentProductId(), current);
        m_table->filterField()->setText(u"мол"_s);
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList{u"Молоко 1Л"_s});
        // Had any of these steps tried to read, the unconnected helper would have produced an
        // error message here.
        QVERIFY(m_errors.isEmpty());
        m_broken = false;
        // A refresh reads the base again: a product written elsewhere shows up when the filter keeps it.
        addProduct(m_baseId, 4, u"Молоко 2Л"_s, {}, 0);
        // Both the filter "мол" and the descending order survive the refresh, so "Молоко 2Л"
        // stands before "Молоко 1Л".
        QVERIFY(m_table->refresh());
        QCOMPARE(names(), QStringList({u"Молоко 2Л"_s, u"Молоко 1Л"_s}));
    }

    // An edited row stays where it is until the next filter or sort, which then place it by its new values.
    void editedRowStaysUntilTheNextView()
    {
        m_table->view()->horizontalHeader()->sectionClicked(column(ProductColumn::Name));
        m_table->view()->horizontalHeader()->sectionClicked(column(ProductColumn::Name));  // ascending
        // The letter is in "Молоко" and "Сок" but not in "Хлеб". The new name "Кефир" lacks it as
        // well, which makes the edited row one that the filter would drop.
        m_table->filterField()->setText(u"о"_s);
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList({u"Молоко 1Л"_s, u"Сок 12,5 л"_s}));
        QVERIFY(model()->setData(cell(0, ProductColumn::Name), u"Кефир"_s, Qt::EditRole));
        QCOMPARE(names(), QStringList({u"Кефир"_s, u"Сок 12,5 л"_s}));  // no longer kept, still shown
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList{u"Сок 12,5 л"_s});
        m_table->filterField()->clear();
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList({u"Кефир"_s, u"Сок 12,5 л"_s, u"Хлеб"_s}));
        // An added row stands last until the next view.
        QVERIFY(m_table->addProduct());
        // Adding leaves the name of the new row open in an editor. It is committed here so that
        // the checks see a finished row.
        m_table->postPendingEdit();
        QCOMPARE(names().last(), model()->row(3).Name);
        QVERIFY(names().last().startsWith(u"Новый товар"_s));
        m_table->applyFilterNow();
        // The new row moves from the end to its alphabetical place, between "Кефир" and "Сок".
        QCOMPARE(names(), QStringList({u"Кефир"_s, u"Новый товар 4"_s, u"Сок 12,5 л"_s, u"Хлеб"_s}));
        // A deleted one is gone from every later view.
        m_table->view()->setCurrentIndex(cell(0, ProductColumn::Name));
        QVERIFY(m_table->deleteProduct());
        m_table->applyFilterNow();
        QCOMPARE(names(), QStringList({u"Новый товар 4"_s, u"Сок 12,5 л"_s, u"Хлеб"_s}));
    }

    void addAndDelete()
    {
        QVERIFY(m_table->addProduct());
        QCOMPARE(model()->rowCount(), 4);
        const TProduct added = model()->row(3);
        // The next code after 1, 2 and 3, which also goes into the default name "Новый товар 4".
        QCOMPARE(added.Code, 4);
        QCOMPARE(added.Name, u"Новый товар 4"_s);
        QCOMPARE(stored(added.ID), added);
        // Lets events queued by the adding, such as those of the name editor, run before the focus
        // is moved.
        QApplication::processEvents();
        m_table->view()->setFocus();  // the name cell's editor closes
        m_table->view()->setCurrentIndex(cell(3, ProductColumn::Name));
        QVERIFY(m_table->deleteProduct());
        QCOMPARE(m_asked, QStringList{u"Удалить выбранный товар?"_s});
        QCOMPARE(model()->rowCount(), 3);
        // A failed read is replaced by a product that is present and so fails the check. It passes
        // only when the read worked and found nothing.
        QVERIFY(!m_db->GetProductByID(added.ID).value_or(TProduct()).has_value());
        // Without the question when switched off; Cancel keeps the product.
        m_answer = false;
        QVERIFY(!m_table->deleteProduct());
        QCOMPARE(model()->rowCount(), 3);
        m_settings.prodBase.confirmDeleteProduct = false;
        // The answer is still "no" from above, so the deletion can only succeed if the question is
        // not asked.
        QVERIFY(m_table->deleteProduct());
        QCOMPARE(model()->rowCount(), 2);
        // Without a register nothing is added.
        m_hasRegister = false;
        m_errors.clear();
        QVERIFY(!m_table->addProduct());
        QCOMPARE(m_errors, QStringList{u"В справочнике касс необходимо задать параметры ККТ"_s});
        m_hasRegister = true;
        // Clearing the table.
        m_answer = true;
        QVERIFY(m_table->clearTable());
        QCOMPARE(model()->rowCount(), 0);
        // The rows could be gone from the view alone, so the count is taken from the database too.
        QCOMPARE(m_db->GetProductsCount(m_baseId).value_or(-1), 0);
    }

    void searchAndFindNext()
    {
        m_table->view()->setCurrentIndex(cell(0, ProductColumn::Code));
        // The first flag makes the search respect case and the second asks for the whole value, as
        // the two "хлеб" searches at the end show. With both off, "л" is found inside any name.
        services::GridSearch s{u"л"_s, false, false};
        // True begins a new search and false goes on from the current cell.
        QVERIFY(m_table->findText(s, true));
        QCOMPARE(m_table->view()->currentIndex(), cell(0, ProductColumn::Name));  // "Хлеб"
        QVERIFY(m_table->findText(s, false));
        QCOMPARE(m_table->view()->currentIndex(), cell(1, ProductColumn::Name));
        QVERIFY(m_table->findText(s, false));
        QCOMPARE(m_table->view()->currentIndex(), cell(2, ProductColumn::Name));
        const QModelIndex before = m_table->view()->currentIndex();
        // Searching on does not wrap round to the first row: after the last match the call fails,
        // shows an information message rather than an error, and leaves the current cell alone.
        QVERIFY(!m_table->findText(s, false));
        QCOMPARE(m_infos, QStringList{u"л - не найдено"_s});
        QCOMPARE(m_table->view()->currentIndex(), before);
        // Whole value, case.
        QVERIFY(m_table->findText({u"хлеб"_s, false, true}, true));
        // The search just before found "Хлеб" with case ignored, although row 0 lies above the
        // current one. With case respected as well, "хлеб" no longer equals "Хлеб".
        QVERIFY(!m_table->findText({u"хлеб"_s, true, true}, true));
    }

    void columnLayoutIsKept()
    {
        QHeaderView* header = m_table->view()->horizontalHeader();
        const int name = column(ProductColumn::Name);
        const int price = column(ProductColumn::Price);
        // moveSection() works with places on screen and not with column numbers, so the present
        // place of the price is asked for first.
        header->moveSection(header->visualIndex(price), 2);
        m_table->view()->setColumnWidth(name, 211);
        m_table->saveLayout();
        // The list follows the order on screen but leaves out the row number column at place 0:
        // the mark at place 1 comes first and the price at place 2 second.
        const QList<services::GridColumn> stored = m_local->gridColumns(services::LocalSettings::ProductGrid);
        QCOMPARE(stored.first().field, u"PROD_MARKED"_s);
        QCOMPARE(stored.at(1).field, u"PROD_PRICE"_s);
        // A new table takes the order and widths back.
        makeTable();
        // The new table shares only m_local with the old one, so the layout can come from nowhere
        // else. The load that follows must leave the order and widths as restored.
        m_table->restoreLayout();
        QVERIFY(m_table->RefreshProdList(m_baseId));
        QCOMPARE(m_table->view()->horizontalHeader()->visualIndex(price), 2);
        QCOMPARE(m_table->view()->columnWidth(name), 211);
        // Hidden columns stay hidden: the visibility switch of a field.
        m_local->setProductColumnVisible(u"PROD_NAME"_s, false);
        // The setting alone does not change a table that is already built. This call carries it
        // over to the view.
        m_table->ApplyColumnVisibility();
        QVERIFY(m_table->view()->isColumnHidden(name));
    }

    void baseMenuChoosesABase()
    {
        // The filter and the marked-only view are both switched on first, because choosing another
        // base has to clear them.
        m_table->filterField()->setText(u"Хлеб"_s);
        m_table->applyFilterNow();
        QVERIFY(m_table->toggleOnlyMarked());
        QMenu* menu = m_table->baseButton()->menu();
        // The menu is not opened on screen. The signal that precedes its opening is emitted
        // instead, and the actions, one for each base, are looked at after it.
        Q_EMIT menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 2);
        QVERIFY(menu->actions().first()->isChecked());
        menu->actions().at(1)->trigger();
        QCOMPARE(m_table->baseId(), m_otherBaseId);
        QCOMPARE(m_table->baseButton()->text(), u"Склад"_s);
        QVERIFY(m_table->filterField()->text().isEmpty());
        QVERIFY(!m_table->onlyMarked());
        // Switching the base also stores the changed view state, so the marked-only view does not
        // come back from the store.
        QCOMPARE(m_stored.last(), std::make_pair(false, false));
    }

    void goToProductAndReloadKeepsSelection()
    {
        const int id = model()->row(2).ID;
        QVERIFY(m_table->goToProduct(id));
        QCOMPARE(m_table->currentProductId(), id);
        m_table->toggleSelectionMode();
        m_table->view()->selectionModel()->select(cell(1, ProductColumn::Name),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QList<int> selected = m_table->selectedIds();
        // A reload replaces the rows, so the position and the selection are compared by product ID
        // and not by model index.
        QVERIFY(m_table->reloadKeepingPosition());
        QCOMPARE(m_table->currentProductId(), id);
        QCOMPARE(m_table->selectedIds(), selected);
        QCOMPARE(m_table->allIds().size(), 3);
        QVERIFY(!m_table->goToProduct(999999));
    }
};

VESTROLA_QTEST_MAIN(ProductTableTest)
#include "producttable_test.moc"
