/*
 * Builds the modal chooser of print forms and wires its buttons. Choosing, by button or double
 * click, accepts the dialog, after which the caller reads selectedIndex; editing calls back
 * without closing.
 */
#include "print/reportlistwindow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReportListWindow::ReportListWindow(const QStringList& names, int selected, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Печатные формы"_s);
    setMinimumSize(450, 350);
    ListBox = new QListWidget(this);
    ListBox->setAccessibleName(u"Печатные формы"_s);
    ListBox->addItems(names);
    ListBox->setCurrentRow(selected);
    EditButton = new QPushButton(u"Изменить"_s, this);
    EditButton->setEnabled(!names.isEmpty());
    SelectButton = new QPushButton(u"Выбрать"_s, this);
    SelectButton->setDefault(true);
    CancelButton = new QPushButton(u"Отмена"_s, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(EditButton);
    buttons->addStretch();
    buttons->addWidget(SelectButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox);
    layout->addLayout(buttons);
    connect(EditButton, &QPushButton::clicked, this, [this] {
        // Nothing happens without a handler or a current row.
        if (editForm && ListBox->currentRow() >= 0)
            editForm(ListBox->currentRow());
    });
    connect(SelectButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    ListBox->setFocus();
}

int ReportListWindow::selectedIndex() const
{
    // Rows keep the order of the names passed in, so the row is an index into that list; it is -1
    // when no row is current, which callers have to check even after acceptance.
    return ListBox->currentRow();
}
