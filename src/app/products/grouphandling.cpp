/*
 * Two dialogs that change or delete a group of products, and the functions that open them. The run
 * functions check through canRun that there is something to work on, give the window its ids with
 * setTarget and return whether it was accepted. In both windows accept does the work: it reads the
 * scope, lets the services refuse, turns the scope into a list of ids and applies the operation.
 * QDialog::accept comes last, so a refusal or an error leaves the window open for another try.
 */
#include "products/grouphandling.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "services/settings/dbsettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using services::GroupEditorKind;
using services::GroupScope;

namespace {

// These are page indexes of m_editors, so their order must match the order in which the
// GroupSetWindow constructor adds the pages.
enum EditorPage { NoPage, TextPage, NumberPage, ListPage };

// texts needs at least three entries, in the order of GroupScope's integer values: checkedScope
// turns a radio's position back into a scope. The radios go into the caller's array, which is how
// the windows get their ScopeRadios.
QGroupBox* scopeBox(const QString& title, const QStringList& texts, QRadioButton* (&radios)[3], QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(texts[i], box);
        layout->addWidget(radios[i]);
    }
    // Starting with one checked means the group has an answer from the beginning; radios in one
    // box exclude each other, and a click cannot uncheck the last one.
    radios[0]->setChecked(true);
    return box;
}

GroupScope checkedScope(QRadioButton* const (&radios)[3])
{
    for (int i = 0; i < 3; ++i) {
        if (radios[i]->isChecked())
            return services::groupScopeFromInt(i);
    }
    return GroupScope::All;
}

QHBoxLayout* runButtons(QDialog* dialog, QPushButton*& run, QPushButton*& cancel)
{
    run = new QPushButton(u"Выполнить"_s, dialog);
    cancel = new QPushButton(u"Отмена"_s, dialog);
    run->setDefault(true);
    // accept is virtual, so the click runs the window's own override, and the dialog closes only
    // if that one gets as far as QDialog::accept. The same connection serves both windows.
    QObject::connect(run, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(run);
    row->addWidget(cancel);
    return row;
}

// Only the numbers of selected and marked products go into the choice, not which products they
// are.
GroupScope preselected(const services::GroupIds& ids)
{
    return services::preselectedGroupScope(int(services::groupScopeIds(ids, GroupScope::Selected).size()),
                                           int(services::groupScopeIds(ids, GroupScope::Marked).size()));
}

}  // namespace

