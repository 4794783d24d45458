/*
 * Checks how a database path typed as text is told apart as a server path or a local file, and how
 * a server path splits into host, port and path. A table of spellings drives the parser, and the
 * yes-or-no test is held to the same answer for each row. A second test covers the way back to a
 * display name and the normalizing of paths. No connection is made, so the hosts need not exist.
 */
#include "db/firebird/dbpath.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;

namespace {

// For a row with remote set to false the last three fields stay empty and are not compared.
struct PathCase {
    const char* text;
    bool remote;
    const char* host;
    const char* port;
    const char* path;
};

const PathCase kPathCases[] = {
    {"localhost:/srv/db/Vestrola.fdb", true, "localhost", "", "/srv/db/Vestrola.fdb"},
    {"127.0.0.1/3051:/srv/db/Vestrola.fdb", true, "127.0.0.1", "3051", "/srv/db/Vestrola.fdb"},
    {"server/gds_db:vestrola", true, "server", "gds_db", "vestrola"},
    {"shop-pc:C:\\Data\\Vestrola.fdb", true, "shop-pc", "", "C:\\Data\\Vestrola.fdb"},
    {"[::1]/3051:/srv/db.fdb", true, "::1", "3051", "/srv/db.fdb"},
    {"[::1]:/srv/db.fdb", true, "::1", "", "/srv/db.fdb"},
    {"inet://localhost/srv/db.fdb", true, "localhost", "", "srv/db.fdb"},
    {"inet://localhost:3051//srv/db.fdb", true, "localhost", "3051", "/srv/db.fdb"},
    {"INET4://10.0.0.5:3050/alias", true, "10.0.0.5", "3050", "alias"},
    {"inet6://[::1]:3051/alias", true, "::1", "3051", "alias"},
    // local files
    {"C:\\Data\\Vestrola.fdb", false, "", "", ""},
    {"c:/Data/Vestrola.fdb", false, "", "", ""},
    {"/home/user/Vestrola.fdb", false, "", "", ""},
    {"/home/us:er/Vestrola.fdb", false, "", "", ""},
    {"Vestrola.fdb", false, "", "", ""},
    {"\\\\server\\share\\Vestrola.fdb", false, "", "", ""},
    // not a usable server path
    {"server:", false, "", "", ""},
    {"server/:/srv/db.fdb", false, "", "", ""},
    {"inet://localhost", false, "", "", ""},
    {"inet://", false, "", "", ""},
    {"", false, "", "", ""},
};

}  // namespace

TEST(DatabasePath, RecognisesServerPaths)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.text);
        const auto remote = parseRemoteDatabasePath(QString::fromUtf8(c.text));
        // The values must agree before the parts are read; a mismatch ends the whole test, not
        // just this row.
        ASSERT_EQ(remote.has_value(), c.remote);
        EXPECT_EQ(isRemoteDatabasePath(QString::fromUtf8(c.text)), c.remote);
        if (!remote)
            continue;
        EXPECT_EQ(remote->host, QString::fromUtf8(c.host));
        EXPECT_EQ(remote->port, QString::fromUtf8(c.port));
        EXPECT_EQ(remote->path, QString::fromUtf8(c.path));
    }
}

TEST(DatabasePath, ServerNameAndNormalizing)
{
    EXPECT_EQ(databaseServerName({u"db-host"_s, u"3051"_s, u"/x"_s}), u"db-host/3051"_s);
    // With no port the slash is dropped as well.
    EXPECT_EQ(databaseServerName({u"db-host"_s, {}, u"/x"_s}), u"db-host"_s);
    EXPECT_EQ(normalizedDatabasePath(u"localhost:/srv/db.fdb"_s), u"localhost:/srv/db.fdb"_s);
    // A bare file name becomes absolute, whereas the server path above comes back unchanged, since
    // the local folder means nothing to it.
    EXPECT_TRUE(normalizedDatabasePath(u"db.fdb"_s).endsWith(u"/db.fdb"_s));
    EXPECT_TRUE(normalizedDatabasePath(u"db.fdb"_s).startsWith(u'/'));
}
