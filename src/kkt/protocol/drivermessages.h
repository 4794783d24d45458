#pragma once

#include <QString>

class TPQQuarionOfflineProtocol;
struct TDriverInfo;

// The program's messages about the driver service, shared by the register workflows and the command line.
namespace kkt {

// Oldest driver version the program works with.
inline constexpr char16_t MinDriverVersion[] = u"1.12.0.699";

// "Драйвер ККТ по адресу HOST:PORT не отвечает. ..." with the check hint.
QString driverNotAnsweringText(const QString& ip, int port);

// Message for a failed Connect (`message`: the client's failure): the not-answering text for a refused or
// timed-out connection, otherwise the client's own message.
QString connectFailureText(const QString& message, const QString& ip, int port);

// Message for a failed GetDriverInfo (`message`: the client's failure).
QString driverInfoFailureText(const QString& message, const QString& ip, int port);

// Why the driver that answered cannot be used (another locale, a version below MinDriverVersion); empty when it
// can.
QString driverInfoRejectionText(const TDriverInfo& info);

}  // namespace kkt
