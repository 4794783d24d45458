/*
 * Sets up what a window test runs on: a temporary folder with a newly created database, an ini
 * naming that database, a driver emulator and a main window opened on the same folder. The fixture
 * keeps its own database connection beside the window's, so a test can add rows or read them back
 * through it. Most setup failures end the run through qFatal, while startEmulator reports its
 * failure to the caller. Registers and bases have to be inserted before openWindow, which needs a
 * register's ID.
 */
#include "registertestenv.h"

#include "mainwindow/mainwindow.h"
#include "resultmessage.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace regtest {

QJsonObject emulatorConfig(int progressStepMs, int progressStep)
{
    // Port and serial number match what addKkt stores (PortType COM, PortNum 3, kSerial), so a
    // register row from there finds this emulated device.
    const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                          {u"serialNumber"_s, kSerial},
                          {u"baseVer"_s, u"0.6.1"_s},
                          {u"maxGoods"_s, 20000}};
    return QJsonObject{
        {u"timing"_s, QJsonObject{{u"progressStepMs"_s, progressStepMs}, {u"progressStep"_s, progressStep}}},
        {u"maxGoods"_s, 20000},
        {u"registers"_s, QJsonArray{reg}}};
}

// Members are initialised in declaration order, so m_dir already exists when m_dbPath is built
// from it.
Fixture::Fixture() : m_dbPath(m_dir.filePath(u"vestrola.fdb"_s)), m_db(std::make_unique<TDBHelper>())
{
    if (const auto done = m_db->CreateDatabase(m_dbPath); !done)
        qFatal("%s", qPrintable(done.error()));
    if (const auto done = m_db->DBConnect(m_dbPath); !done)
        qFatal("%s", qPrintable(done.error()));
    services::LocalSettings ini(dataDir());
    ini.load();
    ini.setDatabasePath(m_dbPath);
    ini.save();
}

Fixture::~Fixture()
{
    // The window and the connection go before m_dir, which is declared first, destroyed last and
    // removes the folder.
    m_window.reset();
    m_db.reset();
}

bool Fixture::startEmulator(const QJsonObject& config)
{
    if (!m_emulator.start(config))
        return false;
    // The port is known only once the emulator runs; after a failed start the stored one stays
    // unchanged.
    setDriverPort(m_emulator.port());
    return true;
}

void Fixture::setDriverPort(int port)
{
    services::DbSettings s;
    QString error;
    if (!keepMessage(services::loadDbSettings(*m_db, s), error))
        qFatal("%s", qPrintable(error));
    s.driver.port = port;
    if (!keepMessage(services::saveDbSettings(*m_db, s, services::DbSettingsPart::Driver), error))
        qFatal("%s", qPrintable(error));
}

int Fixture::addBase(const QString& name, int products, const QString& version)
{
    TProdBase base{0, name, version};
    if (const auto done = m_db->InsertProdBase(&base); !done)
        qFatal("%s", qPrintable(done.error()));
    // InsertProdBase writes the new ID into base, and the products are saved under it.
    TProductCollection list;
    for (int code = 1; code <= products; ++code) {
        TProduct p;
        p.Code = code;
        p.Name = u"Товар "_s + QString::number(code);
        // Code 7 gives barcode 461000007, so barcodes are as distinct as the codes.
        p.Barcode = u"46"_s + QString::number(1000000 + code);
        list.Add(p);
    }
    if (products > 0) {
        if (const auto done = m_db->SaveProducts(base.ID, list); !done)
            qFatal("%s", qPrintable(done.error()));
    }
    return base.ID;
}

int Fixture::addKkt(const QString& name, int baseID, int interfaceType, const QString& outputFile)
{
    TQuarKKT kkt;
    kkt.Name = name;
    kkt.FactoryNum = kSerial;
    kkt.PortType = u"COM"_s;
    kkt.PortNum = 3;
    kkt.KktBaseVer = u"0.6.1"_s;
    kkt.BaseID = baseID;
    kkt.InterfaceType = interfaceType;
    kkt.OutputFileName = outputFile;
    // Without a file name the register is set to ask for one; a given name turns the dialog off.
    kkt.OutputFileDialog = outputFile.isEmpty();
    kkt.InputFileDialog = true;
    if (const auto done = m_db->InsertKKT(&kkt); !done)
        qFatal("%s", qPrintable(done.error()));
    return kkt.ID;
}

TQuarKKT Fixture::kkt(int id)
{
    // A failed query and an absent row both end up as an empty optional here.
    const auto found = m_db->GetKkt(id).value_or(std::nullopt);
    if (!found)
        qFatal("register %d is missing", id);
    return *found;
}

void Fixture::updateKkt(const TQuarKKT& kkt)
{
    if (const auto done = m_db->UpdateKKT(&kkt); !done)
        qFatal("%s", qPrintable(done.error()));
}

int Fixture::productCount(int baseID)
{
    // -1 marks a failed query, as 0 is a valid count for an empty base.
    return m_db->GetProductsCount(baseID).value_or(-1);
}

QStringList Fixture::commands() const
{
    return m_emulator.loggedCommands();
}

MainWindow* Fixture::openWindow(int kktID)
{
    services::DbSettings s;
    services::loadDbSettings(*m_db, s);
    // The selection must be in the database before the window is constructed and reads it.
    s.common.selectedKktId = kktID;
    services::saveDbSettings(*m_db, s, services::DbSettingsPart::Common);
    // The fixture owns the window; a second call destroys the previous one, and pointers to it
    // dangle.
    m_window = std::make_unique<MainWindow>(dataDir());
    if (!runFirstIdle(*m_window, {}).opened)
        qFatal("the main window did not open");
    return m_window.get();
}

QString shown(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s).trimmed();
}

ModalScript::Step watch(const std::function<void(QWidget*)>& check)
{
    // The check is copied into the step because the step runs after watch has returned; calling an
    // empty std::function would throw.
    return [check](QWidget* window) {
        if (check)
            check(window);
    };
}

}  // namespace regtest
