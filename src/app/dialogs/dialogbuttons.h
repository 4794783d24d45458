#pragma once

class QDialog;
class QDialogButtonBox;

// The row of OK (the default button) and "Отмена" (also Esc) of a dialog, connected to its accept() and reject().
QDialogButtonBox* newOkCancelButtons(QDialog* dialog);
