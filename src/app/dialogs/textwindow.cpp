/*
 * Lets the user edit a list of strings as plain text, one per line. The caller fills it with
 * setLines, runs the dialog and reads lines() back if it was accepted; cancelling does not restore
 * the earlier text.
 */
#include "dialogs/textwindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TextWindow::TextWindow(QWidget* parent, const QString& caption) : QDialog(parent)
{
    setWindowTitle(caption);
    setAccessibleName(caption);
    setMinimumSize(450, 300);
    m_edit = new QPlainTextEdit(this);
    m_edit->setAccessibleName(caption);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    ok->setAccessibleName(u"OK"_s);
    cancel->setAccessibleName(u"Отмена"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
}

void TextWindow::setLines(const QStringList& lines)
{
    m_edit->setPlainText(lines.join(u'\n'));
}

QStringList TextWindow::lines() const
{
    QStringList result = m_edit->toPlainText().split(u'\n');
    // Drops empty lines at the end only: "a", "", "b", "" gives "a", "", "b", and an empty text
    // gives an empty list.
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

void TextWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing can start at once, at each opening.
    m_edit->setFocus();
}
