#pragma once

#include "model/records.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class MainWindow;
class TReportDataModule;

// The main window's printing ("Печать"): the product table hands over its rows through a hook, the print forms
// of "Reports" are offered and the chosen one is previewed.
class PrintArea : public QObject {
    Q_OBJECT
public:
    explicit PrintArea(MainWindow* window);
    ~PrintArea() override;

    // The rows of the product table as shown, the identities of its selected rows and the current row's
    // identity; false when there is nothing to print. Set by the product table.
    std::function<bool(TProductCollection& shown, QSet<qint64>& selected, qint64& currentId)> productSource;

    // The report data module of the open database (made on first use, dropped when the database changes).
    TReportDataModule& dataModule();
    void databaseChanged();

    void printProducts();
    // The main window's part of what templates read: the chosen base and register, the settings file.
    void fillMainContext();

private:
    MainWindow* m_window;
    std::unique_ptr<TReportDataModule> m_module;
};
