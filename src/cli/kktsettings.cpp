/*
 * Reads the program settings from the database and lets a driver address given on the command line
 * take precedence over the stored one. The override changes just the loaded copy; nothing is
 * written back. Functions that can fail for the user return an empty optional and leave the code
 * to return in exitCode.
 */
#include "cli/kktsettings.h"

#include "db/store/tdbhelper.h"

using namespace Qt::StringLiterals;

namespace cli {

// Accepts HOST, HOST:PORT, [ADDRESS] and [ADDRESS]:PORT. For [::1]:80 the bracket closes at index
// 4, giving host ::1 and port 80.
std::optional<services::DriverKktSettings> parseDriverAddress(const QString& text)
{
    services::DriverKktSettings s;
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
        // Several colons without brackets are refused, as the port could not be told from the
        // address.
        return std::nullopt;
    }
    if (host.isEmpty())
        return std::nullopt;
    s.ip = host;
    if (!port.isEmpty()) {
        // The range of the stored port holds for a given one too.
        const auto checked = services::dbSettingText(u"DriverKKT"_s, u"Port"_s, port);
        // Blanks around the port are refused separately, whatever the settings check makes of
        // them.
        if (!checked || port.trimmed() != port)
            return std::nullopt;
        s.port = checked->toInt();
    }
    return s;
}

std::optional<services::DbSettings> loadSettings(Invocation& inv, TDBHelper& db, int& exitCode)
{
    services::DbSettings settings;
    if (Result<> loaded = services::loadDbSettings(db, settings); !loaded) {
        exitCode = inv.fail(u"Не удается прочитать настройки базы данных\n\n"_s + loaded.error());
        return std::nullopt;
    }
    return settings;
}

std::optional<services::DbSettings> settingsWithDriver(Invocation& inv, TDBHelper& db, int& exitCode)
{
    auto settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return std::nullopt;
    const QString given = inv.driverAddress();
    if (given.isEmpty())
        return settings;
    const auto parsed = parseDriverAddress(given);
    if (!parsed) {
        exitCode = inv.usageError(u"Неверный адрес драйвера ККТ: "_s + given + u" (ожидается HOST:PORT)"_s);
        return std::nullopt;
    }
    // Both fields are replaced, so an address without a port brings the structure's default port,
    // not the stored one.
    settings->driver.ip = parsed->ip;
    settings->driver.port = parsed->port;
    return settings;
}

std::optional<services::DriverKktSettings> driverSettings(Invocation& inv, TDBHelper& db, int& exitCode)
{
    const auto settings = settingsWithDriver(inv, db, exitCode);
    if (!settings)
        return std::nullopt;
    return settings->driver;
}

}  // namespace cli
