/*
 * Chooses the texts shown when the driver service cannot be reached, is too old or has the wrong
 * locale. Failures are recognised by the wording of the client's message, so a change of that
 * wording turns the specific advice into a general message.
 */
#include "kkt/protocol/drivermessages.h"

#include "kkt/protocol/offlineprotocol.h"
#include "util/commonhelper.h"

using namespace Qt::StringLiterals;

namespace kkt {

QString driverTooOldText()
{
    return u"Необходимо обновить \"Драйвер ККТ Кварион\" до версии "_s + QString::fromUtf16(MinDriverVersion) +
           u" или выше"_s;
}

bool driverAllowsVat22(const TDriverInfo& info)
{
    // Both versions go through VerToInt, since as plain text "1.9" would rank above "1.12".
    return TCommonHelper::VerToInt(info.DriverVer) >= TCommonHelper::VerToInt(MinDriverVersionVat22);
}

QString driverTooOldForVat22Text()
{
    return u"Для работы с НДС 22% необходимо обновить \"Драйвер\r\nККТ Кварион\" до версии "_s +
           QString::fromUtf16(MinDriverVersionVat22) + u" или выше"_s;
}

QString driverNotAnsweringText(const QString& ip, int port)
{
    return u"Драйвер ККТ по адресу "_s + ip + u':' + QString::number(port) + u" не отвечает. "_s + u"\r\n"_s +
           u"\r\n"_s + u"Проверьте, что на указанном ПК установлен \"Драйвер ККТ Кварион\"."_s;
}

QString connectFailureText(const QString& message, const QString& ip, int port)
{
    // A part of the message is enough here, while driverInfoFailureText compares the whole text.
    if (message.contains(u"Connection refused") || message.contains(u"Connect timed out"))
        return driverNotAnsweringText(ip, port);
    return message;
}

QString driverInfoFailureText(const QString& message, const QString& ip, int port)
{
    // A driver that does not know the command could not tell its version, so this text names none.
    if (message == u"Неизвестная команда")
        return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
    if (message == u"Read Timeout")
        return driverNotAnsweringText(ip, port);
    return u"Ошибка соединения с драйвером ККТ\r\n\r\n"_s + message;
}

QString driverInfoRejectionText(const TDriverInfo& info)
{
    // The locale is judged first: a driver of another locale is rejected whatever its version.
    if (info.Locale != u"ru")
        return u"Необходима установка Российской версии драйвера ККТ"_s;
    if (TCommonHelper::VerToInt(info.DriverVer) < TCommonHelper::VerToInt(MinDriverVersion))
        return driverTooOldText();
    return {};
}

}  // namespace kkt
