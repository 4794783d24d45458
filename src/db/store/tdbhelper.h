#pragma once

#include "db/firebird/fbconnection.h"
#include "db/store/prodbasecheck.h"
#include "db/store/salesjournal.h"
#include "model/quarsales.h"
#include "model/records.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vestrola::db {
class FbTransaction;
}

// A product base with the number of registers that use it.
struct TProdBaseUse {
    TProdBase Base;
    int KktCount = 0;
    bool IsUsed() const { return KktCount > 0; }
};

// Raised before each upgrade step of an existing file: (file path, version before, version after). A handler that
// throws vestrola::db::FbError stops the upgrade before that step with the error's message (a backup that failed).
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
    // Rows of the main tables of the connected file; nullopt when not connected or on failure (ErrorMessage set).
    struct ContentCounts {
        int bases = 0;
        int registers = 0;
        int products = 0;
        int shifts = 0;
    };
    std::optional<ContentCounts> GetContentCounts();

    const QString& ErrorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString& message) { m_errorMessage = message; }
    TOnDBUpdateNotify OnDBUpdate;

    // Role the connection asks for (the role the schema grants the operators' rights to); a user that was not
    // granted it works with its own rights only.
    static QString operatorRole();
    // A notice of the last connect that did not stop it (repeated product codes that keep the code index off);
    // empty when there is none.
    const QString& ConnectNotice() const { return m_connectNotice; }

    // Password of the database files (a setting; default "quillbern"). Never logged.
    void setPassword(const QString& password) { m_password = password; }
    // User name of the database (a setting; default SYSDBA).
    void setUser(const QString& user) { m_connection->setUser(user); }
    const QString& user() const { return m_connection->user(); }
    // Whether the last DBConnect failed because the database does not exist (a missing file, or an attach to a
    // server that answered "no such file").
    bool databaseNotFound() const { return m_databaseNotFound; }
    const QString& password() const { return m_password; }

    // The shared connection, for the other storage classes (settings store, report scripts).
    vestrola::db::FbConnection& connection() { return *m_connection; }

    // Runs `work` in a read-write transaction of its own and commits it. Not connected: "Нет подключения к базе
    // данных" and false; a failure: the server's text in ErrorMessage(), rolled back, false.
    bool runInTransaction(const std::function<void(vestrola::db::FbTransaction&)>& work);
    // Same for reads (read-only transaction, rolled back at the end).
    bool runReadOnly(const std::function<void(vestrola::db::FbTransaction&)>& work);
    // For work that may be repeated as a whole (it reads what it needs inside the transaction and keeps nothing
    // from an earlier attempt). The transaction waits up to repeatableLockWaitSeconds for rows and keys another
    // operator holds; a conflict with another operator (an update conflict, a deadlock, a product code that
    // another operator stored meanwhile) rolls it back and runs `work` again in a new one, up to `attempts` times,
    // with a short pause that grows. A wait that timed out, or the attempts run out: the conflict message in
    // ErrorMessage(), false. Other failures as runInTransaction.
    static constexpr int defaultWriteAttempts = 5;
    static constexpr int repeatableLockWaitSeconds = 2;
    bool runRepeatable(const std::function<void(vestrola::db::FbTransaction&)>& work,
                       int attempts = defaultWriteAttempts);

    // Tests only: the ladder stops after this step (files of older versions are built with it).
    void setStopAfterStepForTests(int step) { m_stopAfterStep = step; }

    static QString notConnectedMessage();

    // --- Register and product-base storage ---

    // Lookups in two forms: the plain one gives nullopt both for "no such row" and for a failure (ErrorMessage
    // set); the Find form tells them apart (false: could not tell, ErrorMessage set; true: `kkt`/`base` holds the
    // row or nullopt when there is none).
    std::optional<TQuarKKT> GetKkt(int kktID);
    bool FindKkt(int kktID, std::optional<TQuarKKT>& kkt);
    QString GetKktBaseVer(int kktID);
    bool GetKktList(TQuarKKTCollection& kktList);  // appends
    bool InsertKKT(TQuarKKT* kkt);                 // fills kkt->ID
    bool UpdateKKT(const TQuarKKT* kkt);
    bool DeleteKKT(int kktID);
    // The bases ordered by identity; the first form is empty on a failure (ErrorMessage set), the second says so.
    TProdBaseCollection GetProdBaseList();
    bool GetProdBaseList(TProdBaseCollection& list);
    // The bases with the number of registers that use each, read in one query (the base directory greys the
    // unused ones).
    bool GetProdBaseListWithUse(std::vector<TProdBaseUse>& list);
    std::optional<int> GetProdBaseCount();  // nullopt on a failure
    std::optional<TProdBase> GetProdBase(int id);
    bool FindProdBase(int baseID, std::optional<TProdBase>& base);
    QString GetProdBaseVer(int baseID);
    std::optional<int> GetProdBaseKKtCount(int baseID);  // nullopt on a failure
    // The registers that use a base (the list is replaced); false when they could not be read.
    bool GetProdBaseKKtList(int baseID, TQuarKKTCollection& list);
    // false when it could not be told; `used` then stays false and must not be read as "unused".
    bool ProdBaseIsUsed(int baseID, bool& used);
    bool InsertProdBase(TProdBase* prodBase);  // fills prodBase->ID when it was 0
    bool UpdateProdBase(const TProdBase* prodBase);
    // Refuses a base that a register uses ("Удаление невозможно. …" with the registers in ErrorMessage).
    bool DeleteProdBase(int prodBaseID);

    // ===== Product storage, sales storage and CSV files (tdbhelper_products.cpp, tdbhelper_sales.cpp,
    // tdbhelper_csv.cpp) =====

    // Product list behind the grid: `mt` is refilled with the base's products, filtered (name pattern %w1% %w2%…,
    // barcode, code and price alternatives), marked-only and ordered by `sortField` (a PRODUCTS column name;
    // anything else means no order), descending when `sortDir`.
    bool GetProdList(int baseID, TProductCollection& mt, const QString& filterText, bool onlyMarked,
                     const QString& sortField, bool sortDir);
    // The same rows one at a time, as they are read, without holding the list (long outputs). False on failure
    // (ErrorMessage set); the rows handed over before it stay handed over.
    bool ForEachProduct(int baseID, const QString& filterText, bool onlyMarked, const QString& sortField, bool sortDir,
                        const std::function<void(const TProduct&)>& row);
    // Record form: name pattern %w1% w2%…, no price alternative. nullopt on failure (ErrorMessage set).
    std::optional<TProductCollection> GetProdList(int baseID, const QString& filterText, bool onlyMarked,
                                                  const QString& sortField, bool sortDir);
    // Counts and identity lookups tell "none" (0) from "could not tell" (nullopt, ErrorMessage set).
    std::optional<int> GetProductsCount(int baseID);
    std::optional<int> GetMarkedProductCount(int baseID);
    std::optional<TProduct> GetProductByID(int id);
    std::optional<int> GetProductIDByCode(int baseID, int prodCode);
    std::optional<int> GetProductIDByBarCode(int baseID, const QString& barCode);
    std::optional<TProduct> GetProductByCode(int baseID, int prodCode);
    std::optional<TProduct> GetProductByBarCode(int baseID, const QString& barCode);
    // A free code of the base (1 or more); 0 when it could not be read (ErrorMessage set).
    int GetUniqueProductCode(int baseID);
    // The three checks before a base is written to a register, one by one: Failed with the offending code or
    // barcode in the out argument; Unknown when the database could not be asked (also when not connected).
    TCheckResult CheckUniqueProdCode(int baseID, int& firstNotUniqueProdCode);
    TCheckResult CheckRangeProdCode(int baseID, int& firstErrProdCode);
    TCheckResult CheckUniqueProdBarCode(int baseID, QString& firstNotUniqueProdBarCode);
    // All of them at once in one transaction, in the order range, codes, barcodes (barcodes only when
    // `uniqueBarCode`, the setting "ProdBase"/"UniqueBarCode"): true with the result in `check` (the first failed
    // check and its product), false when the database could not tell (ErrorMessage set).
    bool CheckProdBaseForWrite(int baseID, bool uniqueBarCode, TProdBaseWriteCheck& check);
    bool InsertProduct(TProduct* product);  // fills product->ID when it was 0
    bool UpdateProduct(const TProduct* product);
    // Writes `product` over its row only when the row still holds `before` (the product as this operator read
    // it): Changed, with the message "Товар изменён или удалён другим оператором…" in ErrorMessage(), when another
    // operator changed or deleted it meanwhile; nothing is written then and the caller reads the row again.
    enum class RowWrite { Written, Changed, Failed };
    RowWrite UpdateProductIfUnchanged(const TProduct& before, const TProduct& product);
    bool DeleteProduct(int productID);
    bool DeleteProducts(int baseID, bool onlyMarked);
    bool MarkProducts(int baseID);
    bool UnMarkProducts(int baseID);
    // Sets one column (a PRODUCTS column name) for the base's products, only product `productID` when it is not
    // 0, only marked ones when `onlyMarked`.
    bool UpdateFieldValue(int baseID, const QString& fieldName, const QVariant& value, int productID, bool onlyMarked);
    // Replaces the base's products by `products` (all fields but BaseID, ID and Marked) in one transaction.
    bool SaveProducts(int baseID, const TProductCollection& products);
    bool Products_Convert_Marking_To_PPR(int baseID);
    bool Products_Convert_PPR_To_Marking(int baseID);

    // Sales journal of a register: every shift of `salesData` replaces the stored shift with the same fiscal
    // storage number and shift number; the whole journal lands in one transaction.
    bool SaveSales(int kktID, const TQuarSalesData& salesData);
    // Whether the register has a sales journal; false when it could not be told (ErrorMessage set).
    bool CheckSales(int kktID, bool& hasSales);
    bool DeleteShift(int kktID, const QString& fnNum, int shiftNum);
    bool InsertShiftInfo(int kktID, const TQuarSalesData* salesData, int idx, int& shiftID);
    bool InsertCheckInfo(int shiftID, const TCheck& check, int& checkID);
    bool InsertSaleInfo(int checkID, const TSale& sale, int& saleID);

    // The stored journal as the journal window reads it: the checks of a register in a period of whole days
    // (CHECKS joined with SHIFTS, by date and time), narrowed to the checks that hold a product of a code or a name
    // when asked; the sale lines of a check in stored order; or both in one read. Out lists are refilled; false on
    // failure (ErrorMessage set).
    bool GetSalesJournalChecks(const TSalesJournalQuery& query, QList<TSalesJournalRow>& checks);
    bool GetCheckSales(int checkID, QList<TSalesJournalRow>& sales);
    bool GetSalesJournal(const TSalesJournalQuery& query, QList<TSalesJournalCheck>& checks);

    // CSV files of a product base.
    bool ExportToCSV(int baseID, const QString& fileName, const QString& filterText, bool onlyMarked,
                     const QStringList& fieldList, const QString& separator, bool comma, int codePage,
                     const QStringList& extStrLst, const QString& sortField, bool sortDir,
                     int* exportedCount = nullptr);
    // The whole import lands in one transaction (clearing first included) or not at all. `errorList` receives
    // the rows with bad values and the refused repeats; `storedCount` (optional) the number of products stored.
    bool ImportFromCSV(int baseID, const QString& fileName, const QStringList& fieldList, const QString& separator,
                       bool comma, int codePage, bool skipRecords, bool clearFlag, bool uniqueBarCode, int impBeginStr,
                       QStringList& errorList, int* storedCount = nullptr);
    // ===== end of product storage, sales storage and CSV files =====

private:
    bool connectPlain(const QString& dbPath, const QString& charset = QStringLiteral("UTF8"));

    std::unique_ptr<vestrola::db::FbConnection> m_connection;
    QString m_errorMessage;
    QString m_connectNotice;
    QString m_password;
    int m_stopAfterStep;
    bool m_databaseNotFound = false;
};
