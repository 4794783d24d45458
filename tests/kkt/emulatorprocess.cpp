#include "kkt/emulatorprocess.h"

#include "testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

using namespace Qt::StringLiterals;

QString EmulatorProcess::program()
{
    const QString path = vestrola::test::binaryDir() + u"/emulator/korvanex-emulator"_s;
    return QFileInfo::exists(path) ? path : QString();
}

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

void EmulatorProcess::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool EmulatorProcess::start(const QJsonObject& config, const QStringList& extraArguments)
{
    if (program().isEmpty()) {
        m_error = u"korvanex-emulator is not built"_s;
        return false;
    }
    const QString portFile = m_dir.path() + u"/port"_s;
    QStringList args{u"--listen"_s, u"127.0.0.1:0"_s, u"--port-file"_s, portFile, u"--quiet"_s};
    if (config.isEmpty()) {
        args << u"--demo"_s;
    } else {
        const QString configFile = m_dir.path() + u"/config.json"_s;
        QFile f(configFile);
        if (!f.open(QIODevice::WriteOnly)) {
            m_error = u"cannot write the configuration"_s;
            return false;
        }
        f.write(QJsonDocument(config).toJson());
        f.close();
        args << u"--config"_s << configFile;
    }
    args << extraArguments;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer limit(10'000);
    while (!limit.hasExpired()) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const uint port = f.readAll().trimmed().toUInt(&ok);
            if (ok && port > 0 && port < 65536) {
                m_port = quint16(port);
                return true;
            }
        }
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20)) {
            m_error = u"the emulator ended: "_s + QString::fromUtf8(m_process.readAllStandardOutput());
            return false;
        }
    }
    m_error = u"the emulator did not report its port"_s;
    return false;
}

bool EmulatorProcess::runOnce(const QStringList& arguments, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program(), arguments);
    if (!p.waitForFinished(20'000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
