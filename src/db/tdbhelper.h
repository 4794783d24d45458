#pragma once

#include "db/fbconnection.h"
#include "model/records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vestrola::db {
class FbTransaction;
}

// Raised before each upgrade step of an existing file: (file path, version before, version after).
using TOnDBUpdateNotify = std::function<void(const QString& dbPath, int fromVer, int toVer)>;

// The one access class for the database file. Every operation runs in a transaction of its own on the shared
// connection. Operations that return bool keep the reason of a failure in ErrorMessage(); lookups and counts
// return std::optional / empty values and also set ErrorMessage() on a server failure (no exception leaves a
// public call).
class TDBHelper {
public:
    TDBHelper();
    ~TDBHelper();  // disconnects
    TDBHelper(const TDBHelper&) = delete;
    TDBHelper& operator=(const TDBHelper&) = delete;

    // --- Database file, schema and connection ---

    // Creates a new empty file (the schema is built by the next DBConnect) and leaves it disconnected.
    // The client-library path of the original program has no meaning for the embedded engine here and is ignored.
    bool CreateDatabase(const QString& dbPath, const QString& fbClientDllPath = {});
    // Connects and brings the schema to the current version (backing up through OnDBUpdate before each step).
    bool DBConnect(const QString& dbPath, const QString& fbClientDllPath = {});
    void disconnect();
    bool isConnected() const;
    QString databasePath() const;

    // Default character set of the connected file, e.g. "UTF8"; empty when not connected or on failure.
    QString GetDefaultCharSetName();
    // Replaces the content of every table of the connected file by the same table of another file (opened with
    // the WIN1251 connection character set, so older single-byte files arrive translated), then copies the
    // generator values.
    bool CopyContentFromDatabase(const QString& sourceDBPath);
    // Appends the names of the user generators.
    void GetGeneratorNames(QStringList& strLst);
    // Restarts a generator (the name must be one of GetGeneratorNames()).
    bool SetGeneratorValue(const QString& generatorName, int value);
    // Schema version of the connected file (-1: none); nullopt when not connected or on failure.
    std::optional<int> schemaVersion();

    const QString& ErrorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString& message) { m_errorMessage = message; }
    TOnDBUpdateNotify OnDBUpdate;

    // Password of the database files (a setting; default "quillbern"). Never logged.
    void setPassword(const QString& password) { m_password = password; }

    // The shared connection, for the other storage classes (settings store, report scripts).
    vestrola::db::FbConnection& connection() { return *m_connection; }

    // Runs `work` in a read-write transaction of its own and commits it. Not connected: "Нет подключения к базе
    // данных" and false; a failure: the server's text in ErrorMessage(), rolled back, false.
    bool runInTransaction(const std::function<void(vestrola::db::FbTransaction&)>& work);
    // Same for reads (read-only transaction, rolled back at the end).
    bool runReadOnly(const std::function<void(vestrola::db::FbTransaction&)>& work);

    // Tests only: the ladder stops after this step (files of older versions are built with it).
    void setStopAfterStepForTests(int step) { m_stopAfterStep = step; }

    static QString notConnectedMessage();

    // --- Register and product-base storage ---

    std::optional<TQuarKKT> GetKkt(int kktID);
    QString GetKktBaseVer(int kktID);
    bool GetKktList(TQuarKKTCollection& kktList);  // appends
    bool InsertKKT(TQuarKKT* kkt);                 // fills kkt->ID
    bool UpdateKKT(const TQuarKKT* kkt);
    bool DeleteKKT(int kktID);
    TProdBaseCollection GetProdBaseList();
    int GetProdBaseCount();
    std::optional<TProdBase> GetProdBase(int id);
    QString GetProdBaseVer(int baseID);
    int GetProdBaseKKtCount(int baseID);
    TQuarKKTCollection GetProdBaseKKtList(int baseID);
    bool ProdBaseIsUsed(int baseID);
    bool InsertProdBase(TProdBase* prodBase);  // fills prodBase->ID when it was 0
    bool UpdateProdBase(const TProdBase* prodBase);
    bool DeleteProdBase(int prodBaseID);

    // --- Product storage, sales storage, CSV: see their own files ---

private:
    bool connectPlain(const QString& dbPath, const QString& charset = QStringLiteral("UTF8"));

    std::unique_ptr<vestrola::db::FbConnection> m_connection;
    QString m_errorMessage;
    QString m_password;
    int m_stopAfterStep;
};
