#pragma once

#include "db/tdbhelper.h"

#include <QString>

#include <memory>

namespace vestrola::test {

// A path for a new database file of this test program (removed first when it exists).
QString freshDbPath(const QString& name);

// A helper connected to a new file with the current schema.
std::unique_ptr<TDBHelper> newConnectedDb(const QString& name);

}  // namespace vestrola::test
