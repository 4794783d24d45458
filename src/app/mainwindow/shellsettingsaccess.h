#pragma once

#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QString>

class TDBHelper;

// The one place where the main window keeps its settings: Vestrola.ini of the data folder and the settings stored
// in the open database, read once and written back through the services' settings classes.
class ShellSettingsAccess {
public:
    explicit ShellSettingsAccess(const QString& dataDir);

    services::LocalSettings& local() { return m_local; }
    const services::LocalSettings& local() const { return m_local; }
    // Writes Vestrola.ini when something changed; false with `error` when it cannot be written.
    bool saveLocal(QString* error = nullptr);

    // Reads the database's settings (after every opening and after the settings window); false with `error` when
    // they cannot be read (the previous values stay).
    bool loadDb(TDBHelper& db, QString* error = nullptr);
    void forgetDb() { m_db = nullptr; }
    const services::DbSettings& db() const { return m_settings; }

    // Changes the window itself makes; each is stored at once.
    bool setScannerEnabled(bool on, QString* error = nullptr);
    bool setSelectedKktID(int id, QString* error = nullptr);
    bool setViewState(bool selectedMode, bool viewOnlyMarked, QString* error = nullptr);

private:
    services::LocalSettings m_local;
    services::DbSettings m_settings;
    TDBHelper* m_db = nullptr;
};
