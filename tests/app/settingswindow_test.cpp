/*
 * Runs the settings window, the CSV layout window, the column setup window and the main window
 * against real databases, with keystrokes and scripted answers to modal boxes. Each test gets a
 * fresh database and local settings from init(), opens a window through newWindow(), changes
 * controls, then closes it with accept() or reject(). Results are read back through stored(),
 * which goes to the database and not to the window. A blocking call such as exec() or editLayout()
 * needs its ModalScript or timer set up first, because nothing after the call runs until the modal
 * window closes.
 */
#include "apptest.h"
#include "modalscript.h"

#include "db/store/tdbhelper.h"
#include "db/store/tdbinifile.h"
#include "dialogs/csvlayoutwindow.h"
#include "dialogs/gridsetupwindow.h"
#include "dialogs/settingswindow.h"
#include "mainwindow/mainwindow.h"
#include "resultmessage.h"
#include "services/mainwindow/instanceguard.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"
#include "services/settings/settingsrules.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using services::DbSettings;

namespace {

// Types text into a field as a user does (Cyrillic one character at a time).
void typeInto(QWidget* field, const QString& text)
{
    // Select-all and Delete come first, so the text replaces what the field held. An empty text
    // therefore just clears the field, which outOfRangeValues() relies on for the separator.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    // The character travels as the event's text with an unknown key code, so letters that have no
    // Qt key of their own, such as Cyrillic ones, still arrive.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Ticks or clears a box from the keyboard.
void toggle(QWidget* box)
{
    // Space flips the current state instead of setting one, so the value a test expects depends on
    // how the box stood when the window opened.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

}  // namespace

// Qt Test runs every private slot except init() and cleanup() as a test, calling init() before it
// and cleanup() after it. The windows are locals of the tests and hold references to the objects
// below, so they are gone before cleanup() resets those objects.
class SettingsWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the folder that holds its database file is
    // removed.
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<services::LocalSettings> m_local;
    // Grows with every test and goes into the file names: the first test uses settings1.fdb and
    // data1/, the second settings2.fdb and data2/. All of them share one temporary folder without
    // meeting each other's data.
    int m_number = 0;

    // Reads the settings from the database on every call, so a comparison with it proves what was
    // really written and not what a window still shows.
    DbSettings stored()
    {
        DbSettings s;
        QString error;
        // QVERIFY returns without a value and cannot be used in a function that returns one, so a
        // failed read ends the whole run through qFatal.
        if (!keepMessage(services::loadDbSettings(*m_db, s), error))
            qFatal("%s", qPrintable(error));
        return s;
    }

    // Puts a single value into the database before a window opens, to give a test a starting state
    // other than the defaults. A failure is recorded for the test, but the return leaves only this
    // helper.
    void storeRaw(const QString& section, const QString& key, const QString& value)
    {
        QString error;
        QVERIFY2(keepMessage(services::writeDbSetting(*m_db, section, key, value), error), qPrintable(error));
    }

    // Builds a window and fills it from the current contents of the database, so calling it again
    // after accept() or reject() imitates the next opening. The sales flag decides whether the
    // sales font is offered.
    std::unique_ptr<SettingsWindow> newWindow(bool sales = false)
    {
        auto w = std::make_unique<SettingsWindow>(*m_db, *m_local, m_dir.path(), nullptr);
        w->load(stored(), sales);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        // A database and a Vestrola.ini of their own for every test.
        const QString path = m_dir.filePath(u"settings%1.fdb"_s.arg(++m_number));
        // The order matters: the file has to exist before the connection, and the local settings
        // come last because they are given the path of this same database.
        m_db = std::make_unique<TDBHelper>();
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        const QString dataDir = m_dir.filePath(u"data%1/"_s.arg(m_number));
        QDir().mkpath(dataDir);
        // The folder is new and empty, so load() has to succeed without an ini file in it.
        m_local = std::make_unique<services::LocalSettings>(dataDir);
        QVERIFY(m_local->load());
        // The window shows this path in DatabaseEdit, and cancelStoresNothing() compares against
        // it.
        m_local->setDatabasePath(path);
    }

    void cleanup()
    {
        m_db.reset();
        m_local.reset();
    }

    void pagesAndRangesOnOpening()
    {
        // Stored as off on purpose: the check further down expects the box ticked all the same, so
        // the stored value must not reach it.
        storeRaw(u"ProdBase"_s, u"UniqueCode"_s, u"0"_s);
        // Only the bold mark is stored. The family and the size fall back to their defaults, which
        // gives "Tahoma, 10, Bold" below.
        storeRaw(u"ProdBase"_s, u"Font.Bold"_s, u"1"_s);
        auto w = newWindow();
        QStringList entries;
        for (int i = 0; i < w->Tree->topLevelItemCount(); ++i)
            entries << w->Tree->topLevelItem(i)->text(0);
        QCOMPARE(entries, (QStringList{u"База данных"_s, u"Драйвер ККТ"_s, u"Вид"_s, u"Товары"_s, u"Сканер ШК"_s,
                                       u"Импорт из файла"_s, u"Экспорт в файл"_s}));
        QCOMPARE(w->Pages->count(), 7);
        // The entry index selects the page. The page's accessible name spells out in full what the
        // tree entry abbreviates.
        w->Tree->setCurrentItem(w->Tree->topLevelItem(4));
        QCOMPARE(w->Pages->currentWidget()->accessibleName(), u"Сканер штрих-кода"_s);

        // One row per spin box: its limits and the value it must show when the database holds
        // nothing for it.
        struct Range {
            QSpinBox* spin;
            int minimum;
            int maximum;
            int value;
        };
        for (const Range& r : {Range{w->PortSpin, 1, 65535, 50009}, Range{w->BcPrefSpin, 20, 29, 20},
                               Range{w->ImpBeginSpin, 1, 999999999, 1}}) {
            QCOMPARE(r.spin->minimum(), r.minimum);
            QCOMPARE(r.spin->maximum(), r.maximum);
            QCOMPARE(r.spin->value(), r.value);
        }
        QCOMPARE(w->IpEdit->text(), u"127.0.0.1"_s);
        QVERIFY(w->UniqueCodeCheck->isChecked());  // ticked on every opening
        QCOMPARE(w->ProdFontEdit->text(), u"Tahoma, 10, Bold"_s);
        QCOMPARE(w->ImpCodePageCombo->count(), 3);
        QCOMPARE(w->ExpCodePageCombo->itemText(2), u"UTF-8"_s);
        QCOMPARE(w->ScannerPortCombo->currentData().toInt(), 1);  // the stored port is offered even when missing
        QCOMPARE(w->DatabaseEdit->text(), m_local->databasePath());
        QCOMPARE(w->ImportLayout->fields(), csv::defaultFieldList());

        // The sales font only with the sales journal; every field is named by its label.
        w->show();
        // isVisible() is true only when the window and all the parents are shown, so visibility
        // can be checked only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!w->SalesFontEdit->isVisible());
        auto withSales = newWindow(true);
        withSales->show();
        QVERIFY(QTest::qWaitForWindowExposed(withSales.get()));
        // Entry 2 is the page with the fonts. A field on a page that is not current counts as
        // hidden, so the page is chosen before the check.
        withSales->Tree->setCurrentItem(withSales->Tree->topLevelItem(2));
        QVERIFY(withSales->SalesFontEdit->isVisible());
        // Goes over every input control on all the pages, the hidden ones too, so a new field
        // without an accessible name fails here and its class is printed.
        for (QWidget* field : withSales->findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(field) || qobject_cast<QSpinBox*>(field) || qobject_cast<QComboBox*>(field) ||
                qobject_cast<QAbstractButton*>(field)) {
                if (field->window() != withSales.get() ||
                    (field->parentWidget() && qobject_cast<QAbstractSpinBox*>(field->parentWidget())))
                    continue;  // the layout windows are windows of their own; the spin box's own line
                QVERIFY2(!field->accessibleName().isEmpty(), field->metaObject()->className());
            }
        }
    }

