/*
 * Creates a dialog's OK and cancel buttons and connects them to its accept() and reject().
 */
#include "dialogs/dialogbuttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

// The dialog owns the box, but the caller still has to place it in a layout.
QDialogButtonBox* newOkCancelButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    // The labels are given explicitly, so they do not depend on Qt's translations.
    QPushButton* ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    ok->setAccessibleName(u"OK"_s);
    cancel->setAccessibleName(u"Отмена"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
