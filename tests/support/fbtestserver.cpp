/*
 * Reads the key=value settings that a running Firebird test server has in server.env, and builds
 * the names by which tests reach databases on it. fbTestServer has to succeed first, because the
 * path methods and fbTestServerFolder work from the host, port and data folder it fills in. The
 * name fbTestServerFolder returns is relative, so it can lead a path given to databasePath.
 */
#include "support/fbtestserver.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace vestrola::test {

QString FbTestServer::serverFilePath(const QString& relativePath) const
{
    return dataDir + QLatin1Char('/') + relativePath;
}

QString FbTestServer::databasePath(const QString& relativePath) const
{
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(serverFilePath(relativePath));
}

bool fbTestServer(FbTestServer* server, QString* why)
{
    // ctest's fixture starts it in <build>/fbserver; VESTROLA_TEST_FBSERVER names another folder.
    QString dir = qEnvironmentVariable("VESTROLA_TEST_FBSERVER");
    if (dir.isEmpty())
        dir = binaryDir() + QStringLiteral("/fbserver");
    QFile file(dir + QStringLiteral("/server.env"));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no test server running (%1): run through ctest, fixture fbserver").arg(file.fileName());
        return false;
    }
    // Filled apart from the caller's struct, so a failure leaves *server untouched.
    FbTestServer s;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The first "=" ends the key, so "A=b=c" gives the value "b=c". A repeated key keeps its
        // last value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("VESTROLA_TEST_FB_HOST"))
            s.host = value;
        else if (key == QLatin1String("VESTROLA_TEST_FB_PORT"))
            s.port = value.toInt();
        else if (key == QLatin1String("VESTROLA_TEST_FB_USER"))
            s.user = value;
        else if (key == QLatin1String("VESTROLA_TEST_FB_PASSWORD"))
            s.password = value;
        else if (key == QLatin1String("VESTROLA_TEST_FB_DATA"))
            s.dataDir = value;
    }
    // toInt gives 0 for text that is no number, so a malformed port is refused here like a missing
    // one. An empty password is accepted.
    if (s.host.isEmpty() || s.port <= 0 || s.user.isEmpty() || s.dataDir.isEmpty()) {
        *why = QStringLiteral("incomplete test server settings in %1").arg(file.fileName());
        return false;
    }
    *server = s;
    return true;
}

QString fbTestServerFolder(const FbTestServer& server)
{
    if (server.dataDir.isEmpty())
        return {};
    // Twelve random hex digits keep the folders of repeated or parallel runs apart.
    const QString name = QStringLiteral("%1-%2").arg(
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("test") : QCoreApplication::applicationName(),
        QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString path = server.dataDir + QLatin1Char('/') + name;
    return QDir().mkpath(path) ? name : QString();
}

}  // namespace vestrola::test
