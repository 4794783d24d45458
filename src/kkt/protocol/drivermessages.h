#pragma once

#include <QString>

class TPQQuarionOfflineProtocol;
struct TDriverInfo;

// The program's messages about the driver service, shared by the register workflows and the command line.
namespace kkt {

// Where the driver service listens unless the settings ("DriverKKT") name another address.
inline constexpr char16_t DefaultDriverIP[] = u"127.0.0.1";
inline constexpr int DefaultDriverPort = 50009;

// Oldest driver version the program works with.
inline constexpr char16_t MinDriverVersion[] = u"1.12.0.699";
// Oldest driver version that writes products with a 22 % VAT rate (to a register or a base file).
inline constexpr char16_t MinDriverVersionVat22[] = u"1.14.0.719";

// "Необходимо обновить ... до версии <MinDriverVersion> или выше".
QString driverTooOldText();
// Whether the driver that answered takes 22 % VAT rates, and the message when it does not.
bool driverAllowsVat22(const TDriverInfo& info);
QString driverTooOldForVat22Text();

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