    // Changes settings on several pages in one go, presses OK and follows the values to the
    // database, to the local settings and into a second window.
    void typedValuesAreStoredAndReadBack()
    {
        auto w = newWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The page is brought to the front before its fields are typed into, since a field on a
        // hidden page cannot take the focus. The indexes follow the order of entries checked in
        // pagesAndRangesOnOpening().
        w->Tree->setCurrentItem(w->Tree->topLevelItem(1));
        typeInto(w->IpEdit, u"192.168.1.20"_s);
        typeInto(w->PortSpin, u"50100"_s);
        toggle(w->LogCheck);
        w->Tree->setCurrentItem(w->Tree->topLevelItem(3));
        // The box is ticked on opening, so a single Space clears it and false is expected in the
        // store.
        toggle(w->UniqueCodeCheck);
        toggle(w->ConfirmDeleteCheck);
        typeInto(w->BcPrefSpin, u"25"_s);
        w->Tree->setCurrentItem(w->Tree->topLevelItem(5));
        typeInto(w->ImpSeparatorEdit, u";"_s);
        w->ImpCodePageCombo->setCurrentIndex(2);
        typeInto(w->ImpBeginSpin, u"3"_s);
        toggle(w->ImpSkipCheck);
        w->Tree->setCurrentItem(w->Tree->topLevelItem(6));
        // Set directly, because the Tab key normally moves the focus instead of entering a
        // character.
        w->ExpSeparatorEdit->setText(u"\t"_s);
        toggle(w->ExpCommaCheck);
        w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
        const QString other = m_dir.filePath(u"другая.fdb"_s);
        typeInto(w->DatabaseEdit, other);
        // The first argument picks the font: false for the products, true for the sales journal.
        w->takeFont(false, QFont(u"DejaVu Sans"_s, 12, QFont::Bold));
        QFont boldItalic(u"DejaVu Sans"_s, 9, QFont::Bold);
        // Bold together with italic must be stored as not bold, while the plain bold font above
        // keeps its mark. Hence 12 with true and 9 with false in the checks below.
        boldItalic.setItalic(true);
        w->takeFont(true, boldItalic);
        w->accept();
        // accept() can refuse and leave the window open, as outOfRangeValues() shows, so the
        // result is checked before looking at the store.
        QCOMPARE(w->result(), int(QDialog::Accepted));

        const DbSettings s = stored();
        QCOMPARE(s.driver.ip, u"192.168.1.20"_s);
        QCOMPARE(s.driver.port, 50100);
        QVERIFY(s.driver.logFileEnabled);
        QVERIFY(!s.prodBase.uniqueCode);
        QVERIFY(!s.prodBase.confirmDeleteProduct);
        QCOMPARE(s.prodBase.bcPref, 25);
        QCOMPARE(s.prodBase.font, (services::FontSettings{u"DejaVu Sans"_s, 12, true}));
        QCOMPARE(s.sales.font, (services::FontSettings{u"DejaVu Sans"_s, 9, false}));  // bold italic: not bold
        QCOMPARE(s.csvImport.separator, u";"_s);
        QCOMPARE(s.csvImport.codePage, 2);
        QCOMPARE(s.csvImport.beginStr, 3);
        QVERIFY(!s.csvImport.skipRecords);
        QCOMPARE(s.csvExport.separator, u"\t"_s);
        QVERIFY(!s.csvExport.commaValues);
        // A second object on the same folder reads the file again, which proves that the path was
        // written out and not just kept in m_local.
        services::LocalSettings reread(m_local->dataDir());
        QVERIFY(reread.load());
        QCOMPARE(reread.databasePath(), other);

        // The next opening shows what was stored.
        auto again = newWindow();
        QCOMPARE(again->PortSpin->value(), 50100);
        QCOMPARE(again->ExpSeparatorEdit->text(), u"\t"_s);
        QCOMPARE(again->SalesFontEdit->text(), u"DejaVu Sans, 9"_s);
        QCOMPARE(again->DatabaseEdit->text(), other);
    }

