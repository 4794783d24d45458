/*
 * Decides whether a database path names a file on this computer or a database on a server, and
 * splits the latter into host, port and path. Paths containing "://" go to the URL parser, others
 * to the classic "host/port:path" form. No result means the path is treated as local, which is
 * what isRemoteDatabasePath() passes on to the file code. Nothing is looked up on disk or network;
 * the text alone decides.
 */
#include "db/firebird/dbpath.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

// "inet://host[:port]/path" and its IPv4/IPv6-only forms.
std::optional<RemoteDatabasePath> parseUrlForm(const QString& path)
{
    static const QString schemes[] = {u"inet://"_s, u"inet4://"_s, u"inet6://"_s};
    for (const QString& scheme : schemes) {
        if (!path.startsWith(scheme, Qt::CaseInsensitive))
            continue;
        const QString rest = path.mid(scheme.size());
        RemoteDatabasePath remote;
        qsizetype slash;
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            if (close < 0)
                return std::nullopt;
            remote.host = rest.mid(1, close - 1);
            slash = rest.indexOf(u'/', close);
            // For "[::1]:3050/data/a.fdb", close is 4 and slash is 10, so this takes the 5
            // characters ":3050" and the port becomes "3050". Anything else between bracket and
            // slash is rejected.
            const QString afterHost = rest.mid(close + 1, (slash < 0 ? rest.size() : slash) - close - 1);
            if (afterHost.startsWith(u':'))
                remote.port = afterHost.mid(1);
            else if (!afterHost.isEmpty())
                return std::nullopt;
        } else {
            slash = rest.indexOf(u'/');
            const QString hostPort = rest.left(slash < 0 ? rest.size() : slash);
            const qsizetype colon = hostPort.indexOf(u':');
            remote.host = colon < 0 ? hostPort : hostPort.left(colon);
            if (colon >= 0)
                remote.port = hostPort.mid(colon + 1);
        }
        if (slash < 0 || remote.host.isEmpty())
            return std::nullopt;
        remote.path = rest.mid(slash + 1);
        if (remote.path.isEmpty())
            return std::nullopt;
        return remote;
    }
    return std::nullopt;
}

bool validHost(const QString& host)
{
    // A single letter before the colon is a Windows drive, so "C:\base.fdb" stays local.
    if (host.size() < 2)
        return false;
    for (QChar c : host) {
        if (c.isSpace() || c == u'\\' || c == u'/' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

}  // namespace

std::optional<RemoteDatabasePath> parseRemoteDatabasePath(const QString& path)
{
    if (path.contains(u"://"_s))
        return parseUrlForm(path);

    RemoteDatabasePath remote;
    QString rest = path;
    qsizetype colon;
    if (rest.startsWith(u'[')) {
        // [ipv6]:path or [ipv6]/port:path
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        remote.host = rest.mid(1, close - 1);
        // Searching from the bracket skips the colons inside the IPv6 address.
        colon = rest.indexOf(u':', close);
        if (colon < 0)
            return std::nullopt;
        const QString between = rest.mid(close + 1, colon - close - 1);
        if (between.startsWith(u'/'))
            remote.port = between.mid(1);
        else if (!between.isEmpty())
            return std::nullopt;
        if (remote.host.isEmpty())
            return std::nullopt;
    } else {
        // Only the first colon separates: "srv/3050:C:\base.fdb" gives host "srv", port "3050" and
        // path "C:\base.fdb".
        colon = rest.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        const QString hostPort = rest.left(colon);
        const qsizetype slash = hostPort.indexOf(u'/');
        remote.host = slash < 0 ? hostPort : hostPort.left(slash);
        if (slash >= 0)
            remote.port = hostPort.mid(slash + 1);
        if (!validHost(remote.host))
            return std::nullopt;
    }
    if (remote.port.contains(u'/') || remote.port.contains(u'\\'))
        return std::nullopt;
    // A null port means none was given; an empty one means a slash with nothing after it, as in
    // "srv/:a.fdb", which is rejected.
    if (!remote.port.isNull() && remote.port.isEmpty())
        return std::nullopt;
    remote.path = rest.mid(colon + 1);
    if (remote.path.isEmpty())
        return std::nullopt;
    return remote;
}

bool isRemoteDatabasePath(const QString& path)
{
    return parseRemoteDatabasePath(path).has_value();
}

QString databaseServerName(const RemoteDatabasePath& remote)
{
    return remote.port.isEmpty() ? remote.host : remote.host + u'/' + remote.port;
}

QString normalizedDatabasePath(const QString& path)
{
    // Server paths must stay as they are: absoluteFilePath() would take "srv:a.fdb" for a relative
    // name and put a local folder before it.
    if (path.isEmpty() || isRemoteDatabasePath(path))
        return path;
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace vestrola::db
