// The structure update of a server's database: who else works with it, the backup before it, and what is refused
// for a server's database.
#include "db/schema/serverupgrade.h"
#include "db/files/dbfiles.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/dbtestutil.h"
#include "testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::newConnectedDb;

TEST(ServerUpgrade, OtherAttachmentsAreListedWithoutOwn)
{
    auto db = newConnectedDb(u"attachments"_s);
    const QString path = db->databasePath();
    // The helper's own attachment has to go first, or it would appear in the list that is expected
    // to be empty.
    db->disconnect();
    FbConnection own;
    own.attach(path, FbApi::defaultPassword());
    EXPECT_TRUE(otherAttachments(own).empty());

    FbConnection second;
    second.attach(path, FbApi::defaultPassword());
    FbConnection third;
    third.attach(path, FbApi::defaultPassword());
    const std::vector<DatabaseAttachment> others = otherAttachments(own);
    ASSERT_EQ(others.size(), 2u);
    for (const DatabaseAttachment& a : others)
        EXPECT_EQ(a.user, u"SYSDBA"_s);
    // Both rows carry the same user, so the id is what tells two attachments apart.
    EXPECT_NE(others[0].id, others[1].id);

    third.detach();
    // Two of the three attachments remain, so each of them sees exactly one other.
    EXPECT_EQ(otherAttachments(own).size(), 1u);
    EXPECT_EQ(otherAttachments(second).size(), 1u);  // "own" is the asking connection, whichever it is
}

TEST(ServerUpgrade, AttachmentsAreNamedInTheMessage)
{
    struct Case {
        DatabaseAttachment attachment;
        QString text;
    };
    // From fully known to nearly unknown. An empty computer or program and a process of 0 are left
    // out together with their labels; when all three are missing, the brackets go too. An unknown
    // user is shown as "?".
    const Case cases[] = {
        {{1, u"SYSDBA"_s, u"office-2"_s, u"/usr/bin/vestrola-cli"_s, 4711},
         u"SYSDBA (компьютер office-2, /usr/bin/vestrola-cli, процесс 4711)"_s},
        {{2, u"OPERATOR"_s, u"10.0.0.7"_s, {}, 0}, u"OPERATOR (компьютер 10.0.0.7)"_s},
        {{3, u"SYSDBA"_s, {}, {}, 0}, u"SYSDBA"_s},
        {{4, {}, {}, u"C:\\Vestrola\\Vestrola.exe"_s, 12}, u"? (C:\\Vestrola\\Vestrola.exe, процесс 12)"_s},
    };
    std::vector<DatabaseAttachment> all;
    for (const Case& c : cases) {
        EXPECT_EQ(describeAttachment(c.attachment), c.text);
        all.push_back(c.attachment);
    }
    // Fragments are checked, not the full text, so the wording around them may change. The quoted
    // path, the description of each attachment and the two Russian phrases have to stay.
    const QString message = otherAttachmentsMessage(u"server:/srv/Vestrola.fdb"_s, all);
    EXPECT_TRUE(message.contains(u"\"server:/srv/Vestrola.fdb\""_s));
    for (const Case& c : cases)
        EXPECT_TRUE(message.contains(c.text)) << c.text.toStdString();
    EXPECT_TRUE(message.contains(u"монопольного доступа"_s));
    EXPECT_TRUE(message.contains(u"однопользовательский режим"_s));
}

TEST(ServerUpgrade, BackupFileNameInTheClientsFolder)
{
    struct Case {
        QString path;
        int fromVer;
        QString name;
    };
    // The name is what follows the last slash or backslash, without its .fdb in either case, plus
    // the version being upgraded from: "C:\\Data\\Магазин.FDB" at version 12 gives
    // "Магазин_v12.fbk". An alias without an extension is kept whole, and a path ending in a slash
    // falls back to "database".
    const Case cases[] = {
        {u"server:/srv/db/Vestrola.fdb"_s, 5, u"Vestrola_v5.fbk"_s},
        {u"server/3051:C:\\Data\\Магазин.FDB"_s, 12, u"Магазин_v12.fbk"_s},
        {u"inet://server/vestrola"_s, 3, u"vestrola_v3.fbk"_s},
        {u"server:/srv/db/"_s, 1, u"database_v1.fbk"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverBackupFileName(c.path, c.fromVer), c.name) << c.path.toStdString();
}

TEST(ServerDatabase, SaveAsIsRefusedWithAMessage)
{
    struct Case {
        QString path;
        bool refused;
    };
    // A colon alone does not make a path remote: "server:" names a host, while the single letter
    // in "C:\\" is a drive.
    const Case cases[] = {
        {u"server:/srv/Vestrola.fdb"_s, true},
        {u"inet://server:3051/vestrola"_s, true},
        {u"/home/user/Vestrola.fdb"_s, false},
        {u"C:\\Data\\Vestrola.fdb"_s, false},
    };
    for (const Case& c : cases) {
        // An empty optional means that the copy may go ahead; a value is the message to show.
        const std::optional<QString> refusal = checkSaveAsSource(c.path);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.path.toStdString();
        if (refusal) {
            EXPECT_EQ(*refusal, remoteSaveAsRefusedMessage());
        }
    }
    EXPECT_TRUE(remoteSaveAsRefusedMessage().contains(u"*.fbk"_s));
}
