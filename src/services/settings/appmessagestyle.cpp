/*
 * Turns an integer of style flags into the content of a message box. The low four bits choose the
 * buttons, and the next four choose the icon, the sound and the checkbox text, independently of
 * each other. For example 36 is 32 + 4: a question icon with Yes and No. appMessageButtonText then
 * supplies the caption for each button result.
 */
#include "services/settings/appmessagestyle.h"

using namespace Qt::StringLiterals;

namespace services {

AppMessageStyle appMessageStyle(int flags)
{
    AppMessageStyle style;
    // The masked value is compared as a whole, not bit by bit: 3 is a row of its own, not 1 and 2
    // combined. Unlisted values give a single OK, so the box has a button for any flags.
    switch (flags & 0x0F) {
        case MbOkCancel:
            style.buttons = {MrOk, MrCancel};
            break;
        case MbYesNoCancel:
            style.buttons = {MrYes, MrNo, MrCancel};
            break;
        case MbYesNo:
            style.buttons = {MrYes, MrNo};
            break;
        default:
            style.buttons = {MrOk};
            break;
    }
    // Set before the icon is examined, because the question and information cases replace it while
    // the others keep it.
    style.dontAskAgainText = u"Больше не предупреждать"_s;
    switch (flags & 0xF0) {
        case MbIconError:
            style.icon = AppMessageIcon::Error;
            style.soundEvent = u"SystemHand"_s;
            break;
        case MbIconQuestion:
            style.icon = AppMessageIcon::Question;
            style.soundEvent = u"SystemExclamation"_s;
            style.dontAskAgainText = u"Больше не спрашивать"_s;
            break;
        case MbIconWarning:
            style.icon = AppMessageIcon::Warning;
            style.soundEvent = u"SystemExclamation"_s;
            break;
        case MbIconInformation:
            style.icon = AppMessageIcon::Information;
            style.soundEvent = u"SystemExclamation"_s;
            style.dontAskAgainText = u"Больше не сообщать"_s;
            break;
        default:
            break;
    }
    return style;
}

QString appMessageButtonText(AppMessageResult button)
{
    switch (button) {
        case MrOk:
            return u"OK"_s;
        case MrCancel:
            return u"Отмена"_s;
        case MrYes:
            return u"Да"_s;
        case MrNo:
            return u"Нет"_s;
    }
    return {};
}

}  // namespace services
