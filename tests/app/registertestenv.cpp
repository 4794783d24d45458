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
    const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                          {u"serialNumber"_s, kSerial},
                          {u"baseVer"_s, u"0.6.1"_s},
                          {u"maxGoods"_s, 20000}};
    return QJsonObject{
        {u"timing"_s, QJsonObject{{u"progressStepMs"_s, progressStepMs}, {u"progressStep"_s, progressStep}}},
        {u"maxGoods"_s, 20000},
        {u"registers"_s, QJsonArray{reg}}};
}

FtpServer::~FtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool FtpServer::start(const QString& root, const QString& user, const QString& password)
{
    QString python = qEnvironmentVariable("VESTROLA_FTP_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral(VESTROLA_FTP_TEST_PYTHON);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, {QStringLiteral(VESTROLA_FTP_TEST_SERVER), u"--root"_s, root, u"--account"_s, user,
                             password, u"elradfmwMT"_s});
    if (!m_process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine() && !deadline.hasExpired())
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    const QByteArray line = m_process.readLine().trimmed();
    m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
    return m_port > 0;
}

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
    m_window.reset();
    m_db.reset();
}

bool Fixture::startEmulator(const QJsonObject& config)
{
    m_log = m_dir.filePath(u"requests.jsonl"_s);
    if (!m_emulator.start(config, {u"--request-log"_s, m_log}))
        return false;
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
    TProductCollection list;
    for (int code = 1; code <= products; ++code) {
        TProduct p;
        p.Code = code;
        p.Name = u"Товар "_s + QString::number(code);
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
    kkt.OutputFileDialog = outputFile.isEmpty();
    kkt.InputFileDialog = true;
    if (const auto done = m_db->InsertKKT(&kkt); !done)
        qFatal("%s", qPrintable(done.error()));
    return kkt.ID;
}

TQuarKKT Fixture::kkt(int id)
{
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
    return m_db->GetProductsCount(baseID).value_or(-1);
}

QStringList Fixture::commands() const
{
    QStringList list;
    QFile f(m_log);
    if (!f.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object().value(u"command"_s).toString();
    return list;
}

MainWindow* Fixture::openWindow(int kktID)
{
    services::DbSettings s;
    services::loadDbSettings(*m_db, s);
    s.common.selectedKktId = kktID;
    services::saveDbSettings(*m_db, s, services::DbSettingsPart::Common);
    m_window = std::make_unique<MainWindow>(dataDir());
    if (!runFirstIdle(*m_window, {}).opened)
        qFatal("the main window did not open");
    return m_window.get();
}

QString shown(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s).trimmed();
}

QList<ModalScript::Seen> answering(QList<ModalScript::Step> steps, const std::function<void()>& action,
                                   bool* allAnswered)
{
    ModalScript script(std::move(steps));
    action();
    if (allAnswered)
        *allAnswered = script.finished();
    if (!script.finished())
        qWarning("modal windows were left unanswered");
    return script.seen();
}

ModalScript::Step watch(const std::function<void(QWidget*)>& check)
{
    return [check](QWidget* window) {
        if (check)
            check(window);
    };
}

}  // namespace regtest
