/*
 * Lets the user pick one register from a list read from the database each time the window is
 * shown. The table model holds no data: its callback reads m_rows by row number, so the model has
 * to be reset whenever m_rows changes. The caller sets SelectedKktID before showing; it is used
 * once for preselection, cleared, and set again only by accept().
 */
#include "dialogs/selectkktwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/rowtablemodel.h"
#include "services/registers/registersave.h"
#include "services/settings/localsettings.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SelectKktWindow::SelectKktWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Выбор ККТ"_s);
    setAccessibleName(windowTitle());
    setMinimumSize(400, 330);
    setSizeGripEnabled(true);

    m_model = new RowTableModel(
        {u"Наименование"_s, u"Интерфейс"_s, u"IP адрес"_s},
        [this](int row, int column, int role) -> QVariant {
            if (role != Qt::DisplayRole)
                return {};
            // Relies on the model's row count matching m_rows, which showEvent() keeps up by
            // resetting the model right after replacing the rows.
            const TQuarKKT& kkt = m_rows[row];
            switch (column) {
                case 0:
                    return services::registerChoiceText(kkt);
                case 1:
                    return services::registerInterfaceText(kkt);
                case 2:
                    return kkt.IPAddr;
            }
            return {};
        },
        this);
    Table = newDirectoryTable(u"Кассы"_s, m_model, this);
    Table->setColumnWidth(0, 250);
    Table->setColumnHidden(2, true);
    // Goes through the same check as OK, so Enter on an empty list does nothing.
    onRowOpened(Table, [this] { accept(); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectKktWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SelectKktWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table);
    layout->addWidget(buttons);

    const services::WindowBounds b =
        m_settings.windowBounds(services::LocalSettings::SelectKktForm, {0, 0, 420, 340, 0});
    // A kept size below the minimum is raised to it: a width of 300 becomes 400.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));
}

void SelectKktWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Reloading then would lose the user's current row.
    if (event->spontaneous())
        return;
    // Read into a local list first, so m_rows and the model still agree while an error message is
    // up.
    TQuarKKTCollection rows;
    if (Result<> read = m_db.GetKktList(rows); !read)
        showErrorBox(this, read.error());
    m_rows = std::move(rows);
    m_model->reset(m_rows.Count());
    QList<int> ids;
    for (const TQuarKKT& kkt : m_rows)
        ids.append(kkt.ID);
    // Needs the reset model, since it asks it for the row's index. An unknown or zero id falls
    // back to the first row.
    selectRow(Table, ids, SelectedKktID, -1);
    // After "Отмена" the caller finds 0 here, not the id it passed in.
    SelectedKktID = 0;
    Table->setFocus();
}

void SelectKktWindow::accept()
{
    // Without a current row the index is invalid and its row is -1, so the window stays open.
    const int row = Table->currentIndex().row();
    if (row < 0 || row >= m_rows.Count())
        return;
    SelectedKktID = m_rows[row].ID;
    QDialog::accept();
}

// Both accept and reject end here, so the size is kept either way.
void SelectKktWindow::done(int result)
{
    services::WindowBounds b;
    b.width = width();
    b.height = height();
    m_settings.setWindowBounds(services::LocalSettings::SelectKktForm, b, services::WindowSize);
    QDialog::done(result);
}
