/*
 * Asks which product field to search and for what text, and leaves the answer in the widgets for
 * the caller. The constructor builds the form, accept() closes it with success only when there is
 * text, and field() and text() read the widgets directly, so they need the dialog object to be
 * still alive. The history outlives each dialog: accept() passes the new text to it, and the next
 * dialog fills its drop-down from it.
 */
#include "journal/salessearchwindow.h"

#include "services/journal/salesjournalview.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QStringList& searchHistory()
{
    static QStringList history;  // lasts while the program runs
    return history;
}

}  // namespace

SalesSearchWindow::SalesSearchWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Поиск в журнале продаж"_s);
    FieldCombo = new QComboBox(this);
    FieldCombo->addItems({u"Код товара"_s, u"Наименование товара"_s});
    FieldCombo->setCurrentIndex(0);
    FindCombo = new QComboBox(this);
    FindCombo->setEditable(true);
    // Typed text does not enter this drop-down by itself; the choices come from the history alone.
    FindCombo->setInsertPolicy(QComboBox::NoInsert);
    FindCombo->addItems(searchHistory());
    // Filling an empty combo box selects its first item, so the selection is dropped to open with
    // a blank text.
    FindCombo->setCurrentIndex(-1);
    FindCombo->setMinimumWidth(260);
    auto* fieldLabel = new QLabel(u"Искать чеки, содержащие"_s, this);
    fieldLabel->setBuddy(FieldCombo);
    auto* textLabel = new QLabel(u"Искомое значение"_s, this);
    textLabel->setBuddy(FindCombo);
    auto* find = new QPushButton(u"Найти"_s, this);
    find->setDefault(true);
    auto* cancel = new QPushButton(u"Отмена"_s, this);
    connect(find, &QPushButton::clicked, this, &SalesSearchWindow::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* grid = new QGridLayout;
    grid->addWidget(fieldLabel, 0, 0);
    grid->addWidget(FieldCombo, 0, 1);
    grid->addWidget(textLabel, 1, 0);
    grid->addWidget(FindCombo, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// 0 is the product code and 1 the name, after the order of the items added in the constructor.
int SalesSearchWindow::field() const
{
    return FieldCombo->currentIndex();
}

QString SalesSearchWindow::text() const
{
    return FindCombo->currentText();
}

void SalesSearchWindow::accept()
{
    if (text().isEmpty())
        return;
    services::addJournalSearchHistory(searchHistory(), text());
    QDialog::accept();
}

void SalesSearchWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FindCombo->setFocus();
}
