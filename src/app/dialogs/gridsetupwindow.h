#pragma once

#include "services/settings/settingsrules.h"

#include <QDialog>
#include <QList>

class QListWidget;

// "Настройка таблицы": which columns of the product table are shown. The caller hands the columns (title and
// whether shown) and, after OK, takes the choice back.
class GridSetupWindow : public QDialog {
    Q_OBJECT
public:
    explicit GridSetupWindow(QWidget* parent = nullptr);

    // Fills the check list, in column order; the window's height follows the number of entries.
    void setColumns(const QList<services::GridSetupEntry>& columns);
    // The entries with their ticks as they are now.
    QList<services::GridSetupEntry> columns() const;

    QListWidget* List = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<services::GridSetupEntry> m_columns;
};
