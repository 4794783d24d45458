/*
 * Builds a small sales journal as JSON and runs the emulator program as a child process for tests.
 * start() turns a configuration into arguments and passes them to startWithArgs(), which ends the
 * previous child, launches a new one and blocks until its first output line gives the port. The
 * port is therefore meaningful only after a start that returned true. Standard error and the
 * request log are plain files in the object's own folder, so their readers work without an event
 * loop and also after the child has ended.
 */
#include "kkt/emulatorprocess.h"

#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

QJsonObject emulatorSalesJournal(const QString& lineName)
{
    // Money is in kopecks and a quantity of 10000 stands for one unit: 1 x 5000 gives the sum
    // 5000, which is 50.00.
    const QJsonObject sale{{u"code"_s, 1},
                           {u"productName"_s, lineName},
                           {u"qty"_s, 10000},
                           {u"price"_s, 5000},
                           {u"sum"_s, 5000},
                           {u"taxCode"_s, 6},
                           {u"section"_s, 1},
                           {u"measureUnit"_s, 0},
                           {u"productTypeCode"_s, 1},
                           {u"paymentFormCode"_s, 4}};
    // The cash payment and the total repeat the sum of the single line, so a changed price has to
    // be changed in all of them.
    const QJsonObject check{{u"annulled"_s, false},
                            {u"checkType"_s, 1},
                            {u"dateTime"_s, u"2026-02-01 10:00:00"_s},
                            {u"fiscalDocNum"_s, 5},
                            {u"fiscalSign"_s, u"123"_s},
                            {u"num"_s, 1},
                            {u"payment"_s, QJsonObject{{u"cash"_s, 5000}}},
                            {u"taxSystem"_s, 1},
                            {u"total"_s, 5000},
                            {u"goods"_s, QJsonArray{sale}}};
    const QJsonObject shift{{u"num"_s, 7}, {u"fnNum"_s, u"9999078900005678"_s}, {u"checks"_s, QJsonArray{check}}};
    return QJsonObject{{u"salesVer"_s, u"1.0"_s}, {u"shifts"_s, QJsonArray{shift}}};
}

QString EmulatorProcess::program()
{
    const QString path = vestrola::test::binaryDir() + u"/emulator/korvanex-emulator"_s;
    return QFileInfo::exists(path) ? path : QString();
}

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

int EmulatorProcess::stop()
{
    if (!m_process)
        return -1;
    int code = -1;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (m_process->waitForFinished(10000)) {
            // The code stays -1 after a crash, because an exit code means something only when the
            // process ended normally.
            if (m_process->exitStatus() == QProcess::NormalExit)
                code = m_process->exitCode();
        } else {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Dropping the process makes a second stop() return -1 at once, so the destructor may follow
    // an explicit stop().
    m_process.reset();
    return code;
}

bool EmulatorProcess::start(const QJsonObject& config, const QStringList& extraArgs)
{
    if (config.isEmpty())
        return startWithArgs(QStringList{u"--demo"_s} + extraArgs);
    const QString path = m_dir.filePath(u"config.json"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        m_error = u"cannot write the configuration"_s;
        return false;
    }
    // Closing flushes the buffered text to disk before the child opens the file.
    file.close();
    return startWithArgs(QStringList{u"--config"_s, path} + extraArgs);
}

bool EmulatorProcess::startWithArgs(const QStringList& args)
{
    stop();
    // Clearing the port keeps a failed restart from leaving the previous child's port behind.
    m_port = 0;
    if (program().isEmpty()) {
        m_error = u"korvanex-emulator is not built"_s;
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program());
    // Standard error goes to a file: it can be read at any time without an event loop, and survives restarts.
    m_process->setStandardErrorFile(m_dir.filePath(u"stderr.txt"_s), QIODevice::Append);
    // Port 0 lets the system pick a free port, so several emulators can run side by side; the real
    // number is read from the output below.
    m_process->setArguments(QStringList{u"--listen"_s, u"127.0.0.1:0"_s, u"--request-log"_s, requestLogPath()} + args);
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        m_error = u"cannot start "_s + program() + u": "_s + m_process->errorString();
        return false;
    }
    // The first line on standard output names the bound address: "... listening on 127.0.0.1:PORT (...)".
    QByteArray out;
    // The line may arrive in pieces, so output is collected until a line end is seen. The 15
    // seconds apply to each wait, not to the whole loop.
    while (!out.contains('\n')) {
        if (!m_process->waitForReadyRead(15000)) {
            m_error = u"the emulator did not report its port; stderr: "_s + QString::fromUtf8(stderrText());
            return false;
        }
        out += m_process->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    m_port = quint16(line.mid(line.lastIndexOf(':') + 1).split(' ').value(0).toUInt());
    if (m_port == 0) {
        m_error = u"unexpected first line: "_s + QString::fromUtf8(line);
        return false;
    }
    return true;
}

QByteArray EmulatorProcess::stderrText() const
{
    QFile file(m_dir.filePath(u"stderr.txt"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QJsonObject> EmulatorProcess::requestLog() const
{
    QList<QJsonObject> entries;
    QFile file(requestLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The split leaves an empty piece after the final line end, which is no entry.
        if (!line.trimmed().isEmpty())
            entries << QJsonDocument::fromJson(line).object();
    }
    return entries;
}

QStringList EmulatorProcess::loggedCommands() const
{
    QStringList commands;
    for (const QJsonObject& entry : requestLog())
        commands << entry.value(u"command"_s).toString();
    return commands;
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
    // Filled before the exit code is judged, so the caller also gets the text of a failed run;
    // after a timeout it is left untouched.
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