    // Two kinds of bad input: numbers that the spin boxes correct themselves, and an empty
    // separator that stops OK as a whole.
    void outOfRangeValues()
    {
        auto w = newWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A prefix below 20 is brought into range by the field itself.
        w->Tree->setCurrentItem(w->Tree->topLevelItem(3));
        // While typing, a spin box may hold an unfinished text. interpretText() makes it settle on
        // a value at once instead of waiting for Enter or a change of focus.
        typeInto(w->BcPrefSpin, u"3"_s);
        w->BcPrefSpin->interpretText();
        QVERIFY(w->BcPrefSpin->value() >= 20 && w->BcPrefSpin->value() <= 29);
        // Whether the field refuses the last digit or cuts the number down is left open; the value
        // just must not pass 65535.
        typeInto(w->PortSpin, u"99999"_s);
        w->PortSpin->interpretText();
        QVERIFY(w->PortSpin->value() <= 65535);

        // An empty separator is refused with the message, the window stays open and nothing is stored.
        w->Tree->setCurrentItem(w->Tree->topLevelItem(6));
        typeInto(w->ExpSeparatorEdit, QString());
        // A valid change beside the invalid one. The comparison with the defaults at the end shows
        // that it was not stored on its own.
        typeInto(w->IpEdit, u"10.0.0.1"_s);
        w->Tree->setCurrentItem(w->Tree->topLevelItem(0));
        // Has to exist before accept(), which opens the message and waits for its answer.
        ModalScript script({ModalScript::press(u"OK"_s)});
        w->accept();
        QTRY_VERIFY(script.finished());
        QVERIFY(script.seen().first().text.contains(u"Не указан разделитель между полями для экспорта в файл"_s));
        // The first page was chosen just before accept(), so the window itself must have moved to
        // the page with the wrong field.
        QCOMPARE(w->Tree->currentItem()->text(0), u"Экспорт в файл"_s);
        QVERIFY(w->isVisible());
        // A database without stored values reads as a default DbSettings, so equality means that
        // not one of the edits got through.
        QCOMPARE(stored(), DbSettings{});
    }

