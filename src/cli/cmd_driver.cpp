// vestrola-cli driver info | ping: the driver service as the program sees it.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"
#include "db/store/tdbhelper.h"
#include "kkt/protocol/drivermessages.h"
#include "kkt/protocol/offlineprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Connects and asks for the driver information. Returns the exit code on failure, nullopt when the driver answered.
std::optional<int> queryDriver(Invocation& inv, TPQQuarionOfflineProtocol& client,
                               services::DriverKktSettings& endpoint)
{
    // An address on the command line takes precedence, and then no database is opened at all.
    // `endpoint` is filled in either case, because the callers print it.
    const QString given = inv.driverAddress();
    if (given.isEmpty()) {
        // The address of the database settings ("DriverKKT"), as the program uses it.
        int exitCode = ExitOk;
        // Needed only while the settings are read: it closes at the end of this branch, before the
        // driver is contacted.
        const std::unique_ptr<TDBHelper> db = openDatabase(inv, exitCode);
        if (!db)
            return exitCode;
        const auto settings = driverSettings(inv, *db, exitCode);
        if (!settings)
            return exitCode;
        endpoint = *settings;
    } else {
        const auto parsed = parseDriverAddress(given);
        // A malformed address is a usage error, unlike a driver that does not answer, which ends
        // through inv.fail.
        if (!parsed)
            return inv.usageError(u"Неверный адрес драйвера ККТ: "_s + given + u" (ожидается HOST:PORT)"_s);
        endpoint = *parsed;
    }
    // The register workflows' time-outs.
    if (Result<> joined = client.Connect(endpoint.ip, endpoint.port, 5000, 7000, 7000); !joined)
        return inv.fail(forTerminal(kkt::connectFailureText(joined.error(), endpoint.ip, endpoint.port)));
    // From here on the connection is open, so both ways out call Disconnect. The answer itself
    // stays in the client, where the callers read it with DriverInfo() after the disconnection.
    if (Result<> info = client.GetDriverInfo(); !info) {
        const QString message = kkt::driverInfoFailureText(info.error(), endpoint.ip, endpoint.port);
        client.Disconnect();
        return inv.fail(forTerminal(message));
    }
    client.Disconnect();
    return std::nullopt;
}

// Reports what the driver says even when the program would reject it: the reason is printed and
// the exit code stays ExitOk. Use driver ping when the code has to tell whether the driver is
// usable.
int runInfo(Invocation& inv)
{
    // `pre` lives only inside this if statement, since the command needs nothing from it but the
    // check that no arguments were given.
    if (Preamble pre(inv); !pre.parseNoArguments(u"Показывает сведения о драйвере ККТ."_s))
        return pre.exitCode();
    TPQQuarionOfflineProtocol client;
    services::DriverKktSettings endpoint;
    if (const auto code = queryDriver(inv, client, endpoint))
        return *code;
    // A reference into `client`, so it is valid only as long as the client exists.
    const TDriverInfo& info = client.DriverInfo();
    // An empty text means that the driver is accepted. The JSON derives "usable" from it, so
    // "usable" is true exactly when this text is empty.
    const QString problem = kkt::driverInfoRejectionText(info);
    if (inv.json()) {
        const QJsonObject json{
            {u"address"_s, endpoint.ip},
            {u"port"_s, endpoint.port},
            {u"driverVer"_s, info.DriverVer},
            {u"protocolVer"_s, info.ProtocolVer},
            {u"protocolVerMajor"_s, info.ProtocolVerMajor},
            {u"driverBaseVer"_s, info.DriverBaseVer},
            {u"locale"_s, info.Locale},
            {u"usable"_s, problem.isEmpty()},
            {u"problem"_s, forTerminal(problem)},
        };
        inv.out() << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    } else {
        inv.out() << u"Драйвер ККТ: "_s << endpoint.ip << u':' << endpoint.port << u'\n' << u"Версия драйвера: "_s
                  << info.DriverVer << u'\n' << u"Версия протокола: "_s << info.ProtocolVer << u'\n'
                  << u"Версия базы товаров драйвера: "_s << info.DriverBaseVer << u'\n' << u"Язык драйвера: "_s
                  << info.Locale << u'\n';
        // The plain output mentions a problem only when there is one, whereas the JSON has the
        // "problem" key in both cases.
        if (!problem.isEmpty())
            inv.out() << u"Внимание: "_s << forTerminal(problem) << u'\n';
    }
    inv.out().flush();
    return ExitOk;
}

// Shares the connection steps with runInfo but treats a rejected driver as a failure. So 0 needs
// both an answer and an empty rejection text.
int runPing(Invocation& inv)
{
    if (Preamble pre(inv);
        !pre.parseNoArguments(u"Проверяет связь с драйвером ККТ: код 0 — драйвер отвечает и пригоден."_s))
        return pre.exitCode();
    TPQQuarionOfflineProtocol client;
    services::DriverKktSettings endpoint;
    if (const auto code = queryDriver(inv, client, endpoint))
        return *code;
    const QString problem = kkt::driverInfoRejectionText(client.DriverInfo());
    if (!problem.isEmpty())
        return inv.fail(forTerminal(problem));
    inv.out() << u"Драйвер ККТ по адресу "_s << endpoint.ip << u':' << endpoint.port << u" отвечает, версия "_s
              << client.DriverInfo().DriverVer << u'.' << Qt::endl;
    return ExitOk;
}

}  // namespace

// Both handlers take just an Invocation and are registered directly, without lambdas.
void addDriverCommands(QList<Command>& commands)
{
    commands.append({{u"driver"_s, u"info"_s}, u"сведения о драйвере ККТ (--driver HOST:PORT)"_s, runInfo});
    commands.append({{u"driver"_s, u"ping"_s}, u"проверка связи с драйвером ККТ"_s, runPing});
}

}  // namespace cli
