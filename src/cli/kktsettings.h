#pragma once

// Support of the register and base-file commands: the driver address and the switches of the database settings.

#include "cli/cli.h"

#include <QString>

#include <optional>

class TDBHelper;

namespace cli {

struct DriverSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 50009;
    bool logEnabled = false;
};

// The driver address of the database settings ("DriverKKT"/"IP", "Port", "LogFileEnabled"), replaced by
// --driver HOST:PORT when given. nullopt after a usage error was reported (exitCode set).
std::optional<DriverSettings> driverSettings(Invocation& inv, TDBHelper& db, int& exitCode);

// "HOST:PORT", "HOST" (port 50009) or "[IPv6]:PORT"; nullopt when it is none of them.
std::optional<DriverSettings> parseDriverAddress(const QString& text);

// A Boolean of the database settings with its default.
bool readSettingBool(TDBHelper& db, const QString& section, const QString& key, bool defaultValue);

}  // namespace cli
