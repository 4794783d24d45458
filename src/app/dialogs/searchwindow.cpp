/*
 * Asks for the search text and options, and remembers earlier texts as the items of its editable
 * combo box. Accepting adds a new text to that list before the dialog closes, so the history lives
 * as long as the window object and a caller has to reuse the same one to keep it. Typed and
 * scanned texts share the same edit line, which is selected on showing so that the next input
 * replaces it.
 */
#include "dialogs/searchwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SearchWindow::SearchWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Поиск"_s);
    setAccessibleName(u"Поиск"_s);

    FindCombo = new QComboBox(this);
    // Must come before the lineEdit() calls below: a combo box that is not editable has no line
    // edit and returns null.
    FindCombo->setEditable(true);
    // Stops the combo box from adding texts by itself on Enter; accept() alone decides what enters
    // the history.
    FindCombo->setInsertPolicy(QComboBox::NoInsert);
    FindCombo->setMinimumWidth(280);
    auto* label = new QLabel(u"Искать"_s, this);
    label->setBuddy(FindCombo);
    FindCombo->setAccessibleName(u"Искать"_s);
    FindCombo->lineEdit()->setAccessibleName(u"Искать"_s);

    auto* how = new QGroupBox(u"Совпадение"_s, this);
    // Both radio buttons share the group box as parent, which makes them exclude each other.
    IncludeRadio = new QRadioButton(u"Включение"_s, how);
    WordRadio = new QRadioButton(u"Слово целиком"_s, how);
    IncludeRadio->setChecked(true);
    auto* howLayout = new QVBoxLayout(how);
    howLayout->addWidget(IncludeRadio);
    howLayout->addWidget(WordRadio);

    CaseCheckBox = new QCheckBox(u"Учитывать регистр"_s, this);
    FromBeginingCB = new QCheckBox(u"Начиная с первой позиции"_s, this);
    FromBeginingCB->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* find = buttons->addButton(u"Найти"_s, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    find->setDefault(true);
    find->setAccessibleName(u"Найти"_s);
    cancel->setAccessibleName(u"Отмена"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &SearchWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SearchWindow::reject);

    auto* form = new QFormLayout;
    form->addRow(label, FindCombo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(how);
    layout->addWidget(CaseCheckBox);
    layout->addWidget(FromBeginingCB);
    layout->addWidget(buttons);
    // Ties the window to its size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString SearchWindow::text() const
{
    return FindCombo->currentText();
}

QStringList SearchWindow::history() const
{
    QStringList items;
    for (int i = 0; i < FindCombo->count(); ++i)
        items << FindCombo->itemText(i);
    return items;
}

void SearchWindow::setScannedText(const QString& code)
{
    FindCombo->setEditText(code);
    FindCombo->setFocus();
    FindCombo->lineEdit()->selectAll();
}

// An empty text still closes the window as accepted but is not remembered, so the caller has to
// handle it.
void SearchWindow::accept()
{
    const QString t = FindCombo->currentText();
    // Letter case counts: "Milk" and "milk" become two entries. A text already listed keeps its
    // place.
    if (!t.isEmpty() && FindCombo->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // New texts go on top, so the list runs from the latest added to the oldest.
        FindCombo->insertItem(0, t);
        FindCombo->setCurrentIndex(0);
    }
    QDialog::accept();
}

void SearchWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FindCombo->setFocus();
    FindCombo->lineEdit()->selectAll();
}
