#pragma once

// Shared by the window tests of the register operations: a database file with bases and registers, the driver
// emulator on loopback, a pyftpdlib server, and the main window opened on them.

#include "db/store/tdbhelper.h"
#include "kkt/emulatorprocess.h"
#include "kkt/ftpserver.h"
#include "modalscript.h"
#include "model/records.h"

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class MainWindow;

namespace regtest {

inline const QString kSerial = QStringLiteral("00106700123456");

// The emulator's configuration: one register on COM3 with base 0.6.1; `progressStepMs` slows long operations.
QJsonObject emulatorConfig(int progressStepMs = 1, int progressStep = 50);

// A data folder with a database file the main window opens.
class Fixture {
public:
    Fixture();
    ~Fixture();

    bool startEmulator(const QJsonObject& config = emulatorConfig());
    // The driver port stored in the database ("DriverKKT"/"Port").
    void setDriverPort(int port);

    int addBase(const QString& name, int products, const QString& version = QStringLiteral("0.6.1"));
    int addKkt(const QString& name, int baseID, int interfaceType = kitSerialPort, const QString& outputFile = {});
    TQuarKKT kkt(int id);
    void updateKkt(const TQuarKKT& kkt);
    int productCount(int baseID);
    // Commands the emulator received, in order.
    QStringList commands() const;

    // Opens the main window (the first idle) with register `kktID` selected.
    MainWindow* openWindow(int kktID);

    TDBHelper& db() { return *m_db; }
    QString dataDir() const { return m_dir.path() + u'/'; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    EmulatorProcess& emulator() { return m_emulator; }

private:
    QTemporaryDir m_dir;
    QString m_dbPath;
    std::unique_ptr<TDBHelper> m_db;
    EmulatorProcess m_emulator;
    std::unique_ptr<MainWindow> m_window;
};

// A text as the message boxes show it ("\r\n" as "\n", trimmed).
QString shown(QString text);
// A step that leaves the window alone (the progress window: the operation closes it).
ModalScript::Step watch(const std::function<void(QWidget*)>& check = {});

}  // namespace regtest
