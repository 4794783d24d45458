#pragma once

// db/schema: the tables of the program database, their upgrade ladder step by step, and the operators' rights.

#include <QString>
#include <QStringList>

#include <functional>

namespace vestrola::db {

class FbConnection;

// The database schema and its upgrade ladder. Version 19 is current; a file without BASE_VER has version -1.
namespace schema {

constexpr int CurrentVersion = 19;

struct UpgradeOptions {
    // Called before every step k >= 1 that runs on this file, with (k - 1, k).
    std::function<void(int fromVer, int toVer)> beforeStep;
    // Last step to run (tests build files of older versions with it); CurrentVersion in the program.
    int stopAfterStep = CurrentVersion;
};

// Version of the attached file (-1 without BASE_VER). Throws FbError.
int readVersion(FbConnection& connection);

// Brings the attached file up to `options.stopAfterStep` step by step. Each step that finishes writes its
// version; a step that fails throws FbError and leaves the earlier steps and their version in place.
// A file newer than CurrentVersion is refused with the message of versionTooNewMessage().
void upgrade(FbConnection& connection, const UpgradeOptions& options = {});

QString versionTooNewMessage(int version);

// One step (0..19). Public for tests that build older files.
void runStep(FbConnection& connection, int step);

// Catalogue tests (names are compared as the catalogue stores them: upper case).
bool tableExists(FbConnection& connection, const QString& table);
bool columnExists(FbConnection& connection, const QString& table, const QString& column);
bool domainExists(FbConnection& connection, const QString& domain);
bool procedureExists(FbConnection& connection, const QString& procedure);
bool indexExists(FbConnection& connection, const QString& table, const QString& index);
bool triggerExists(FbConnection& connection, const QString& trigger);
bool generatorExists(FbConnection& connection, const QString& generator);
// Domain (field source) of a column, empty when there is no such column.
QString columnDomain(FbConnection& connection, const QString& table, const QString& column);
// Names of the user tables (no system or view relations), in the catalogue's order.
QStringList userTables(FbConnection& connection);
// Column names of a table in their physical order.
QStringList tableColumns(FbConnection& connection, const QString& table);
// Names of the user generators.
QStringList userGenerators(FbConnection& connection);
// Default character set of the file (RDB$DATABASE), e.g. "UTF8".
QString defaultCharSet(FbConnection& connection);

}  // namespace schema

}  // namespace vestrola::db
