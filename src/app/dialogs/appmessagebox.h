#pragma once

#include "services/settings/appmessagestyle.h"

#include <QColor>
#include <QDialog>

class QCheckBox;
class QLabel;
class QMessageBox;

// The application's message box: a text with a picture, one row of buttons chosen by Flags and, when asked for, a
// box against showing the message again.
class AppMessageBox : public QDialog {
    Q_OBJECT
public:
    AppMessageBox(QWidget* host, const QString& text, const QString& caption, int flags, bool showDontAskAgain);

    void setMessageFont(const QColor& color, bool bold, int size, const QString& name);
    bool dontAskAgain() const;

    void reject() override;  // Esc and the window's close: Cancel

private:
    QLabel* m_text = nullptr;
    QCheckBox* m_dontAsk = nullptr;
};

// Shows the box modally and returns the button's result (OK 1, Cancel 2, Yes 6, No 7). `dontAskAgain` receives the
// box's state when it was shown (false otherwise). `host` none: the main window.
int ShowAppMessage(QWidget* host, const QString& text, const QString& caption, const QColor& fontColor, bool bold,
                   int fontSize, const QString& fontName, int flags, bool* dontAskAgain = nullptr,
                   bool showDontAskAgain = false);

// The common call: black, regular, "Tahoma" 9.
int ShowAppMessage(QWidget* host, const QString& text, const QString& caption, int flags, bool* dontAskAgain = nullptr,
                   bool showDontAskAgain = false);

// Plain boxes of the program (system look, Russian buttons): caption "Информация" unless told.
void showErrorBox(QWidget* parent, const QString& text, const QString& caption = {});
void showInfoBox(QWidget* parent, const QString& text, const QString& caption = {});
// The information box without waiting for it: shown over `parent`, which stays usable, and gone once closed
// (the box is returned).
QMessageBox* showNoticeBox(QWidget* parent, const QString& text, const QString& caption = {});
// Yes/No question; true for Yes. Caption "Подтверждение" unless told.
bool askYesNo(QWidget* parent, const QString& text, const QString& caption = {});
// Yes/No with "No" preselected, the warning or the question icon; true for Yes.
bool askYesNoNoPreselected(QWidget* parent, const QString& text, const QString& caption, bool warning);
// OK/Cancel question; true for OK.
bool askOkCancel(QWidget* parent, const QString& text, const QString& caption);

// The program's main window, the host of boxes shown without one.
void setMainWindowForMessages(QWidget* window);
QWidget* mainWindowForMessages();