    // Takes both field layouts and the extra lines through their own windows, and checks each
    // twice: in the settings window right after editing, and in the database after OK.
    void csvLayoutEditsAreStoredOnOk()
    {
        // The count says how many Fields[n] entries are read, here 0 and 1.
        storeRaw(u"CsvImp"_s, u"FieldCount"_s, u"2"_s);
        QVERIFY(m_db->isConnected());
        {
            // A name the program does not know: written straight into the table, as an older program might.
            Result<std::unique_ptr<TDBIniFile>> created = TDBIniFile::create(m_db->connection());
            // The writer lives in this block alone, so it is gone before the settings window reads
            // the table.
            QVERIFY(created);
            const std::unique_ptr<TDBIniFile> store = std::move(created).value();
            QVERIFY(store->WriteString(u"CsvImp"_s, u"Fields[0]"_s, u"PROD_CODE"_s));
            QVERIFY(store->WriteString(u"CsvImp"_s, u"Fields[1]"_s, u"PROD_SOMETHING"_s));
        }
        auto w = newWindow();
        // The unknown name is turned into NOT_USED on loading and keeps its row, so the fields
        // after it would not shift to another column.
        QCOMPARE(w->ImportLayout->fields(), (QStringList{u"PROD_CODE"_s, u"NOT_USED"_s}));
        QCOMPARE(w->ImportLayout->table()->model()->index(1, 0).data().toString(), u"Не используется"_s);

        // Import: a row added and its field chosen in the cell's drop-down.
        CsvLayoutWindow* layout = w->ImportLayout;
        // editLayout() blocks in the layout window, so the steps are queued beforehand and run
        // from that window's own event loop.
        QTimer::singleShot(0, layout, [layout] {
            layout->AddButton->click();
            QTableView* table = layout->table();
            // Rows 0 and 1 came from the database; the new row goes to the end and becomes
            // current.
            QCOMPARE(table->currentIndex().row(), 2);
            table->edit(table->currentIndex());
            // The drop-down exists only while a cell is being edited, so it is looked up after
            // edit() and not earlier.
            auto* box = table->findChild<QComboBox*>();
            QVERIFY(box);
            box->setCurrentIndex(box->findData(u"PROD_PRICE"_s));
            layout->CloseButton->click();  // the cell still being edited is kept
        });
        w->editLayout(true);
        QCOMPARE(w->ImportLayout->fields(), (QStringList{u"PROD_CODE"_s, u"NOT_USED"_s, u"PROD_PRICE"_s}));

        // Export: the default layout asked for, then one row deleted.
        CsvLayoutWindow* exp = w->ExportLayout;
        QTimer::singleShot(0, exp, [exp] {
            // A single field is set first, so the default layout is sure to differ from what the
            // window held.
            exp->setFields({u"PROD_NAME"_s});
            // Created before the click, because the click opens the question and returns only
            // after it has been answered.
            ModalScript* answer = new ModalScript({ModalScript::press(u"OK"_s)});
            exp->DefaultButton->click();
            delete answer;
            // Row 0 is the one deleted, which is why the expected list below is the default one
            // without its first name.
            exp->table()->setCurrentIndex(exp->table()->model()->index(0, 0));
            exp->DeleteButton->click();
            exp->CloseButton->click();
        });
        w->editLayout(false);
        QStringList expected = csv::defaultFieldList();
        expected.removeFirst();
        QCOMPARE(w->ExportLayout->fields(), expected);

        // Extra export lines through the text window.
        ModalScript lines({[](QWidget* window) {
            QCOMPARE(window->windowTitle(), u"Дополнительные строки"_s);
            window->findChild<QPlainTextEdit*>()->setPlainText(u"Магазин\n;;;"_s);
            ModalScript::press(u"OK"_s)(window);
        }});
        w->editExtraLines();
        // The text is cut at line ends into two entries; a line of bare separators is kept as it
        // is.
        QCOMPARE(w->CsvExpExtStr, (QStringList{u"Магазин"_s, u";;;"_s}));

        // Until now the edits lived in the settings window alone; this call writes them to the
        // database.
        w->accept();
        const DbSettings s = stored();
        QCOMPARE(s.csvImport.fields, (QStringList{u"PROD_CODE"_s, u"NOT_USED"_s, u"PROD_PRICE"_s}));
        QCOMPARE(s.csvExport.fields, expected);
        QCOMPARE(s.csvExport.extraLines, (QStringList{u"Магазин"_s, u";;;"_s}));
        // Reads the bare entry, past the conversion done on loading: the unknown name has really
        // been replaced in the table.
        const Result<std::optional<QString>> raw = services::readDbSetting(*m_db, u"CsvImp"_s, u"Fields[1]"_s);
        QVERIFY(raw);
        QCOMPARE(raw->value_or(QString()), u"NOT_USED"_s);
    }

