/*
 * Runs the FTP server script as a child process and learns its port from the first line it prints.
 * The start that takes a user and a password just builds an account argument and goes through the
 * general start. stop closes the child's input and kills it if it has not ended within five
 * seconds.
 */
#include "kkt/ftpserver.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

bool FtpServer::start(const QString& root, const QStringList& arguments)
{
    QString python = qEnvironmentVariable("VESTROLA_FTP_PYTHON");
    if (python.isEmpty())
        python = QStringLiteral(VESTROLA_FTP_TEST_PYTHON);
    m_port = 0;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, QStringList{QStringLiteral(VESTROLA_FTP_TEST_SERVER), u"--root"_s, root} + arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // "PORT <n>" once it listens.
    const QDeadlineTimer deadline(20000);
    // One wake-up may bring part of a line, so the loop waits again, within one deadline for all
    // rounds.
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    const QByteArray line = m_process.readLine().trimmed();
    // toInt gives 0 for text that is no number, so a malformed line also makes start return false.
    m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
    return m_port > 0;
}

bool FtpServer::start(const QString& root, const QString& user, const QString& password)
{
    return start(root, {u"--account"_s, user, password, u"elradfmwMT"_s});
}

void FtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
