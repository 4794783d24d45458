// Pictures of the program's windows at their default sizes, for a person to look at: window_shots <folder>
#include "db/csv/csvformat.h"
#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/csvlayoutwindow.h"
#include "dialogs/gridsetupwindow.h"
#include "dialogs/kktcardwindow.h"
#include "dialogs/kktlistwindow.h"
#include "dialogs/prodbasewindows.h"
#include "dialogs/progresswindow.h"
#include "dialogs/searchwindow.h"
#include "dialogs/selectkktwindow.h"
#include "dialogs/serverdatabasewindow.h"
#include "dialogs/settingswindow.h"
#include "dialogs/splashwindow.h"
#include "dialogs/textwindow.h"
#include "journal/salesjournalwindow.h"
#include "journal/salessearchwindow.h"
#include "kkt/emulatorprocess.h"
#include "kkt/flows/tkkthelper.h"
#include "mainwindow/mainwindow.h"
#include "model/quarsales.h"
#include "print/reportlistwindow.h"
#include "print/reportpreview.h"
#include "print/templatedesigner.h"
#include "products/frozentableview.h"
#include "products/grouphandling.h"
#include "products/productcard.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "registers/groupwritewindow.h"
#include "registers/registeroperations.h"
#include "reports/reportdatamodule.h"
#include "services/journal/salesjournalview.h"
#include "services/mainwindow/shellrules.h"
#include "services/registers/registersave.h"
#include "services/registers/registerwindow.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"
#include "services/settings/settingsrules.h"
#include "startup/appenvironment.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {
// The window is opened with show and not exec, so a modal dialog does not stop the run waiting for
// an answer. The result of save is not looked at: a picture that cannot be written leaves no trace
// in the exit code. A file of the same name is overwritten.
void shoot(QWidget& w, const QString& folder, const QString& name)
{
    // Layout and polishing happen on the first show, so a grab before it could catch sizes the
    // user never sees.
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    // Lets posted events, such as delayed layouts and repaints, run before the grab.
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name));
    // Hidden but not destroyed, so the caller can change the same window and shoot it again, as
    // main does with the product table and the settings pages.
    w.hide();
}
// The group writing after a mixed run against the driver emulator: one register written, one over the size limit,
// one without a base version, one left out.
void shootGroupWrite(TDBHelper& db, const QString& dataDir, const QString& folder)
{
    // Set before the emulator is started and before the writing runs. Nothing restores it, so it
    // holds for the rest of the program.
    qputenv("VESTROLA_PAUSE_SCALE", "0");
    EmulatorProcess emulator;
    // Serial number, port and base version agree with the fields addKkt fills in below:
    // FactoryNum, PortNum 3 and version 0.6.1. The four backslashes are escapes; the real value is
    // the Windows device path of COM3.
    const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                          {u"serialNumber"_s, u"00106700123456"_s},
                          {u"baseVer"_s, u"0.6.1"_s}};
    if (!emulator.start(QJsonObject{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1}, {u"progressStep"_s, 50}}},
                                    {u"registers"_s, QJsonArray{reg}}})) {
        // Only this one picture is lost: the function returns before it adds anything to the
        // database, and main goes on with the other windows.
        qWarning("group writing: the emulator does not start: %s", qPrintable(emulator.error()));
        return;
    }
    // Makes a base with products coded 1 to count, so no code repeats, and returns its ID. The
    // base goes in first with ID 0, because SaveProducts and the caller need the ID that the
    // insertion puts into the record.
    const auto addBase = [&](const QString& name, int count) {
        TProdBase base{0, name, u"0.6.1"_s};
        db.InsertProdBase(&base);
        TProductCollection list;
        for (int code = 1; code <= count; ++code) {
            TProduct p;
            p.Code = code;
            p.Name = u"Товар "_s + QString::number(code);
            list.Add(p);
        }
        db.SaveProducts(base.ID, list);
        return base.ID;
    };
    const int small = addBase(u"Зал"_s, 5);
    // 10001 products take this base over the size limit, while the 5 of the other base stay far
    // below it.
    const int big = addBase(u"Склад"_s, 10001);
    // All registers made here share one serial number and one port, so each would reach the single
    // register of the emulator. They differ only in name, product base and base version, which is
    // what makes their results differ.
    const auto addKkt = [&](const QString& name, int baseID, const QString& version) {
        TQuarKKT k = services::newRegisterRecord();
        k.Name = name;
        k.FactoryNum = u"00106700123456"_s;
        k.PortNum = 3;
        k.KktBaseVer = version;
        k.BaseID = baseID;
        db.InsertKKT(&k);
        return k.ID;
    };
    addKkt(u"Касса 2"_s, small, u"0.6.1"_s);
    addKkt(u"Касса 3"_s, big, u"0.6.1"_s);
    // The empty string is the case of a register without a base version.
    addKkt(u"Касса 4"_s, small, QString());
    // Of the four registers only this ID is kept, since only this one has to be unchecked.
    const int skipped = addKkt(u"Касса 5"_s, small, u"0.6.1"_s);
    services::LocalSettings settings(dataDir);
    // Stored before the window is built, so the window finds the register already left out. The
    // settings folder is the one main uses for its own windows.
    settings.setGroupWriteChecked(skipped, false);
    services::DbSettings s;
    services::loadDbSettings(db, s);
    // Has to follow loadDbSettings, which would overwrite the port, and precede
    // configureKktHelper, which receives these settings.
    s.driver.port = emulator.port();
    TKKTHelper helper;
    services::configureKktHelper(helper, &db, dataDir, s, {});
    // The window uses the database, the helper and the settings by reference. They are declared
    // earlier and so outlive it, and the emulator, declared first of all, is stopped last.
    GroupWriteWindow window(db, helper, settings);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    // The lines below pick a row and its details at once, so they rely on execute returning when
    // the run is over.
    window.execute();
    // Rows count from zero, so this is the third one. It is selected before the button is clicked,
    // so that the details are those of this row.
    window.table()->selectRow(2);
    // The button is found by its visible caption. If the caption changes, nothing is clicked and
    // the picture is taken without the details.
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == u"Детали"_s)
            b->click();
    // The window is already visible, so the show inside shoot changes nothing and the results stay
    // as they are.
    shoot(window, folder, u"group-write-mixed.png"_s);
}

}  // namespace

