#pragma once

#include <QString>

#include <memory>

class QSettings;
class TDBIniFile;

namespace vestrola::db {
class FbConnection;
}

// The one place where the main window reads and writes its settings: Vestrola.ini of the data folder and the
// settings store of the open database. The keys and defaults are those of the services floor.
class ShellSettingsAccess {
public:
    explicit ShellSettingsAccess(const QString& dataDir);
    ~ShellSettingsAccess();

    QSettings& ini() { return *m_ini; }
    void syncIni();

    // The database store; absent while no database is open.
    bool openStore(vestrola::db::FbConnection& connection, QString* error);
    void closeStore();
    bool hasStore() const { return m_store != nullptr; }

    // Database-stored values the shell itself uses.
    struct Loaded {
        QString driverIp = QStringLiteral("127.0.0.1");
        int driverPort = 50009;
        bool logFileEnabled = false;
        bool scannerEnabled = false;
        int scannerPort = 1;
    };
    Loaded load() const;
    void setScannerEnabled(bool on);
    bool selectedMode() const;
    bool viewOnlyMarked() const;
    int selectedKktID() const;
    void setSelectedKktID(int id);

private:
    std::unique_ptr<QSettings> m_ini;
    std::unique_ptr<TDBIniFile> m_store;
};
