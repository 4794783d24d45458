/*
 * Connects the main window's print action to the report sequence. A print request takes the rows
 * from the productSource hook, loads them into a report data module created on demand, fills that
 * module's context from the window and hands over to printWithReportForms. The module keeps the
 * database connection it was created with, so databaseChanged has to run when the database
 * changes.
 */
#include "print/printarea.h"

#include "db/store/tdbhelper.h"
#include "mainwindow/mainwindow.h"
#include "print/reportprinting.h"
#include "reports/reportdatamodule.h"

#include <QAction>

PrintArea::PrintArea(MainWindow* window) : QObject(window), m_window(window)
{
    QAction* print = window->actions().print;
    connect(print, &QAction::triggered, this, &PrintArea::printProducts);
    print->setEnabled(true);
}

PrintArea::~PrintArea() = default;

TReportDataModule& PrintArea::dataModule()
{
    // Without an open database the module gets a null connection.
    if (!m_module) {
        TDBHelper* db = m_window->database();
        m_module = std::make_unique<TReportDataModule>(db && m_window->databaseOpen() ? &db->connection() : nullptr);
    }
    return *m_module;
}

void PrintArea::databaseChanged()
{
    m_module.reset();
}

void PrintArea::printProducts()
{
    if (m_window->operationRunning())
        return;
    TProductCollection shown;
    QSet<qint64> selected;
    qint64 current = 0;
    // With no hook set, printing goes on with an empty collection; a hook returning false ends it.
    if (productSource && !productSource(shown, selected, current))
        return;
    TReportDataModule& dm = dataModule();
    dm.SetProducts(shown);
    fillMainContext();
    ReportContext& c = dm.Host().context;
    // Set after fillMainContext, which replaces the whole context and would wipe these two fields.
    c.currentProductId = current;
    c.selectedProducts = selected;
    printWithReportForms(m_window, dm, m_window->programDir(), TReportDataModule::ProductReportDir,
                         m_window->localSettings());
}

void PrintArea::fillMainContext()
{
    TReportDataModule& dm = dataModule();
    ReportContext& c = dm.Host().context;
    // Starting from a blank context keeps the previous register's data from remaining when none is
    // selected now.
    c = ReportContext();
    c.baseId = m_window->SelectedBaseID;
    c.baseName = m_window->SelectedBaseName;
    c.baseVersion = m_window->SelectedBaseVer;
    if (const auto kkt = m_window->SelectedKkt()) {
        c.kktId = kkt->ID;
        c.kktBaseId = kkt->BaseID;
        c.kktName = kkt->Name;
        c.kktModel = kkt->Model;
        c.kktFactoryNum = kkt->FactoryNum;
        c.kktPortNum = kkt->PortNum;
        c.kktPortType = kkt->PortType;
    }
    dm.Host().ini.read = [this](const QString& section, const QString& key) {
        return m_window->localSettings().value(section, key);
    };
    dm.Host().ini.write = [this](const QString& section, const QString& key, const QString& value) {
        return m_window->localSettings().setValue(section, key, value);
    };
}
