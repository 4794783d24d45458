#pragma once

// Support of the register and base-file commands: the database settings and the driver address.

#include "cli/cli.h"
#include "services/settings/dbsettings.h"

#include <QString>

#include <optional>

class TDBHelper;

namespace cli {

struct DriverSettings {
    QString host;
    int port = 0;
    bool logEnabled = false;
};

// The settings of the database, read once. nullopt after a failure to read them was reported (exitCode set).
std::optional<services::DbSettings> loadSettings(Invocation& inv, TDBHelper& db, int& exitCode);

// The driver address of the database settings ("DriverKKT"), replaced by --driver HOST:PORT when given. nullopt
// after a usage error or a failure to read the settings was reported (exitCode set).
std::optional<DriverSettings> driverSettings(Invocation& inv, const services::DbSettings& settings, int& exitCode);
std::optional<DriverSettings> driverSettings(Invocation& inv, TDBHelper& db, int& exitCode);

// "HOST:PORT", "HOST" (the default port of the settings) or "[IPv6]:PORT"; nullopt when it is none of them.
std::optional<DriverSettings> parseDriverAddress(const QString& text);

}  // namespace cli
