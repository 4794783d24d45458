/*
 * Two dialogs maintain the product bases. The card edits a copy of one base, checks it and hands
 * it back in ProdBase; the list fills ProdBase before running the card and does the saving itself.
 * Adding and changing share saveBase, and after each successful change the list is read again and
 * ChangeFlag is set. The list's model reads m_rows by row number, so both are replaced together in
 * loadList.
 */
#include "dialogs/prodbasewindows.h"

#include "dialogs/appmessagebox.h"
#include "dialogs/rowtablemodel.h"
#include "services/registers/directorydelete.h"
#include "services/registers/registersave.h"
#include "services/settings/localsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProdBaseCardWindow::ProdBaseCardWindow(TDBHelper& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(u"База товаров"_s);
    setAccessibleName(windowTitle());

    NameEdit = new QLineEdit(this);
    NameEdit->setMaxLength(80);
    NameEdit->setMinimumWidth(280);
    BaseVerCombo = new QComboBox(this);
    // Filled from the same BaseVersionList that showEvent searches, so an index found there is
    // valid in this box.
    BaseVerCombo->addItems(BaseVersionList());
    auto* nameLabel = new QLabel(u"Наименование"_s, this);
    nameLabel->setBuddy(NameEdit);
    NameEdit->setAccessibleName(nameLabel->text());
    auto* verLabel = new QLabel(u"Версия базы"_s, this);
    verLabel->setBuddy(BaseVerCombo);
    BaseVerCombo->setAccessibleName(verLabel->text());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProdBaseCardWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProdBaseCardWindow::reject);

    auto* form = new QFormLayout;
    form->addRow(nameLabel, NameEdit);
    form->addRow(verLabel, BaseVerCombo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog always takes the size its layout asks for and can't be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The controls are filled on showing, not in the constructor, so the caller must set ProdBase
// between construction and exec. A spontaneous show is skipped, as it would overwrite what the
// user has typed.
void ProdBaseCardWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    NameEdit->setText(ProdBase.Name);
    // A version that is not in the list gives index -1, which leaves the box without a selection;
    // accept then passes an empty version to the check.
    BaseVerCombo->setCurrentIndex(BaseVersionList().indexOf(ProdBase.BaseVer));
    bool used = false;
    // A new base has ID 0 and can't be in use yet, so no query is made and its version can be
    // chosen freely.
    if (ProdBase.ID != 0) {
        const Result<bool> inUse = m_db.ProdBaseIsUsed(ProdBase.ID);
        if (!inUse)
            showErrorBox(this, inUse.error());
        used = inUse.value_or(true);  // not known: the version stays as it is
    }
    BaseVerCombo->setEnabled(!used);
    NameEdit->setFocus();
    NameEdit->selectAll();
}

void ProdBaseCardWindow::accept()
{
    // The input goes into a copy, and ProdBase changes only once the check has passed. After a
    // failed check the card stays open, with the focus on the field to correct.
    TProdBase base = ProdBase;
    base.Name = NameEdit->text().trimmed();
    base.BaseVer = BaseVerCombo->currentIndex() < 0 ? QString() : BaseVerCombo->currentText();
    const services::SaveResult r = services::checkProdBase(base);
    if (!r.ok()) {
        showErrorBox(this, r.message);
        if (r.field == services::CardField::KktBaseVer)
            BaseVerCombo->setFocus();
        else
            NameEdit->setFocus();
        return;
    }
    ProdBase = base;
    QDialog::accept();
}

ProdBaseListWindow::ProdBaseListWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Справочники - Базы товаров"_s);
    setAccessibleName(windowTitle());
    setMinimumSize(440, 350);
    setSizeGripEnabled(true);

    m_model = new RowTableModel(
        {u"Наименование"_s, u"Версия базы"_s},
        [this](int row, int column, int role) -> QVariant {
            // The row is valid because loadList sets the model's row count from m_rows.
            const TProdBaseUse& use = m_rows.at(row);
            switch (role) {
                case Qt::DisplayRole:
                    return column == 0 ? use.Base.Name : use.Base.BaseVer;
                case Qt::TextAlignmentRole:
                    return QVariant::fromValue((column == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                case Qt::ForegroundRole:
                    // The palette is asked at each paint, so the grey follows the current
                    // application colours. An empty value leaves used bases in the normal text
                    // colour.
                    if (!use.IsUsed())
                        return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
                    return {};
            }
            return {};
        },
        this);
    Table = newDirectoryTable(u"Базы товаров"_s, m_model, this);
    Table->setColumnWidth(0, 300);
    onRowOpened(Table, [this] { editBase(); });

    const DirectoryButtons buttons = layOutDirectory(this, Table);
    AddButton = buttons.add;
    EditButton = buttons.edit;
    DeleteButton = buttons.remove;
    connect(AddButton, &QPushButton::clicked, this, &ProdBaseListWindow::addBase);
    connect(EditButton, &QPushButton::clicked, this, &ProdBaseListWindow::editBase);
    connect(DeleteButton, &QPushButton::clicked, this, &ProdBaseListWindow::deleteBase);

    const services::WindowBounds b =
        m_settings.windowBounds(services::LocalSettings::ProdBaseListForm, {0, 0, 480, 380, 0});
    // The minimum wins over a smaller stored size: a height of 200 becomes 350.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));
}

// Each real opening reads the list anew and clears ChangeFlag, so the flag covers this session
// only. Shows sent by the window system are ignored for that reason.
void ProdBaseListWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    loadList();
    Table->setFocus();
    ChangeFlag = false;
}

