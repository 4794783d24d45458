#pragma once

#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"
#include "util/result.h"

#include <QString>

class TDBHelper;

// The one place where the main window keeps its settings: Vestrola.ini of the data folder and the settings stored
// in the open database, read once and written back through the services' settings classes.
class ShellSettingsAccess {
public:
    explicit ShellSettingsAccess(const QString& dataDir);

    services::LocalSettings& local() { return m_local; }
    const services::LocalSettings& local() const { return m_local; }
    // Writes Vestrola.ini when something changed.
    Result<> saveLocal();

    // Reads the database's settings (after every opening and after the settings window); a failure when they
    // cannot be read (the previous values stay).
    Result<> loadDb(TDBHelper& db);
    void forgetDb() { m_db = nullptr; }
    const services::DbSettings& db() const { return m_settings; }

    // Changes the window itself makes; each is stored at once.
    Result<> setScannerEnabled(bool on);
    Result<> setSelectedKktID(int id);
    Result<> setViewState(bool selectedMode, bool viewOnlyMarked);

private:
    Result<> storeDb(services::DbSettingsParts parts);

    services::LocalSettings m_local;
    services::DbSettings m_settings;
    TDBHelper* m_db = nullptr;
};
