/*
 * Shows the registers in a table and lets the user add, change or delete one. Every change goes to
 * the database first, and loadList then reads the whole list again, so m_rows, the model's row
 * count and the table stay in step. The model keeps no data of its own: its callback reads m_rows
 * by row number. Opening the window restores the columns and loads the list; closing stores size
 * and columns through done. ChangeFlag is cleared on opening and set after each successful change.
 */
#include "dialogs/kktlistwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/kktcardwindow.h"
#include "dialogs/rowtablemodel.h"
#include "services/registers/directorydelete.h"
#include "services/registers/registersave.h"
#include "services/settings/localsettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The position of a name here is its table column, so the order must match enum Column:
// KL_INTERFACE at index 2 is InterfaceColumn. These names are also the keys under which widths are
// stored, so renaming one drops its saved width.
const QStringList columnFields = {u"KL_NAME"_s, u"KL_FACTORY_NUM"_s, u"KL_INTERFACE"_s, u"KL_IP_ADDR"_s, u"PBL_NAME"_s};
const services::WindowBounds designSize{0, 0, 640, 400, 0};

}  // namespace

KktListWindow::KktListWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Справочники - Кассы"_s);
    setAccessibleName(windowTitle());
    setMinimumSize(450, 350);
    setSizeGripEnabled(true);

    m_model = new RowTableModel(
        {u"Наименование"_s, u"Заводской номер"_s, u"Интерфейс"_s, u"IP адрес"_s, u"База товаров"_s},
        [this](int row, int column, int role) -> QVariant {
            // No bounds check: this relies on loadList giving the model exactly m_rows.Count()
            // rows.
            const TQuarKKT& kkt = m_rows[row];
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            if (role != Qt::DisplayRole)
                return {};
            switch (column) {
                case NameColumn:
                    return kkt.Name;
                case FactoryNumColumn:
                    return kkt.FactoryNum;
                case InterfaceColumn:
                    return services::registerInterfaceText(kkt);
                case IPAddrColumn:
                    return kkt.IPAddr;
                case BaseColumn:
                    return kkt.BaseName;
            }
            return {};
        },
        this);
    Table = newDirectoryTable(u"Кассы"_s, m_model, this);
    onRowOpened(Table, [this] { editKkt(); });

    const DirectoryButtons buttons = layOutDirectory(this, Table);
    AddButton = buttons.add;
    EditButton = buttons.edit;
    DeleteButton = buttons.remove;
    connect(AddButton, &QPushButton::clicked, this, &KktListWindow::addKkt);
    connect(EditButton, &QPushButton::clicked, this, &KktListWindow::editKkt);
    connect(DeleteButton, &QPushButton::clicked, this, &KktListWindow::deleteKkt);

    const services::WindowBounds b = m_settings.windowBounds(services::LocalSettings::KktListForm, designSize);
    // A stored size below the minimum is raised to it: a width of 300 becomes 450.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));
    // Starting widths; restoreColumns replaces them at the first showing wherever a usable width
    // was stored.
    Table->setColumnWidth(NameColumn, 180);
    Table->setColumnWidth(FactoryNumColumn, 130);
    Table->setColumnWidth(InterfaceColumn, 100);
    Table->setColumnWidth(IPAddrColumn, 110);
}

// A spontaneous show comes from the window system, for instance after minimising. It must not
// reload the list or clear ChangeFlag, because the dialog is still in the same session.
void KktListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    restoreColumns();
    // Visibility is set here after the widths are restored: the interface column is shown and the
    // address column hidden, whatever the settings hold.
    Table->setColumnHidden(InterfaceColumn, false);
    Table->setColumnHidden(IPAddrColumn, true);
    loadList();
    Table->setFocus();
    ChangeFlag = false;
}

