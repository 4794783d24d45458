/*
 * Gives database tests a fresh Firebird file under the test root, a helper already connected to
 * it, and a one-value query for checking results.
 */
#include "db/dbtestutil.h"

#include "testsupport.h"

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vestrola::test {

QString freshDbPath(const QString& name)
{
    const QString dir = testRootDir() + QStringLiteral("/db");
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + QStringLiteral(".fdb");
    // Two callers passing the same name share one path, so the later call deletes the earlier
    // file.
    QFile::remove(path);
    return path;
}

std::unique_ptr<TDBHelper> newConnectedDb(const QString& name)
{
    auto db = std::make_unique<TDBHelper>();
    const QString path = freshDbPath(name);
    // ASSERT needs a void function, so a failed step is only recorded here.
    EXPECT_TRUE(succeeded(db->CreateDatabase(path)));
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
    return db;
}

QVariant scalar(vestrola::db::FbConnection& c, const QString& sql)
{
    vestrola::db::FbTransaction tra(c, vestrola::db::FbTransaction::ReadOnly);
    vestrola::db::FbStatement st(tra, sql);
    st.execute();
    EXPECT_TRUE(st.fetch()) << sql.toStdString();
    return st.value(0);
}

}  // namespace vestrola::test
