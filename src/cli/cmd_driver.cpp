// vestrola-cli driver info | ping: the driver service as the program sees it.

#include "cli/cli.h"
#include "kkt/drivermessages.h"
#include "kkt/offlineprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

constexpr int kDefaultDriverPort = 50009;

struct DriverEndpoint {
    QString host;
    int port = kDefaultDriverPort;
};

// The driver address of the database settings (section "DriverKKT", keys "IP" and "Port"). Until the settings
// store is reachable from the command line this is the program's default, 127.0.0.1:50009.
DriverEndpoint driverEndpointFromSettings(const Invocation& inv)
{
    Q_UNUSED(inv);
    return {u"127.0.0.1"_s, kDefaultDriverPort};
}

// "HOST:PORT", "HOST" (default port) or "[IPv6]:PORT".
std::optional<DriverEndpoint> parseEndpoint(const QString& text)
{
    DriverEndpoint e;
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        port = rest.mid(1);
        host = host.mid(1, close - 1);
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    }
    if (host.isEmpty())
        return std::nullopt;
    e.host = host;
    if (!port.isEmpty()) {
        bool ok = false;
        e.port = port.toInt(&ok);
        if (!ok || e.port < 1 || e.port > 65535)
            return std::nullopt;
    }
    return e;
}

// Messages of the program carry CR LF line breaks; the console wants plain ones.
QString consoleText(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

// Connects and asks for the driver information. Returns the exit code on failure, nullopt when the driver answered.
std::optional<int> queryDriver(Invocation& inv, TPQQuarionOfflineProtocol& client, DriverEndpoint& endpoint)
{
    const QString given = inv.driverAddress();
    if (given.isEmpty()) {
        endpoint = driverEndpointFromSettings(inv);
    } else {
        const auto parsed = parseEndpoint(given);
        if (!parsed)
            return inv.usageError(u"Неверный адрес драйвера ККТ: "_s + given + u" (ожидается HOST:PORT)"_s);
        endpoint = *parsed;
    }
    // The register workflows' time-outs.
    if (!client.Connect(endpoint.host, endpoint.port, 5000, 7000, 7000))
        return inv.fail(consoleText(kkt::connectFailureText(client, endpoint.host, endpoint.port)));
    if (!client.GetDriverInfo()) {
        const QString message = kkt::driverInfoFailureText(client, endpoint.host, endpoint.port);
        client.Disconnect();
        return inv.fail(consoleText(message));
    }
    client.Disconnect();
    return std::nullopt;
}

int runInfo(Invocation& inv)
{
    if (const auto code = inv.parse(u"Показывает сведения о драйвере ККТ."_s))
        return *code;
    if (!inv.arguments().isEmpty())
        return inv.usageError(u"Лишние аргументы: "_s + inv.arguments().join(u' '));
    TPQQuarionOfflineProtocol client;
    DriverEndpoint endpoint;
    if (const auto code = queryDriver(inv, client, endpoint))
        return *code;
    const TDriverInfo& info = client.DriverInfo();
    const QString problem = kkt::driverInfoRejectionText(info);
    if (inv.json()) {
        const QJsonObject json{
            {u"address"_s, endpoint.host},
            {u"port"_s, endpoint.port},
            {u"driverVer"_s, info.DriverVer},
            {u"protocolVer"_s, info.ProtocolVer},
            {u"protocolVerMajor"_s, info.ProtocolVerMajor},
            {u"driverBaseVer"_s, info.DriverBaseVer},
            {u"locale"_s, info.Locale},
            {u"usable"_s, problem.isEmpty()},
            {u"problem"_s, consoleText(problem)},
        };
        inv.out() << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    } else {
        inv.out() << u"Драйвер ККТ: "_s << endpoint.host << u':' << endpoint.port << u'\n' << u"Версия драйвера: "_s
                  << info.DriverVer << u'\n' << u"Версия протокола: "_s << info.ProtocolVer << u'\n'
                  << u"Версия базы товаров драйвера: "_s << info.DriverBaseVer << u'\n' << u"Язык драйвера: "_s
                  << info.Locale << u'\n';
        if (!problem.isEmpty())
            inv.out() << u"Внимание: "_s << consoleText(problem) << u'\n';
    }
    inv.out().flush();
    return ExitOk;
}

int runPing(Invocation& inv)
{
    if (const auto code = inv.parse(u"Проверяет связь с драйвером ККТ: код 0 — драйвер отвечает и пригоден."_s))
        return *code;
    if (!inv.arguments().isEmpty())
        return inv.usageError(u"Лишние аргументы: "_s + inv.arguments().join(u' '));
    TPQQuarionOfflineProtocol client;
    DriverEndpoint endpoint;
    if (const auto code = queryDriver(inv, client, endpoint))
        return *code;
    const QString problem = kkt::driverInfoRejectionText(client.DriverInfo());
    if (!problem.isEmpty())
        return inv.fail(consoleText(problem));
    inv.out() << u"Драйвер ККТ по адресу "_s << endpoint.host << u':' << endpoint.port << u" отвечает, версия "_s
              << client.DriverInfo().DriverVer << u'.' << Qt::endl;
    return ExitOk;
}

}  // namespace

void addDriverCommands(QList<Command>& commands)
{
    commands.append({{u"driver"_s, u"info"_s}, u"сведения о драйвере ККТ (--driver HOST:PORT)"_s, runInfo});
    commands.append({{u"driver"_s, u"ping"_s}, u"проверка связи с драйвером ККТ"_s, runPing});
}

}  // namespace cli