// The window keeps references to db and settings, so both must outlive it.
GroupSetWindow::GroupSetWindow(TDBHelper& db, const services::DbSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Групповая обработка товаров"_s);
    setAccessibleName(u"Групповая обработка товаров"_s);
    auto* heading = new QLabel(u"Установить параметр товара в значение"_s, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    ParameterCombo = new QComboBox(this);
    ParameterCombo->setMinimumContentsLength(32);
    // The width follows the 32 characters set above, not the longest title, so a long parameter
    // name does not widen the window.
    ParameterCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    TextEdit = new QLineEdit(this);
    NumberSpin = new QSpinBox(this);
    ValueCombo = new QComboBox(this);
    ValueCombo->setMaxVisibleItems(15);
    m_editors = new QStackedWidget(this);
    // Page 0 stays blank for the time when no parameter is chosen; the three editors follow in the
    // order of EditorPage.
    m_editors->addWidget(new QWidget(this));
    m_editors->addWidget(TextEdit);
    m_editors->addWidget(NumberSpin);
    m_editors->addWidget(ValueCombo);
    // One fixed height for all pages, so changing the parameter does not move the rows below.
    m_editors->setFixedHeight(ParameterCombo->sizeHint().height());

    auto* parameterLabel = new QLabel(u"Параметр"_s, this);
    parameterLabel->setBuddy(ParameterCombo);
    ParameterCombo->setAccessibleName(u"Параметр"_s);
    ValueLabel = new QLabel(u"Значение"_s, this);
    for (QWidget* w :
         {static_cast<QWidget*>(TextEdit), static_cast<QWidget*>(NumberSpin), static_cast<QWidget*>(ValueCombo)})
        w->setAccessibleName(u"Значение"_s);
    auto* form = new QFormLayout;
    form->addRow(parameterLabel, ParameterCombo);
    form->addRow(ValueLabel, m_editors);
    connect(ParameterCombo, &QComboBox::currentIndexChanged, this, &GroupSetWindow::parameterChosen);

    QGroupBox* scope = scopeBox(u"Установить"_s, services::groupSetScopeTexts(), ScopeRadios, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(scope);
    layout->addStretch(1);
    layout->addLayout(runButtons(this, RunButton, CancelButton));
    // Before setTarget there are no parameters: -1 hides the value label and shows the blank page.
    parameterChosen(-1);
}

void GroupSetWindow::setTarget(const services::GroupIds& ids, const QString& selectedField)
{
    m_ids = ids;
    m_parameters = services::groupParameters(ids.baseVer);
    // Clearing, adding the first item and setting the index would each call parameterChosen,
    // partly with a half-filled list. The signals are blocked until the end of the method, and the
    // call is made once by hand below.
    const QSignalBlocker block(ParameterCombo);
    ParameterCombo->clear();
    int current = -1;
    for (int i = 0; i < m_parameters.size(); ++i) {
        ParameterCombo->addItem(m_parameters[i].title, productColumnName(m_parameters[i].column));
        if (productColumnName(m_parameters[i].column) == selectedField)
            current = i;
    }
    ParameterCombo->setCurrentIndex(current);
    parameterChosen(current);
    SelectedMode = preselected(ids);
    // The scope's integer value serves as an index here, so it must stay within 0 to 2.
    ScopeRadios[int(SelectedMode)]->setChecked(true);
}

void GroupSetWindow::parameterChosen(int index)
{
    // -1 is what the combo box reports when nothing is chosen; the upper bound guards the access
    // to m_parameters below.
    const bool chosen = index >= 0 && index < m_parameters.size();
    ValueLabel->setVisible(chosen);
    if (!chosen) {
        m_editors->setCurrentIndex(NoPage);
        return;
    }
    const services::GroupParameter& p = m_parameters[index];
    switch (p.kind) {
        case GroupEditorKind::Text:
        case GroupEditorKind::Money:
            // The limit comes before the text, because setText cuts the text to the limit in
            // force. A maxLength of 0 or less means 32 characters.
            TextEdit->setMaxLength(p.maxLength > 0 ? p.maxLength : 32);
            TextEdit->setText(p.start.toString());
            m_editors->setCurrentIndex(TextPage);
            break;
        case GroupEditorKind::Number:
            // The range comes first, because setValue clamps: under the spin box's initial range
            // of 0 to 99 a start of 500 would turn into 99.
            NumberSpin->setRange(p.minimum, p.maximum);
            NumberSpin->setValue(p.start.toInt());
            m_editors->setCurrentIndex(NumberPage);
            break;
        case GroupEditorKind::List:
            ValueCombo->clear();
            for (const auto& [text, value] : p.entries)
                ValueCombo->addItem(text, value);
            // A start value missing from the entries gives -1: nothing is chosen, and editorValue
            // then returns an invalid QVariant.
            ValueCombo->setCurrentIndex(ValueCombo->findData(p.start));
            m_editors->setCurrentIndex(ListPage);
            break;
    }
}

// The type follows the visible page: a string, an int or the data of the list entry. Money shares
// the text page, so it leaves as typed and is not converted here.
QVariant GroupSetWindow::editorValue() const
{
    switch (m_editors->currentIndex()) {
        case TextPage:
            return TextEdit->text();
        case NumberPage:
            return NumberSpin->value();
        case ListPage:
            return ValueCombo->currentData();
        default:
            return {};
    }
}

void GroupSetWindow::accept()
{
    // The public Selected members are filled before any check, so they hold the last choice even
    // when a refusal keeps the window open.
    SelectedMode = checkedScope(ScopeRadios);
    const int index = ParameterCombo->currentIndex();
    SelectedField = index >= 0 ? ParameterCombo->itemData(index).toString() : QString();
    SelectedValue = editorValue();

    services::GroupFieldChange change;
    change.baseId = m_ids.baseId;
    change.baseVer = m_ids.baseVer;
    change.field = SelectedField;
    change.value = SelectedValue;
    change.uniqueBarCode = m_settings.prodBase.uniqueBarCode;
    change.today = m_today;
    // The tests run before anything is written: first the value, then the scope, then the question
    // to the user. At this point scope and ids of change are not filled in yet, so this check can
    // only judge the base, the field and the value.
    if (const Result<QVariant> typed = services::checkGroupFieldChange(change); !typed) {
        showErrorBox(this, typed.error());
        return;
    }
    if (const QString refusal = services::groupScopeRefusal(m_ids, SelectedMode); !refusal.isEmpty()) {
        showErrorBox(this, refusal);
        return;
    }
    if (SelectedMode == GroupScope::All && !askYesNo(this, services::groupAllQuestion()))
        return;
    // Every scope goes by the identities it holds: one transaction, nothing outside them.
    change.scope = GroupScope::Selected;
    // The chosen scope only decides which ids are listed; SelectedMode itself keeps what the user
    // picked.
    change.ids = services::groupScopeIds(m_ids, SelectedMode);
    const Result<int> changed = services::applyGroupFieldChange(m_db, change);
    // Set before the test for failure, so a failed run puts the count back to 0 instead of leaving
    // that of an earlier try.
    m_changed = changed.value_or(0);
    if (!changed) {
        showErrorBox(this, changed.error());
        return;
    }
    QDialog::accept();
}

GroupDeleteWindow::GroupDeleteWindow(TDBHelper& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(u"Групповая обработка - удаление товаров"_s);
    setAccessibleName(u"Групповая обработка - удаление товаров"_s);
    QGroupBox* scope = scopeBox(u"Удалить"_s, services::groupDeleteScopeTexts(), ScopeRadios, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scope);
    layout->addStretch(1);
    layout->addLayout(runButtons(this, RunButton, CancelButton));
    setMinimumWidth(360);
}

// Has to be called before the window is run: accept takes both the base and the ids from m_ids.
void GroupDeleteWindow::setTarget(const services::GroupIds& ids)
{
    m_ids = ids;
    SelectedMode = preselected(ids);
    ScopeRadios[int(SelectedMode)]->setChecked(true);
}

void GroupDeleteWindow::accept()
{
    SelectedMode = checkedScope(ScopeRadios);
    if (const QString refusal = services::groupScopeRefusal(m_ids, SelectedMode); !refusal.isEmpty()) {
        showErrorBox(this, refusal);
        return;
    }
    // As in GroupSetWindow, the operation gets the scope Selected with an explicit list of ids,
    // whatever the radio says. A failure sets the count to 0 and leaves the window open.
    const Result<int> deleted = services::applyGroupDelete(m_db, m_ids.baseId, GroupScope::Selected,
                                                           services::groupScopeIds(m_ids, SelectedMode));
    m_deleted = deleted.value_or(0);
    if (!deleted) {
        showErrorBox(this, deleted.error());
        return;
    }
    QDialog::accept();
}

namespace {

// A base and a non-empty table, else the message of the first that is missing.
bool canRun(QWidget* parent, const services::GroupIds& ids)
{
    const QString refusal = services::groupScopeRefusal(ids, GroupScope::All);
    if (refusal.isEmpty())
        return true;
    // Only a missing base, with an id of 0 or less, counts as an error box; a base without
    // products gets a message under an information title.
    if (ids.baseId <= 0)
        showErrorBox(parent, refusal);
    else
        ShowAppMessage(parent, refusal, u"Информация"_s, services::MbOk | services::MbIconError);
    return false;
}

}  // namespace

bool runGroupSetParameter(QWidget* parent, TDBHelper& db, const services::DbSettings& settings,
                          const services::GroupIds& ids, const QString& currentField)
{
    if (!canRun(parent, ids))
        return false;
    // The window lives on the stack and exec blocks until it closes, so its counts and choices are
    // gone on return and the caller learns only whether it was accepted.
    GroupSetWindow window(db, settings, parent);
    window.setTarget(ids, currentField);
    return window.exec() == QDialog::Accepted;
}

bool runGroupDelete(QWidget* parent, TDBHelper& db, const services::GroupIds& ids)
{
    if (!canRun(parent, ids))
        return false;
    GroupDeleteWindow window(db, parent);
    window.setTarget(ids);
    return window.exec() == QDialog::Accepted;
}
