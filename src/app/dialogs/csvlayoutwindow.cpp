/*
 * Edits an ordered list of CSV field keys in a one-column table. The model holds the keys and
 * shows their names, the delegate offers a drop-down for a cell, and the window adds, deletes or
 * resets rows. A cell may still be open for editing when a button is pressed or the window closes,
 * so the window's operations first call postEdit() to move that value into the model. The caller
 * uses setFields() before showing and fields() afterwards.
 */
#include "dialogs/csvlayoutwindow.h"

#include "db/csv/csvformat.h"
#include "dialogs/appmessagebox.h"
#include "services/settings/localsettings.h"
#include "services/settings/settingsrules.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The keys of the layout, one row each; the cell shows the field's name and edits its key.
class CsvLayoutModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Row i is column i of the file. Changes must go through the methods below, because they
    // notify the view.
    QStringList keys;

    // A valid parent has no rows: the table is flat.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(keys.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }

    // The display role gives the readable name and the edit role the raw key, which the delegate
    // looks up in its drop-down.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= keys.size())
            return {};
        const QString& key = keys.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return csv::fieldDisplayName(key);
        if (role == Qt::EditRole)
            return key;
        return {};
    }

    // The key is stored without checking it against other rows, so one key may stand in several
    // rows.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || index.row() >= keys.size())
            return false;
        keys[index.row()] = value.toString();
        Q_EMIT dataChanged(index, index);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
            return u"Список полей"_s;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // The new row's number is the old size: with 3 keys the new one becomes row 3. The begin call
    // must come before the list changes.
    void append(const QString& key)
    {
        const int row = int(keys.size());
        beginInsertRows({}, row, row);
        keys.append(key);
        endInsertRows();
    }

    // The row must exist; deleteRow() checks that first.
    void remove(int row)
    {
        beginRemoveRows({}, row, row);
        keys.removeAt(row);
        endRemoveRows();
    }

    // A reset drops the view's current index, so setFields() selects a row again afterwards.
    void reset(const QStringList& newKeys)
    {
        beginResetModel();
        keys = newKeys;
        endResetModel();
    }
};

namespace {

// A drop-down of the field names; the chosen name's key goes into the model at once.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(const QStringList& choices, QObject* parent) : QStyledItemDelegate(parent), m_choices(choices) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setAccessibleName(u"Поле"_s);
        // The list opens at full length, without scrolling.
        box->setMaxVisibleItems(int(m_choices.size()));
        for (const QString& key : m_choices)
            box->addItem(csv::fieldDisplayName(key), key);
        // activated fires on the user's choice, not on setCurrentIndex(), so loading the editor
        // does not write back. The cast is needed because createEditor() is const while the signal
        // is not.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<FieldDelegate*>(this);
            Q_EMIT self->commitData(box);
        });
        return box;
    }

    // A key that is not among the choices gives index -1, and the box shows nothing selected.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* box = static_cast<QComboBox*>(editor);
        // With nothing selected the model keeps its key, so opening and leaving a cell with an
        // unlisted key does not erase it.
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    QStringList m_choices;
};

}  // namespace

// The table can hand a cell still being edited to the model.
class LayoutTable : public QTableView {
public:
    using QTableView::QTableView;

