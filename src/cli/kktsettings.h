#pragma once

// Support of the register and base-file commands: the database settings and the driver address.

#include "cli/cli.h"
#include "services/settings/dbsettings.h"

#include <QString>

#include <optional>

class TDBHelper;

namespace cli {

// The settings of the database, read once. nullopt after a failure to read them was reported (exitCode set).
std::optional<services::DbSettings> loadSettings(Invocation& inv, TDBHelper& db, int& exitCode);

// The same with the driver address ("DriverKKT") replaced by --driver HOST:PORT when given. nullopt after a usage
// error or a failure to read the settings was reported (exitCode set).
std::optional<services::DbSettings> settingsWithDriver(Invocation& inv, TDBHelper& db, int& exitCode);
std::optional<services::DriverKktSettings> driverSettings(Invocation& inv, TDBHelper& db, int& exitCode);

// "HOST:PORT", "HOST" (the default port of the settings) or "[IPv6]:PORT"; nullopt when it is none of them. The
// log switch keeps its default.
std::optional<services::DriverKktSettings> parseDriverAddress(const QString& text);

}  // namespace cli