// Goes from windows that need no data to those over a prepared database and ends with the main
// window. A picture that cannot be made is left out and the exit code stays 0; only a failure to
// prepare the database or the large product base ends the run, through qFatal.
int main(int argc, char** argv)
{
    // Comes before QApplication, whose constructor already reads environment settings such as the
    // choice of platform plugin.
    vestrola::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    prepareApplication(app);
    // The argument arrives in the system's 8-bit encoding, so it is converted from that to keep a
    // folder name with Cyrillic letters intact. Without an argument the pictures go to the current
    // folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates the parent folders too and does nothing when the folder exists.
    QDir().mkpath(folder);

    SplashWindow splash;
    shoot(splash, folder, u"splash.png"_s);
    AppMessageBox box(nullptr,
                      u"Порт COM3 сканера ШК недоступен               \r\n\r\nОтключить использование сканера?"_s,
                      u"Информация"_s, 35, true);
    box.setMessageFont(Qt::black, false, 9, u"Tahoma"_s);
    shoot(box, folder, u"message-box.png"_s);
    ProgressWindow progress;
    progress.begin(u"Запись базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
    progress.setText(u"Загрузка данных в ККТ: 1200 из 5000"_s);
    // The same figures as in the text above, so bar and caption agree: 1200 of 5000 is 24 percent.
    progress.setProgress(1200, 5000);
    shoot(progress, folder, u"progress.png"_s);
    SearchWindow search;
    shoot(search, folder, u"search.png"_s);
    TextWindow text(nullptr, u"Дополнительные строки"_s);
    text.setLines({u"Первая строка"_s, u"Вторая строка"_s});
    shoot(text, folder, u"text.png"_s);
    AboutWindow about;
    shoot(about, folder, u"about.png"_s);
    {
        // A settings folder of its own, apart from the "shots/" folder used below, so nothing
        // entered for the server window reaches the later ones.
        services::LocalSettings login(QDir(vestrola::test::testRootDir()).filePath(u"shots-login/"_s));
        ServerDatabaseWindow server(login, u"fbserver/3050:/srv/vestrola/vestrola.fdb"_s);
        shoot(server, folder, u"server-database.png"_s);
    }
    if (QMessageBox* notice = showNoticeBox(
            nullptr,
            u"В базах товаров повторяются коды товаров:\r\nбаза «Бакалея» (1): код 7 — 3 товара\r\n\r\nПока повторы не "
            u"исправлены, база данных не защищена от повторных кодов при одновременной работе нескольких операторов. "
            u"Исправьте повторяющиеся коды (их показывает проверка базы товаров перед записью в ККТ) и откройте базу "
            u"данных снова."_s,
            services::appTitle())) {
        // The box comes as a pointer that may be null, hence the check around it. Since shoot only
        // hides it, close is what ends it.
        shoot(*notice, folder, u"notice-box.png"_s);
        notice->close();
    }
    QMessageBox question(QMessageBox::Question, u"Подтверждение"_s, u"Указанный файл уже существует\n\nЗаменить?"_s,
                         QMessageBox::Yes | QMessageBox::No);
    shoot(question, folder, u"question-box.png"_s);
    QFileDialog files(nullptr, u"Открыть базу данных"_s, QDir::homePath(), u"*.fdb (*.fdb);;*.* (*)"_s);
    // A native dialog is drawn by the system and is no Qt widget, so grab could not picture it.
    // The option has to be set before the dialog is shown.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(640, 420);
    shoot(files, folder, u"file-dialog.png"_s);
    {
        // The directories over a small database of their own.
        const QString dataDir = QDir(vestrola::test::testRootDir()).filePath(u"shots/"_s);
        QDir().mkpath(dataDir);
        const QString path = QDir(dataDir).filePath(u"shots.fdb"_s);
        // A database left by an earlier run would stand in the way of creating a new one and would
        // bring its old records into the pictures.
        QFile::remove(path);
        TDBHelper db;
        // Creating the file and connecting to it are two steps. Either failure ends the program,
        // because every window in this block works on this database.
        if (const auto done = db.CreateDatabase(path); !done)
            qFatal("%s", qPrintable(done.error()));
        if (const auto done = db.DBConnect(path); !done)
            qFatal("%s", qPrintable(done.error()));
        services::LocalSettings settings(dataDir);
        TProdBase used{0, u"База товаров ККТ \"Касса в зале\""_s, u"0.6.1"_s};
        TProdBase spare{0, u"Запасная база"_s, u"0.3"_s};
        // The insertion fills in the ID, which is 0 until then. The registers below refer to the
        // base by used.ID, so the base has to go in first.
        db.InsertProdBase(&used);
        db.InsertProdBase(&spare);
        TQuarKKT serial = services::newRegisterRecord();
        serial.Name = u"Касса в зале"_s;
        serial.FactoryNum = u"00106700123456"_s;
        serial.KktBaseVer = u"0.6.1"_s;
        serial.BaseID = used.ID;
        db.InsertKKT(&serial);
        TQuarKKT ftp = serial;
        // The copy carries the ID the first register got on insertion. With 0 it goes in as a new
        // record. The product base stays the same for both registers.
        ftp.ID = 0;
        ftp.Name = u"Касса на складе"_s;
        ftp.FactoryNum.clear();
        ftp.InterfaceType = kitFtp;
        ftp.IPAddr = u"10.0.0.5:2121"_s;
        db.InsertKKT(&ftp);

        KktListWindow kkts(db, settings);
        shoot(kkts, folder, u"kkt-list.png"_s);
        SelectKktWindow choice(db, settings);
        shoot(choice, folder, u"kkt-choice.png"_s);
        // The position in this array is also the InterfaceType of the card, 0 to 2, so the names
        // must keep the order of those values.
        const char* cards[] = {"kkt-card-port.png", "kkt-card-file.png", "kkt-card-ftp.png"};
        for (int kind = 0; kind < 3; ++kind) {
            KktCardWindow card(db, settings);
            // The card gets a copy, so the changes below touch neither the serial record nor the
            // database.
            card.KKT = serial;
            card.KKT.InterfaceType = kind;
            // The last card is the one that differs from the others by having no product base.
            if (kind == 2)
                card.KKT.BaseID = 0;
            shoot(card, folder, QString::fromLatin1(cards[kind]));
        }
        // Runs after the register pictures, which therefore show two registers only, and before
        // the list of bases, which therefore also shows the two bases this call adds. The base in
        // use is still empty at this point.
        shootGroupWrite(db, dataDir, folder);
        ProdBaseListWindow bases(db, settings);
        shoot(bases, folder, u"prodbase-list.png"_s);
        ProdBaseCardWindow baseCard(db);
        baseCard.ProdBase = used;
        shoot(baseCard, folder, u"prodbase-card.png"_s);

        // The product table with 100,000 products: as loaded, filtered, marked, in selection mode.
        if (const auto done = productgroups::CreateTestBase(db, used.ID, productgroups::testBaseMaxCount, true); !done)
            qFatal("%s", qPrintable(done.error()));
        // One more product goes in singly after the bulk filling, because it is given a barcode of
        // its own.
        TProduct last = productgroups::testBaseProduct(used.ID, 100000);
        last.Barcode = u"4600000000015"_s;
        db.InsertProduct(&last);
        services::DbSettings dbSettings;
        // The table reaches the program through these callbacks. They return addresses of local
        // objects, so those objects are declared before the table and outlive it. The answers
        // stand for an idle program with a register present.
        ProductTableHost host;
        host.database = [&db] { return &db; };
        host.operationRunning = [] { return false; };
        host.hasRegister = [] { return true; };
        host.local = [&settings] { return &settings; };
        host.settings = [&dbSettings] { return &dbSettings; };
        ProductTable table(host);
        table.setWindowTitle(u"Таблица товаров"_s);
        table.resize(1024, 560);
        table.applySettings();
        table.RefreshProdList(used.ID);
        shoot(table, folder, u"products-100k.png"_s);
        table.filterField()->setText(u"0012"_s);
        // Applies the text at once, so the picture does not depend on when the table itself would
        // react to the typing.
        table.applyFilterNow();
        shoot(table, folder, u"products-filtered.png"_s);
        table.filterField()->setText(u"zzz"_s);
        table.applyFilterNow();
        shoot(table, folder, u"products-filter-nothing.png"_s);
        // The full list has to be back before the rows below are used by number: row 99990 exists
        // only without a filter.
        table.filterField()->clear();
        table.applyFilterNow();
        // Answers yes to any question the table asks through this hook; a real dialog would hold
        // up the run.
        table.ask = [](const QString&) { return true; };
        // The mark is toggled on the current row, so each row is made current first. The rows are
        // counted from zero.
        for (int r : {1, 2, 4}) {
            table.view()->setCurrentIndex(table.model()->index(r, 4));
            table.ToggleProductMark();
        }
        table.toggleSelectionMode();
        // Select without Clear adds each row to those already chosen. Together with the marks on
        // 1, 2 and 4 this gives all the combinations: row 4 is marked and selected, 1 and 2 are
        // only marked, 3, 5 and 8 only selected.
        for (int r : {3, 4, 5, 8})
            table.view()->selectionModel()->select(table.model()->index(r, 4),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shoot(table, folder, u"products-selection-marks.png"_s);
        // The choice of columns lives in the local settings. The table takes it over only with
        // ApplyColumnVisibility, so that call has to follow.
        for (const QString& f : {u"PROD_TAX_SYSTEM"_s, u"PROD_TAX_CODE"_s, u"PROD_AGENT"_s, u"PROD_EXCIZE_VALUE"_s,
                                 u"PROD_CUSTOMS_DECLARATION"_s, u"PROD_BLOCKED"_s})
            settings.setProductColumnVisible(f, true);
        table.ApplyColumnVisibility();
        // Scrolls in both directions, to a row near the end and to a column that was just made
        // visible. The column is looked up through columnOf, so the code does not depend on its
        // position.
        table.view()->scrollTo(table.model()->index(99990, table.model()->columnOf(ProductColumn::Blocked)));
        shoot(table, folder, u"products-scrolled.png"_s);
        // The sales journal over a shift of checks of the first register.
        TQuarSalesData sales;
        TShift shift;
        shift.FNNum = u"9999078900001234"_s;
        shift.ShiftNum = 12;
        const QDate day(2026, 12, 15);
        // Twelve checks 20 minutes apart, from 9:00 to 12:40. Every fourth one (4, 8 and 12) has
        // type 2, and check 5 is annulled.
        for (int i = 0; i < 12; ++i) {
            TCheck c;
            c.CheckNum = i + 1;
            c.CheckType = i % 4 == 3 ? 2 : 1;
            c.TaxSystem = 1;
            c.DateTime = TDateTime::fromDateTime(day, QTime(9, 0).addSecs(i * 1200));
            c.Annulled = i == 4;
            for (int k = 0; k < 3; ++k) {
                TSale s;
                s.ProdCode = 100 + k;
                s.ProdName = k == 0   ? u"МОЛОКО 3,2% 930 мл"_s
                             : k == 1 ? u"Хлеб бородинский"_s
                                      : u"Сыр российский весовой"_s;
                s.ProductTypeCode = 1;
                // A raw quantity of 10000 is one whole unit, so the three lines have 1, 1.25 and
                // 1.5 units.
                s.Qty = Currency::fromRaw(10000 + k * 2500);
                s.Price = Currency::fromKopecks(8990 + k * 4000);
                // Price times quantity in whole kopecks, multiplied before the division so that
                // the fraction is cut only once. For k = 1: 12990 * 5 / 4 = 16237, and with 8990
                // and 25485 the check comes to 50712 kopecks.
                s.Sum = Currency::fromKopecks((8990 + k * 4000) * (4 + k) / 4);
                s.TaxCode = 6;
                c.TotalSum = Currency::fromRaw(c.TotalSum.raw() + s.Sum.raw());
                c.Sales.push_back(s);
            }
            // Paid wholly in cash, so the payment matches the total. It is set after the loop,
            // when the total is complete.
            c.CashSum = c.TotalSum;
            shift.Checks.push_back(c);
        }
        sales.Shifts.push_back(shift);
        db.SaveSales(serial.ID, sales);
        // The period is written before the journal window is built, and both ends are the day of
        // the checks. With another period the journal would not show them.
        settings.writeDate(services::LocalSettings::SalesForm, services::JournalBeginDateKey, day);
        settings.writeDate(services::LocalSettings::SalesForm, services::JournalEndDateKey, day);
        SalesJournalWindow journal(db, settings);
        // The same register the sales were saved under; it has to be set before the window is
        // shown.
        journal.KktID = serial.ID;
        shoot(journal, folder, u"sales-journal.png"_s);
        SalesSearchWindow salesSearch;
        shoot(salesSearch, folder, u"sales-search.png"_s);
        ReportListWindow forms({u"Прайс-лист A4.fr3"_s, u"Ценник 58x40.fr3"_s, u"Ценники 58x40 на листе A4.fr3"_s}, 1);
        shoot(forms, folder, u"print-forms.png"_s);
        TReportDataModule dm(nullptr);
        TProductCollection products;
        for (int i = 0; i < 30; ++i) {
            TProduct p;
            p.ID = i + 1;
            p.Code = i + 1;
            p.Name = u"Товар %1"_s.arg(i + 1);
            p.Barcode = u"4600000000015"_s;
            // Prices rise by 1.50 from 100.00 to 143.50, so the rows of the report can be told
            // apart.
            p.Price = Currency::fromKopecks(10000 + i * 150);
            products.Add(p);
        }
        dm.SetProducts(products);
        reports::PreparedReport report;
        QString error;
        // The report is filled in through the reference. If it cannot be built, the preview
        // picture is left out and the run goes on.
        if (dm.BuildReport(vestrola::test::sourceDir() + u"/src/reports/forms/Reports/Прайс-лист A4.fr3"_s, report,
                           error)) {
            // The preview takes the report over by move, so the local variable must not be used
            // after this.
            ReportPreview preview(std::move(report), u"Прайс-лист A4"_s);
            preview.resize(900, 700);
            shoot(preview, folder, u"report-preview.png"_s);
        }
        // The designer over the shelf label, a memo chosen, and over the price list with its text tab.
        for (const auto& [form, shot] : {std::pair{u"Ценник 58x40.fr3"_s, u"designer-label.png"_s},
                                         std::pair{u"Прайс-лист A4.fr3"_s, u"designer-pricelist.png"_s}}) {
            // A new designer for each form, so no selection or change passes from one to the
            // other. Both use the data module with the 30 products set above.
            TemplateDesigner designer(&dm);
            QString designError;
            if (!designer.open(vestrola::test::sourceDir() + u"/src/reports/forms/Reports/"_s + form, QString(),
                               designError)) {
                qWarning("designer: %s", qPrintable(designError));
                continue;
            }
            // Only possible once open has loaded the form.
            designer.selectItem(reports::DesignItem{0, 0, 1});
            shoot(designer, folder, shot);
        }
        SettingsWindow settingsWindow(db, settings, dataDir);
        services::DbSettings values;
        values.csvExport.extraLines = {u"Магазин"_s};
        settingsWindow.load(values, true);
        const char* pages[] = {"settings-database.png", "settings-driver.png",  "settings-view.png",
                               "settings-products.png", "settings-scanner.png", "settings-import.png",
                               "settings-export.png"};
        // The page names follow the order of the top items in the tree, and there is one name for
        // each of the seven steps. A page added or moved in the window has to be moved here as
        // well, or the pictures get wrong names.
        for (int page = 0; page < 7; ++page) {
            settingsWindow.Tree->setCurrentItem(settingsWindow.Tree->topLevelItem(page));
            shoot(settingsWindow, folder, QString::fromLatin1(pages[page]));
        }
        CsvLayoutWindow importLayout(CsvLayoutWindow::Kind::Import);
        importLayout.setFields(csv::defaultFieldList());
        shoot(importLayout, folder, u"csv-import-layout.png"_s);
        CsvLayoutWindow exportLayout(CsvLayoutWindow::Kind::Export);
        // A short layout with NOT_USED in the third place, so the picture also shows a column that
        // carries no field.
        exportLayout.setFields({u"PROD_CODE"_s, u"PROD_NAME"_s, u"NOT_USED"_s, u"PROD_PRICE"_s});
        shoot(exportLayout, folder, u"csv-export-layout.png"_s);
        GridSetupWindow grid;
        QList<services::GridSetupEntry> columns;
        // All columns but PROD_AGENT are switched on, so the picture shows both states.
        for (const QString& key : csv::defaultFieldList())
            columns.append({key, csv::fieldDisplayName(key), key != u"PROD_AGENT"_s});
        grid.setColumns(columns);
        shoot(grid, folder, u"grid-setup.png"_s);
        // The product card for each base version, and the group handling windows.
        TProduct milk;
        milk.BaseID = used.ID;
        milk.Code = 15;
        milk.Barcode = u"2000000000152"_s;
        milk.Name = u"Молоко пастеризованное 3,2% 930 мл"_s;
        // Raw values have four decimal places, so this is 123.45.
        milk.Price = Currency::fromRaw(1'234'500);
        db.InsertProduct(&milk);
        const services::DbSettings cardSettings;
        // The version is passed to the card directly, so one stored product serves for all
        // pictures and the base itself keeps its version. The version also goes into the file
        // name, which keeps the pictures from overwriting each other.
        for (const QString& version : BaseVersionList()) {
            ProductCardWindow productCard(db, cardSettings, settings);
            productCard.load({used.ID, version, milk.ID});
            shoot(productCard, folder, u"product-card-"_s + version + u".png"_s);
        }
        GroupSetWindow groupSet(db, cardSettings);
        // This window and the next are only shown. Neither operation is started, so the product
        // stays in the database unchanged.
        groupSet.setTarget({used.ID, u"0.6.1"_s, {milk.ID}, {milk.ID}, {}}, u"PROD_TAX_CODE"_s);
        shoot(groupSet, folder, u"group-set.png"_s);
        GroupDeleteWindow groupDelete(db);
        groupDelete.setTarget({used.ID, u"0.6.1"_s, {milk.ID}, {}, {milk.ID}});
        shoot(groupDelete, folder, u"group-delete.png"_s);
    }
    // The main window gets a third data folder, so it does not pick up the settings and the
    // database of the block above.
    MainWindow window(QDir(vestrola::test::testRootDir()).filePath(u"data/"_s));
    window.resize(1024, 768);
    shoot(window, folder, u"main-window-empty.png"_s);
    // The database menu, opened as the user opens it.
    if (QMenu* file = window.menuBar()->actions().constFirst()->menu()) {
        // popup returns at once, while exec would wait for a choice. The menu is grabbed here and
        // not by shoot because it needs a position to open at.
        file->popup(QPoint(0, 0));
        (void)QTest::qWaitForWindowExposed(file);
        QApplication::processEvents();
        file->grab().save(QDir(folder).filePath(u"menu-file.png"_s));
        file->hide();
    }
    {
        // The progress window of the main window in the middle of a write, as its progress handler leaves it.
        ProgressWindow* p = window.registerOperations()->progressWindow();
        p->begin(u"Загрузка базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
        p->setText(u"Загрузка данных в ККТ ..."_s);
        p->setProgress(40, 100);
        // Whether stopping is allowed is decided from the stage text, so this has to be the same
        // text the window displays.
        p->setStopEnabled(services::progressStopAllowed(u"Загрузка данных в ККТ ..."_s));
        shoot(*p, folder, u"progress-mid-write.png"_s);
    }
    return 0;
}