    // The dialog must open with the stored font, and accepting it unchanged must bring the same
    // font back to the field.
    void fontDialogStartsFromTheStoredFont()
    {
        auto w = newWindow();
        QString family;
        // The starting values, 0 and bold, differ from the expected 10 and not bold, so the checks
        // pass only if the script really looked at the dialog.
        int size = 0;
        bool bold = true;
        ModalScript script({[&](QWidget* window) {
            auto* dialog = qobject_cast<QFontDialog*>(window);
            QVERIFY(dialog);
            family = dialog->currentFont().family();
            size = dialog->currentFont().pointSize();
            bold = dialog->currentFont().bold();
            dialog->accept();
        }});
        w->chooseFont(false);
        QVERIFY(script.finished());
        // "Tahoma" where the system lacks it: the stand-in sans-serif family, the same size.
        const QString expected = QFontDatabase::families().contains(u"Tahoma"_s) ? u"Tahoma"_s : sansFallbackFamily();
        QCOMPARE(family, expected);
        QCOMPARE(size, 10);
        QVERIFY(!bold);
        // The field shows the family the dialog worked with, which may be the substitute and not
        // the stored name.
        QCOMPARE(w->ProdFontEdit->text(), expected + u", 10"_s);
    }

    // Works on layout windows made directly, with no settings window or database behind them.
    void csvLayoutButtonsOnEdges()
    {
        CsvLayoutWindow w(CsvLayoutWindow::Kind::Export);
        QCOMPARE(w.windowTitle(), u"Формат файла CSV экспорта"_s);
        QCOMPARE(CsvLayoutWindow(CsvLayoutWindow::Kind::Import).windowTitle(), u"Формат файла CSV импорта"_s);
        // The export window offers the mark right after the marking flag, the import window after the part price.
        const QStringList& exp = w.choices();
        // If both names were absent, indexOf() would give -1 for each and the comparison would be
        // -1 with 0, so their absence fails as well.
        QCOMPARE(exp.indexOf(u"PROD_MARKED"_s), exp.indexOf(u"PROD_MARKING"_s) + 1);
        const QStringList& imp = CsvLayoutWindow(CsvLayoutWindow::Kind::Import).choices();
        QCOMPARE(imp.indexOf(u"PROD_MARKED"_s), imp.indexOf(u"PROD_PART_PRICE"_s) + 1);

        // With no rows there is no current one, and deleting must leave the list empty.
        w.setFields({});
        w.deleteRow();  // nothing to delete
        QVERIFY(w.fields().isEmpty());
        w.setFields({u"PROD_CODE"_s});
        // Refusing the question has to leave the single field in place.
        ModalScript no({ModalScript::press(u"Отмена"_s)});
        w.setDefaultLayout();
        QVERIFY(no.finished());
        QCOMPARE(no.seen().first().title, u"Подтверждение"_s);
        QCOMPARE(no.seen().first().text, u"Установить список полей по умолчанию?"_s);
        QCOMPARE(w.fields(), QStringList{u"PROD_CODE"_s});
        // The new row goes after row 0, gets PROD_NAME as its field and becomes the current row.
        w.addRow();
        QCOMPARE(w.fields(), (QStringList{u"PROD_CODE"_s, u"PROD_NAME"_s}));
        QCOMPARE(w.table()->currentIndex().row(), 1);
    }

