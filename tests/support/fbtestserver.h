#pragma once

#include <QString>

namespace vestrola::test {

// The private Firebird server that tests/support/fbserver.sh runs for the tests marked FBSERVER in CMake.
struct FbTestServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString dataDir;  // the only folder the server opens databases in

    // "host/port:path" of a database file in the data folder (path relative to it).
    QString databasePath(const QString& relativePath) const;
    // The absolute server-side file name of a database in the data folder.
    QString serverFilePath(const QString& relativePath) const;
};

// Reads the running server's settings (from <build>/fbserver, or the folder VESTROLA_TEST_FBSERVER names).
// False with the reason when no server runs there (the test program runs outside the ctest fixture).
bool fbTestServer(FbTestServer* server, QString* why);

// Makes a fresh folder under the server's data folder and returns its path relative to that folder ("" on failure).
QString fbTestServerFolder(const FbTestServer& server);

}  // namespace vestrola::test
