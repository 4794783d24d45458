#pragma once

#include <QList>
#include <QString>

namespace services {

// Results of the application's message box: the button's modal result (Esc gives Cancel).
enum AppMessageResult { MrOk = 1, MrCancel = 2, MrYes = 6, MrNo = 7 };

// Style bits of the application's message box (the system message-box style values).
enum AppMessageFlag {
    MbOk = 0,
    MbOkCancel = 1,
    MbYesNoCancel = 3,
    MbYesNo = 4,
    MbIconError = 16,
    MbIconQuestion = 32,
    MbIconWarning = 48,
    MbIconInformation = 64,
};

enum class AppMessageIcon { None, Error, Question, Warning, Information };

// What a Flags value shows: the button row (as results, in the order shown), the picture, the system sound event
// played with it ("" for none) and the text of the box against showing the message again.
struct AppMessageStyle {
    QList<AppMessageResult> buttons;
    AppMessageIcon icon = AppMessageIcon::None;
    QString soundEvent;
    QString dontAskAgainText;
};

AppMessageStyle appMessageStyle(int flags);

// Caption of a button of the box.
QString appMessageButtonText(AppMessageResult button);

}  // namespace services