void KktListWindow::restoreColumns()
{
    for (const services::GridColumn& c : m_settings.gridColumns(services::LocalSettings::KktListGrid)) {
        const int column = int(columnFields.indexOf(c.field));
        // An unknown field gives -1 and is skipped. Qt reports width 0 for a hidden column, so a
        // saved 0 is skipped too and the column keeps its present width.
        if (column >= 0 && c.width > 0)
            Table->setColumnWidth(column, c.width);
    }
}

void KktListWindow::saveColumns()
{
    QList<services::GridColumn> columns;
    for (int i = 0; i < columnFields.size(); ++i)
        columns.append({columnFields.at(i), Table->columnWidth(i), !Table->isColumnHidden(i)});
    m_settings.setGridColumns(services::LocalSettings::KktListGrid, columns);
}

// Accepting, rejecting and closing a QDialog all end here, so size and columns are stored on every
// way out. Only width and height are filled in, hence WindowSize.
void KktListWindow::done(int result)
{
    services::WindowBounds b;
    b.width = width();
    b.height = height();
    m_settings.setWindowBounds(services::LocalSettings::KktListForm, b, services::WindowSize);
    saveColumns();
    QDialog::done(result);
}

// Returns 0 when no row is current; callers treat 0 as nothing to act on.
int KktListWindow::currentID() const
{
    const int row = Table->currentIndex().row();
    return row >= 0 && row < m_rows.Count() ? m_rows[row].ID : 0;
}

bool KktListWindow::loadList(int kktID)
{
    // Read into a local list, so a failed read leaves the shown rows untouched.
    TQuarKKTCollection rows;
    if (Result<> read = m_db.GetKktList(rows); !read) {
        showErrorBox(this, read.error());
        return false;
    }
    // Taken before the reset, because a Qt model reset clears the view's current index. After
    // deleting row 2, kktID is 0 and previousRow is 2, the place the following register has moved
    // up to.
    const int previousRow = Table->currentIndex().row();
    m_rows = std::move(rows);
    m_model->reset(m_rows.Count());
    QList<int> ids;
    for (const TQuarKKT& kkt : m_rows)
        ids.append(kkt.ID);
    selectRow(Table, ids, kktID, previousRow);
    updateButtons();
    return true;
}

void KktListWindow::updateButtons()
{
    EditButton->setEnabled(!m_rows.isEmpty());
    DeleteButton->setEnabled(!m_rows.isEmpty());
}

void KktListWindow::addKkt()
{
    KktCardWindow card(m_db, m_settings, this);
    card.KKT = services::newRegisterRecord();
    if (card.exec() != QDialog::Accepted)
        return;
    ChangeFlag = true;
    // After acceptance card.KKT is the stored register, so its ID makes the new row current.
    loadList(card.KKT.ID);
}

void KktListWindow::editKkt()
{
    const int id = currentID();
    if (id == 0)
        return;
    // The card starts from a fresh read, not from m_rows, which may have become stale while the
    // list was open.
    const Result<std::optional<TQuarKKT>> found = m_db.GetKkt(id);
    if (!found) {
        showErrorBox(this, found.error());
        return;
    }
    const std::optional<TQuarKKT>& kkt = *found;
    if (!kkt) {  // deleted meanwhile
        loadList();
        return;
    }
    KktCardWindow card(m_db, m_settings, this);
    card.KKT = *kkt;
    if (card.exec() != QDialog::Accepted)
        return;
    ChangeFlag = true;
    loadList(card.KKT.ID);
}

void KktListWindow::deleteKkt()
{
    const int id = currentID();
    if (id == 0)
        return;
    // The plan comes before the question: if deletion is refused, plan.text is the reason shown,
    // otherwise it is the text of the question.
    const services::DeletePlan plan = services::planRegisterDelete(m_db, id);
    if (!plan.canDelete()) {
        showErrorBox(this, plan.text);
        return;
    }
    if (!askYesNoNoPreselected(this, plan.text, plan.caption, plan.warning))
        return;
    if (Result<> deleted = m_db.DeleteKKT(id); !deleted) {
        showErrorBox(this, deleted.error());
        return;
    }
    ChangeFlag = true;
    loadList();
}
