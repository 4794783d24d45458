/*
 * Checks the sales journal window, the search window and the print form list against a real
 * database. Each test starts from the same data: init() creates a new database file, adds one
 * register, stores one shift of four checks and sets the journal period to a single day. The
 * journal windows work on m_db and m_settings, so the tests keep them local and they are gone
 * before cleanup() drops the database.
 */
#include "apptest.h"

#include "db/store/tdbhelper.h"
#include "journal/salesjournalwindow.h"
#include "journal/salessearchwindow.h"
#include "model/quarsales.h"
#include "print/reportlistwindow.h"
#include "resultmessage.h"
#include "services/journal/salesjournalview.h"
#include "services/registers/registersave.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

class JournalTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the folder is deleted only once the
    // database object is gone.
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<services::LocalSettings> m_settings;
    int m_kkt = 0;
    // Counts up through the run and gives each test its own file: j1.fdb, j2.fdb and so on, all in
    // one folder.
    int m_number = 0;

    // Builds a check with two identical lines of one product at 50.00 each. The total is 100.00
    // plus the number in kopecks, so check 3 comes to 100.03 and the totals differ from check to
    // check.
    static TCheck check(int num, QDateTime when, const QString& product, bool annulled = false)
    {
        TCheck c;
        c.CheckNum = num;
        c.CheckType = 1;
        c.DateTime = TDateTime::fromQDateTime(when);
        c.TotalSum = Currency::fromKopecks(10000 + num);
        c.Annulled = annulled;
        for (const QString& name : {product, product}) {
            TSale s;
            s.ProdCode = num;
            s.ProdName = name;
            s.Qty = Currency::fromUnits(1);
            s.Price = Currency::fromKopecks(5000);
            s.Sum = s.Price;
            s.TaxCode = 6;
            c.Sales.push_back(s);
        }
        return c;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TDBHelper>();
        const QString path = m_dir.filePath(u"j%1.fdb"_s.arg(++m_number));
        QVERIFY_RESULT(m_db->CreateDatabase(path));
        QVERIFY_RESULT(m_db->DBConnect(path));
        m_settings = std::make_unique<services::LocalSettings>(m_dir.path());
        TQuarKKT k = services::newRegisterRecord();
        k.Name = u"Касса"_s;
        k.FactoryNum = u"0012"_s;
        QVERIFY(m_db->InsertKKT(&k));
        m_kkt = k.ID;
        TQuarSalesData data;
        data.KktNum = u"0012"_s;
        TShift shift;
        shift.FNNum = u"9999078900001234"_s;
        shift.ShiftNum = 3;
        const QDate day(2026, 12, 15);
        // The four checks stand at the edges of the period: the first and last second of the day,
        // an annulled one at noon, and the first second of the next day, which must stay out.
        shift.Checks.push_back(check(1, QDateTime(day, QTime(0, 0)), u"Хлеб"_s));
        shift.Checks.push_back(check(2, QDateTime(day, QTime(12, 0)), u"МОЛОКО 3,2%"_s, true));
        shift.Checks.push_back(check(3, QDateTime(day, QTime(23, 59, 59)), u"Сыр"_s));
        shift.Checks.push_back(check(4, QDateTime(day.addDays(1), QTime(0, 0)), u"МОЛОКО 3,2%"_s));
        data.Shifts.push_back(shift);
        QVERIFY_RESULT(m_db->SaveSales(m_kkt, data));
        m_settings->writeDate(services::LocalSettings::SalesForm, services::JournalBeginDateKey, day);
        m_settings->writeDate(services::LocalSettings::SalesForm, services::JournalEndDateKey, day);
    }

    void cleanup() { m_db.reset(); }

    void showsThePeriodOfTheChosenRegister()
    {
        SalesJournalWindow w(*m_db, *m_settings);
        w.KktID = m_kkt;
        w.show();
        QCOMPARE(w.windowTitle(), u"Журнал продаж"_s);
        QCOMPARE(w.SelectKktCombo->currentText(), u"Касса №0012"_s);
        QCOMPARE(w.checkCount(), 3);  // 00:00:00 and 23:59:59 of the day, not the next day
        // Lines of one check only: the three checks listed hold six together.
        QCOMPARE(w.saleCount(), 2);
        // Row 1 is check 2, the one stored as annulled.
        const QModelIndex annulled = w.ChecksGrid->model()->index(1, 0);
        QCOMPARE(annulled.data(Qt::ForegroundRole).value<QColor>(), services::journalAnnulledColor);
        QCOMPARE(w.ChecksGrid->model()->index(0, 3).data().toString(), u"00:00"_s);
        QVERIFY(w.ChecksGrid->isColumnHidden(7));
        QVERIFY(!w.ChecksGrid->isColumnHidden(6));
        QCOMPARE(w.SalesGrid->model()->index(0, 1).data().toString(), u"Хлеб"_s);
    }

    void searchNarrowsAndEscapeLeavesItFirst()
    {
        SalesJournalWindow w(*m_db, *m_settings);
        w.KktID = m_kkt;
        w.show();
        // Sets the search fields directly, as no search window is opened here. The lower-case text
        // has to find "МОЛОКО 3,2%"; check 4 has that product too but lies outside the period.
        w.FFindMode = true;
        w.FFindField = services::FindByName;
        w.FFindText = u"молоко"_s;
        w.Refresh();
        QCOMPARE(w.checkCount(), 1);  // the check holds the product twice and is listed once
        QCOMPARE(w.StatusPanel->text(), u"Поиск по наименованию товара: \"молоко\""_s);
        QVERIFY(w.SearchAction->isChecked());
        // The first Escape only ends the search and brings back the three checks of the period;
        // the window closes on the second.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QVERIFY(!w.FFindMode);
        QCOMPARE(w.checkCount(), 3);
        QCOMPARE(w.StatusPanel->text(), QString());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void layoutsAndFontAreKept()
    {
        {
            // The inner block destroys the first window, so what the second one shows has to come
            // from what was stored.
            SalesJournalWindow w(*m_db, *m_settings);
            w.KktID = m_kkt;
            w.setTableFont({u"DejaVu Sans"_s, 14, true});
            w.show();
            QCOMPARE(w.ChecksGrid->font().pointSize(), 14);
            QVERIFY(w.SalesGrid->font().bold());
            QCOMPARE(w.SalesGrid->verticalHeader()->defaultSectionSize(),
                     QFontMetrics(w.SalesGrid->font()).height() + 5);
            QHeaderView* header = w.ChecksGrid->horizontalHeader();
            // moveSection() takes visual positions, so logical column 2 is looked up first; it
            // ends up leftmost, which logicalIndex(0) confirms below.
            header->moveSection(header->visualIndex(2), 0);
            w.ChecksGrid->setColumnWidth(2, 123);
            w.ChecksGrid->setColumnHidden(7, false);  // shown through the column menu
            w.SalesGrid->setColumnWidth(1, 211);
            w.close();
        }
        QVERIFY(m_settings->sectionExists(services::LocalSettings::ChecksGrid));
        SalesJournalWindow again(*m_db, *m_settings);
        again.KktID = m_kkt;
        again.show();
        QCOMPARE(again.ChecksGrid->horizontalHeader()->logicalIndex(0), 2);
        QCOMPARE(again.ChecksGrid->columnWidth(2), 123);
        QVERIFY(!again.ChecksGrid->isColumnHidden(7));
        QCOMPARE(again.SalesGrid->columnWidth(1), 211);  // stored widths are not fitted to the lines again
    }

    void noRegisterGivesAnEmptyList()
    {
        SalesJournalWindow w(*m_db, *m_settings);
        w.KktID = 0;
        w.show();
        QCOMPARE(w.SelectKktCombo->currentIndex(), -1);
        QCOMPARE(w.checkCount(), 0);
        w.Refresh();
        QCOMPARE(w.checkCount(), 0);
    }

    void searchWindowNeedsATextAndKeepsHistory()
    {
        SalesSearchWindow s;
        QCOMPARE(s.windowTitle(), u"Поиск в журнале продаж"_s);
        QCOMPARE(s.FieldCombo->currentText(), u"Код товара"_s);
        s.show();
        s.accept();
        QVERIFY(s.isVisible());  // empty text: nothing happens
        s.FindCombo->setEditText(u"молоко"_s);
        s.accept();
        QCOMPARE(s.result(), int(QDialog::Accepted));
        // A new window offers the text accepted in the one before. The count of 1 also shows that
        // the refused empty text left no entry.
        SalesSearchWindow next;
        QCOMPARE(next.FindCombo->count(), 1);
        QCOMPARE(next.FindCombo->itemText(0), u"молоко"_s);
    }

    void printFormsWindow()
    {
        // The second argument is the row selected at the start, counted from 0, so 1 means b.fr3.
        ReportListWindow w({u"a.fr3"_s, u"b.fr3"_s}, 1);
        QCOMPARE(w.windowTitle(), u"Печатные формы"_s);
        QCOMPARE(w.selectedIndex(), 1);
        QVERIFY(w.minimumSize() == QSize(450, 350));
        QVERIFY(w.SelectButton->isDefault());
    }
};

VESTROLA_QTEST_MAIN(JournalTest)
#include "journal_test.moc"
