#include "cli/kktsettings.h"

#include "db/tdbhelper.h"
#include "db/tdbinifile.h"

using namespace Qt::StringLiterals;

namespace cli {

std::optional<DriverSettings> parseDriverAddress(const QString& text)
{
    DriverSettings s;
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
    } else if (host.contains(u':')) {
        return std::nullopt;
    }
    if (host.isEmpty())
        return std::nullopt;
    s.host = host;
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port < 1 || s.port > 65535)
            return std::nullopt;
    }
    return s;
}

std::optional<DriverSettings> driverSettings(Invocation& inv, TDBHelper& db, int& exitCode)
{
    DriverSettings s;
    if (std::unique_ptr<TDBIniFile> ini = TDBIniFile::create(db.connection())) {
        s.host = ini->ReadString(u"DriverKKT"_s, u"IP"_s, s.host);
        s.port = ini->ReadInteger(u"DriverKKT"_s, u"Port"_s, s.port);
        s.logEnabled = ini->ReadBool(u"DriverKKT"_s, u"LogFileEnabled"_s, false);
    }
    const QString given = inv.driverAddress();
    if (given.isEmpty())
        return s;
    const auto parsed = parseDriverAddress(given);
    if (!parsed) {
        exitCode = inv.usageError(u"Неверный адрес драйвера ККТ: "_s + given + u" (ожидается HOST:PORT)"_s);
        return std::nullopt;
    }
    s.host = parsed->host;
    s.port = parsed->port;
    return s;
}

bool readSettingBool(TDBHelper& db, const QString& section, const QString& key, bool defaultValue)
{
    std::unique_ptr<TDBIniFile> ini = TDBIniFile::create(db.connection());
    return ini ? ini->ReadBool(section, key, defaultValue) : defaultValue;
}

}  // namespace cli