    // Changes a layout, the extra lines, a number and the path, then cancels: neither store may
    // see any of it.
    void cancelStoresNothing()
    {
        auto w = newWindow();
        w->ImportLayout->setFields({u"PROD_NAME"_s});
        w->CsvExpExtStr = {u"строка"_s};
        w->PortSpin->setValue(1234);
        w->DatabaseEdit->setText(m_dir.filePath(u"x.fdb"_s));
        // Taken after the edit of the field and before reject(), so it also stands for the path
        // that was in force all along.
        const QString path = m_local->databasePath();
        w->reject();
        QCOMPARE(stored(), DbSettings{});
        QCOMPARE(m_local->databasePath(), path);
        // The next opening refills the layouts from the store.
        auto again = newWindow();
        QCOMPARE(again->ImportLayout->fields(), csv::defaultFieldList());
        QVERIFY(again->CsvExpExtStr.isEmpty());
    }

    // Sizes are kept even when a window is closed with Cancel, unlike the settings themselves.
    void windowSizesAreKept()
    {
        {
            // The block destroys the first window, so the second one can know the sizes only from
            // what closing has kept.
            auto w = newWindow();
            w->resize(900, 560);
            w->ImportLayout->resize(500, 600);
            // The layout window is closed separately, because each window keeps its own size.
            w->ImportLayout->reject();
            w->reject();
        }
        auto again = newWindow();
        QCOMPARE(again->size(), QSize(900, 560));
        QCOMPARE(again->ImportLayout->size(), QSize(500, 600));
        QCOMPARE(again->ExportLayout->size(), QSize(420, 440));  // never closed: its design size
    }