    // A subclass is needed because state(), commitData() and closeEditor() are protected. NoHint
    // closes the editor without moving on to another cell.
    void postEdit()
    {
        if (state() != EditingState)
            return;
        // For a cell being edited, indexWidget() returns its open editor.
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

// local may be null; the window then opens at the design size of 420 by 440 and stores nothing on
// closing.
CsvLayoutWindow::CsvLayoutWindow(Kind kind, services::LocalSettings* local, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_local(local)
{
    setWindowTitle(kind == Kind::Import ? u"Формат файла CSV импорта"_s : u"Формат файла CSV экспорта"_s);
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);
    setMinimumSize(380, 300);
    const services::WindowBounds design{0, 0, 420, 440, 0};
    const services::WindowBounds b = m_local ? m_local->windowBounds(boundsSection(), design) : design;
    // A stored size below the minimum is raised: a width of 200 becomes 380.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));

    m_model = new CsvLayoutModel(this);
    m_table = new LayoutTable(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(u"Список полей"_s);
    // choices() depends on m_kind, which the initializer list has already set.
    m_table->setItemDelegate(new FieldDelegate(choices(), m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table for the buttons instead of walking through the cells.
    m_table->setTabKeyNavigation(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    // The extra 10 pixels leave room for the drop-down: a font height of 16 gives rows of 26.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 10);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    AddButton = new QPushButton(u"Добавить"_s, this);
    DeleteButton = new QPushButton(u"Удалить"_s, this);
    DefaultButton = new QPushButton(u"По умолчанию"_s, this);
    CloseButton = new QPushButton(u"Закрыть"_s, this);
    for (QPushButton* b : {AddButton, DeleteButton, DefaultButton, CloseButton}) {
        // Without this, Enter in the dialog could press one of the buttons, such as the one that
        // adds a row.
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    connect(AddButton, &QPushButton::clicked, this, &CsvLayoutWindow::addRow);
    connect(DeleteButton, &QPushButton::clicked, this, &CsvLayoutWindow::deleteRow);
    connect(DefaultButton, &QPushButton::clicked, this, &CsvLayoutWindow::setDefaultLayout);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton);
    buttons->addWidget(DeleteButton);
    buttons->addWidget(DefaultButton);
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
}

const QStringList& CsvLayoutWindow::choices() const
{
    return m_kind == Kind::Import ? csv::importFieldChoices() : csv::exportFieldChoices();
}

QTableView* CsvLayoutWindow::table() const
{
    return m_table;
}

// An empty list leaves no current row; deleteRow() then does nothing.
void CsvLayoutWindow::setFields(const QStringList& keys)
{
    m_model->reset(keys);
    if (!keys.isEmpty())
        m_table->setCurrentIndex(m_model->index(0, 0));
}

QStringList CsvLayoutWindow::fields() const
{
    // The method is const, yet it closes an open editor, so the result includes the value being
    // edited.
    m_table->postEdit();
    return m_model->keys;
}

void CsvLayoutWindow::addRow()
{
    // The open value goes to its own row before the current index moves to the new one.
    m_table->postEdit();
    const int row = m_model->rowCount();
    m_model->append(services::addedLayoutKey());
    m_table->setCurrentIndex(m_model->index(row, 0));
    m_table->setFocus();
}

void CsvLayoutWindow::deleteRow()
{
    // The editor is closed before its row can disappear.
    m_table->postEdit();
    const int row = m_table->currentIndex().row();
    // Without a current cell the row is -1.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The selection stays at the same number or falls back to the new last row: of 5 rows,
    // deleting row 1 selects row 1 again, deleting row 4 selects row 3.
    m_model->remove(row);
    if (m_model->rowCount() > 0)
        m_table->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), 0));
}

// The open edit is committed before the question, so it survives a Cancel. The default list is the
// same for import and export.
void CsvLayoutWindow::setDefaultLayout()
{
    m_table->postEdit();
    if (!askOkCancel(this, services::defaultLayoutQuestion(), u"Подтверждение"_s))
        return;
    setFields(csv::defaultFieldList());
    m_table->setFocus();
}

QString CsvLayoutWindow::boundsSection() const
{
    return m_kind == Kind::Import ? services::LocalSettings::CsvImpFieldsSetupForm
                                  : services::LocalSettings::CsvExpFieldsSetupForm;
}

// accept() and reject() both end here, so the open edit and the window size are kept however the
// window is closed. The position is passed as zeros.
void CsvLayoutWindow::done(int result)
{
    m_table->postEdit();
    if (m_local)
        m_local->setWindowBounds(boundsSection(), {0, 0, width(), height(), 0}, services::WindowSize);
    QDialog::done(result);
}