// Every way of closing the dialog passes through here. Only the size is stored; the column widths
// are not.
void ProdBaseListWindow::done(int result)
{
    services::WindowBounds b;
    b.width = width();
    b.height = height();
    m_settings.setWindowBounds(services::LocalSettings::ProdBaseListForm, b, services::WindowSize);
    QDialog::done(result);
}

// The current index has row -1 when nothing is selected, and the result is then 0, which the edit
// and delete actions take as nothing to do.
int ProdBaseListWindow::currentID() const
{
    const int row = Table->currentIndex().row();
    return row >= 0 && row < int(m_rows.size()) ? m_rows.at(row).Base.ID : 0;
}

bool ProdBaseListWindow::loadList(int baseID)
{
    // Filled separately and moved into m_rows only after success, so an error keeps the old list
    // on screen.
    std::vector<TProdBaseUse> rows;
    if (Result<> read = m_db.GetProdBaseListWithUse(rows); !read) {
        showErrorBox(this, read.error());
        return false;
    }
    // Must be read before the model reset, which clears the current index. It serves as the
    // fallback position when baseID is 0, as after a deletion.
    const int previousRow = Table->currentIndex().row();
    m_rows = std::move(rows);
    m_model->reset(int(m_rows.size()));
    QList<int> ids;
    for (const TProdBaseUse& use : m_rows)
        ids.append(use.Base.ID);
    selectRow(Table, ids, baseID, previousRow);
    // With an empty list there is nothing to change or delete; adding stays possible.
    EditButton->setEnabled(!m_rows.empty());
    DeleteButton->setEnabled(!m_rows.empty());
    return true;
}

// Common path of adding and changing. The card only checks the values; the write to the database
// happens here after it has closed. Cancelling or a failed save returns before ChangeFlag is set
// and before the list is reloaded.
void ProdBaseListWindow::saveBase(TProdBase base)
{
    ProdBaseCardWindow card(m_db, this);
    card.ProdBase = base;
    if (card.exec() != QDialog::Accepted)
        return;
    base = card.ProdBase;
    const services::SaveResult r = services::saveProdBase(m_db, base);
    if (!r.ok()) {
        showErrorBox(this, r.message);
        return;
    }
    ChangeFlag = true;
    // The ID is taken after the save, to make the saved base the current row.
    loadList(base.ID);
}

void ProdBaseListWindow::addBase()
{
    saveBase(services::newProdBaseRecord());
}

void ProdBaseListWindow::editBase()
{
    const int id = currentID();
    if (id == 0)
        return;
    // Reads the base again so that the card shows its present values, not those from the last load
    // of the list.
    const Result<std::optional<TProdBase>> found = m_db.GetProdBase(id);
    if (!found) {
        showErrorBox(this, found.error());
        return;
    }
    const std::optional<TProdBase>& base = *found;
    if (!base) {  // deleted meanwhile
        loadList();
        return;
    }
    saveBase(*base);
}

void ProdBaseListWindow::deleteBase()
{
    const int id = currentID();
    if (id == 0)
        return;
    // The services decide first whether the base may go. A refusal shows its reason and ends here,
    // without a question; otherwise the same plan supplies the question, its caption and its
    // warning.
    const services::DeletePlan plan = services::planProdBaseDelete(m_db, id);
    if (!plan.canDelete()) {
        showErrorBox(this, plan.text);
        return;
    }
    if (!askYesNoNoPreselected(this, plan.text, plan.caption, plan.warning))
        return;
    if (Result<> deleted = m_db.DeleteProdBase(id); !deleted) {
        showErrorBox(this, deleted.error());
        return;
    }
    ChangeFlag = true;
    // Called without an ID, since the deleted base can't be selected again; the former row
    // position is used instead.
    loadList();
}