    // Ticks are passed in through setColumns() and come back through columns(), in the same order
    // and with the hidden columns included.
    void gridSetupReturnsTheChoice()
    {
        GridSetupWindow w;
        const QList<services::GridSetupEntry> columns = {{u"PROD_MARKED"_s, u"Отметка"_s, true},
                                                         {u"PROD_CODE"_s, u"Код"_s, true},
                                                         {u"PROD_PRICE"_s, u"Цена"_s, false}};
        w.setColumns(columns);
        QCOMPARE(w.List->count(), 3);
        QCOMPARE(w.List->item(2)->checkState(), Qt::Unchecked);
        // The height follows from the number of rows, 3 here, and the row height, for which the
        // larger of the font's line and the row's size hint is taken, so the check holds with any
        // system font.
        QCOMPARE(w.height(),
                 services::gridSetupHeight(qMax(w.List->fontMetrics().height(), w.List->sizeHintForRow(0)), 3));
        // One tick is removed and another is set, so both directions are covered; row 0 stays as
        // it was.
        w.List->item(1)->setCheckState(Qt::Unchecked);
        w.List->item(2)->setCheckState(Qt::Checked);
        ModalScript script({ModalScript::press(u"OK"_s)});
        QCOMPARE(w.exec(), int(QDialog::Accepted));
        const QList<services::GridSetupEntry> chosen = w.columns();
        QCOMPARE(chosen.size(), 3);
        QVERIFY(chosen[0].visible);
        QVERIFY(!chosen[1].visible);
        QVERIFY(chosen[2].visible);
        QCOMPARE(chosen[2].field, u"PROD_PRICE"_s);
    }

    // Uses a data folder of its own and lets the main window open its database there; m_db and
    // m_local take no part.
    void mainWindowAppliesOkAndRestartsForAnotherFile()
    {
        QTemporaryDir dir;
        const QString dataDir = dir.path() + u'/';
        MainWindow window(dataDir);
        // The first start asks a question, and the script declines it so that the window reaches
        // its normal state.
        QVERIFY(runFirstIdle(window, {ModalScript::press(u"Нет"_s)}).opened);
        QVERIFY(window.databaseOpen());
        QVERIFY(window.actions().settings->isEnabled());
        // The flag file lies outside the test's folder and may be left from another run. Without
        // the removal, the last check could pass on an old flag.
        QFile::remove(services::restartFlagPath());

        // OK with a new prefix: applied to the window's settings, no restart.
        ModalScript prefix({[](QWidget* w) {
            auto* settings = qobject_cast<SettingsWindow*>(w);
            QVERIFY(settings);
            settings->BcPrefSpin->setValue(27);
            ModalScript::press(u"OK"_s)(w);
        }});
        QVERIFY(window.openSettings());
        QCOMPARE(window.dbSettings().prodBase.bcPref, 27);
        QVERIFY(!window.restartRequested());

        // Only the database file changed: the notice, then the restart.
        const QString other = dir.filePath(u"other.fdb"_s);
        // Two modal windows in a row: the first step changes the path and presses OK in the
        // settings, the second confirms the notice that follows.
        ModalScript file({[other](QWidget* w) {
                              qobject_cast<SettingsWindow*>(w)->DatabaseEdit->setText(other);
                              ModalScript::press(u"OK"_s)(w);
                          },
                          ModalScript::press(u"OK"_s)});
        window.actions().settings->trigger();
        QTRY_VERIFY(file.finished());
        QVERIFY(window.restartRequested());
        QCOMPARE(window.localSettings().databasePath(), other);
        // The request has to be found in the flag file as well, not just in the window's own
        // state.
        QVERIFY(services::takeRestartFlag(services::restartFlagPath()));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated .moc must be included
// after it or the test slots will not link.
VESTROLA_QTEST_MAIN(SettingsWindowTest)
#include "settingswindow_test.moc"
