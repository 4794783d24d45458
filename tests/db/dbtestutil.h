#pragma once

#include "db/store/tdbhelper.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace vestrola::db {
class FbConnection;
}

namespace vestrola::test {

// A path for a new database file of this test program (removed first when it exists).
QString freshDbPath(const QString& name);

// A helper connected to a new file with the current schema.
std::unique_ptr<TDBHelper> newConnectedDb(const QString& name);

// The first value of a one-row query, read in a transaction of its own (a missing row fails the test).
QVariant scalar(vestrola::db::FbConnection& c, const QString& sql);

}  // namespace vestrola::test
