/*
 * Opens the sales journal from the main window's action and prints from it. The slot keeps its
 * state in a shared object, so one window serves repeated openings until the database helper
 * changes. Printing comes back through a callback that fills the report data and context first.
 */
#include "journal/journalarea.h"

#include "db/store/tdbhelper.h"
#include "journal/salesjournalwindow.h"
#include "mainwindow/mainwindow.h"
#include "print/printarea.h"
#include "print/reportprinting.h"
#include "reports/reportdatamodule.h"

#include <QAction>
#include <QPointer>

#include <memory>

namespace {

struct JournalState {
    // Turns null by itself if the main window, its parent, deletes the journal window.
    QPointer<SalesJournalWindow> window;
    TDBHelper* db = nullptr;
};

}  // namespace

void setupJournalArea(MainWindow* window, PrintArea* print)
{
    QAction* action = window->actions().salesJournal;
    action->setVisible(window->localSettings().readSalesSupported());
    action->setEnabled(true);
    auto state = std::make_shared<JournalState>();
    QObject::connect(action, &QAction::triggered, window, [window, print, state] {
        TDBHelper* db = window->database();
        if (!db || !window->databaseOpen() || window->operationRunning())
            return;
        if (!state->window || state->db != db) {
            // The window holds a reference to its database helper, so it cannot be moved to
            // another one and is rebuilt. Deleting a null pointer on the first opening does
            // nothing.
            delete state->window;
            state->window = new SalesJournalWindow(*db, window->localSettings(), window);
            state->db = db;
            state->window->printChecks = [window, print](const QList<TSalesJournalRow>& checks, int kktId,
                                                         const QString& kktText, const QDate& begin, const QDate& end) {
                TReportDataModule& dm = print->dataModule();
                dm.SetSalesChecks(checks);
                print->fillMainContext();
                ReportContext& c = dm.Host().context;
                c.salesKktId = kktId;
                c.salesKktName = kktText;
                c.salesBeginDate = begin.startOfDay();
                c.salesEndDate = end.startOfDay();
                printWithReportForms(window, dm, window->programDir(), TReportDataModule::SalesReportDir,
                                     window->localSettings());
            };
        }
        state->window->setTableFont(window->dbSettings().sales.font);
        const auto kkt = window->SelectedKkt();
        // Set before exec(), because the window selects its register while it is being shown; 0
        // stands for none.
        state->window->KktID = kkt ? kkt->ID : 0;
        state->window->exec();
    });
}
