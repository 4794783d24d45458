#pragma once

// db/store: the product, register, product-base, sales and settings stores, reached through TDBHelper.

#include "db/firebird/fbconnection.h"
#include "db/store/prodbasecheck.h"
#include "db/store/salesjournal.h"
#include "model/quarsales.h"
#include "model/records.h"
#include "util/result.h"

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
// connection and returns a Result: the value, or the message of the failure (not connected, the server's text).
// A lookup answers Result<std::optional<T>>, so that "no such row" and "could not tell" stay apart. No exception
// leaves a public call.
class TDBHelper {
public:
    TDBHelper();
    ~TDBHelper();  // disconnects
    TDBHelper(const TDBHelper&) = delete;
    TDBHelper& operator=(const TDBHelper&) = delete;

    // --- Database file, schema and connection ---

    // Creates a new empty file (the schema is built by the next DBConnect) and leaves it disconnected.
    // The client-library path of the original program has no meaning for the embedded engine here and is ignored.
    Result<> CreateDatabase(const QString& dbPath, const QString& fbClientDllPath = {});
    // Connects and brings the schema to the current version (backing up through OnDBUpdate before each step).
    Result<> DBConnect(const QString& dbPath, const QString& fbClientDllPath = {});
    void disconnect();
    bool isConnected() const;
    QString databasePath() const;

    // Default character set of the connected file, e.g. "UTF8".
    Result<QString> GetDefaultCharSetName();
    // Replaces the content of every table of the connected file by the same table of another file (opened with
    // the WIN1251 connection character set, so older single-byte files arrive translated), then copies the
    // generator values.
    Result<> CopyContentFromDatabase(const QString& sourceDBPath);
    // The names of the user generators.
    Result<QStringList> GetGeneratorNames();
    // Restarts a generator (the name must be one of GetGeneratorNames()).
    Result<> SetGeneratorValue(const QString& generatorName, int value);
    // Schema version of the connected file (-1: none).
    Result<int> schemaVersion();
    // Rows of the main tables of the connected file.
    struct ContentCounts {
        int bases = 0;
        int registers = 0;
        int products = 0;
        int shifts = 0;
    };
    Result<ContentCounts> GetContentCounts();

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
    // данных"; a failure: rolled back, with the server's text.
    Result<> runInTransaction(const std::function<void(vestrola::db::FbTransaction&)>& work);
    // Same for reads (read-only transaction, rolled back at the end).
    Result<> runReadOnly(const std::function<void(vestrola::db::FbTransaction&)>& work);
    // For work that may be repeated as a whole (it reads what it needs inside the transaction and keeps nothing
    // from an earlier attempt). The transaction waits up to repeatableLockWaitSeconds for rows and keys another
    // operator holds; a conflict with another operator (an update conflict, a deadlock, a product code that
    // another operator stored meanwhile) rolls it back and runs `work` again in a new one, up to `attempts` times,
    // with a short pause that grows. A wait that timed out, or the attempts run out: a failure with the conflict
    // message. Other failures as runInTransaction.
    static constexpr int defaultWriteAttempts = 5;
    static constexpr int repeatableLockWaitSeconds = 2;
    Result<> runRepeatable(const std::function<void(vestrola::db::FbTransaction&)>& work,
                       int attempts = defaultWriteAttempts);

    // Tests only: the ladder stops after this step (files of older versions are built with it).
    void setStopAfterStepForTests(int step) { m_stopAfterStep = step; }

    static QString notConnectedMessage();

    // --- Register and product-base storage ---

    // Lookups: the row, nullopt when there is none, or the failure that kept them from telling.
    Result<std::optional<TQuarKKT>> GetKkt(int kktID);
    Result<QString> GetKktBaseVer(int kktID);           // empty when there is no such register
    Result<> GetKktList(TQuarKKTCollection& kktList);  // appends
    Result<> InsertKKT(TQuarKKT* kkt);                 // fills kkt->ID
    Result<> UpdateKKT(const TQuarKKT* kkt);
    Result<> DeleteKKT(int kktID);
    // The bases ordered by identity.
    Result<TProdBaseCollection> GetProdBaseList();
    // The bases with the number of registers that use each, read in one query (the base directory greys the
    // unused ones).
    Result<> GetProdBaseListWithUse(std::vector<TProdBaseUse>& list);
    Result<int> GetProdBaseCount();
    Result<std::optional<TProdBase>> GetProdBase(int baseID);
    Result<QString> GetProdBaseVer(int baseID);  // empty when there is no such base
    Result<int> GetProdBaseKKtCount(int baseID);
    // The registers that use a base (the list is replaced).
    Result<> GetProdBaseKKtList(int baseID, TQuarKKTCollection& list);
    Result<bool> ProdBaseIsUsed(int baseID);
    Result<> InsertProdBase(TProdBase* prodBase);  // fills prodBase->ID when it was 0
    Result<> UpdateProdBase(const TProdBase* prodBase);
    // Refuses a base that a register uses ("Удаление невозможно. …" with the registers).
    Result<> DeleteProdBase(int prodBaseID);

    // ===== Product storage, sales storage and CSV files (tdbhelper_products.cpp, tdbhelper_sales.cpp,
    // tdbhelper_csv.cpp) =====

    // Product list behind the grid: `mt` is refilled with the base's products, filtered (name pattern %w1% %w2%…,
    // barcode, code and price alternatives), marked-only and ordered by `sortField` (a PRODUCTS column name;
    // anything else means no order), descending when `sortDir`.
    Result<> GetProdList(int baseID, TProductCollection& mt, const QString& filterText, bool onlyMarked,
                     const QString& sortField, bool sortDir);
    // The same rows one at a time, as they are read, without holding the list (long outputs). The rows handed over
    // before a failure stay handed over.
    Result<> ForEachProduct(int baseID, const QString& filterText, bool onlyMarked, const QString& sortField, bool sortDir,
                        const std::function<void(const TProduct&)>& row);
    // Record form: name pattern %w1% w2%…, no price alternative.
    Result<TProductCollection> GetProdList(int baseID, const QString& filterText, bool onlyMarked,
                                                  const QString& sortField, bool sortDir);
    // Counts and identity lookups: "none" is 0 (an identity) or nullopt (a product), never a failure.
    Result<int> GetProductsCount(int baseID);
    Result<int> GetMarkedProductCount(int baseID);
    Result<std::optional<TProduct>> GetProductByID(int id);
    Result<int> GetProductIDByCode(int baseID, int prodCode);
    Result<int> GetProductIDByBarCode(int baseID, const QString& barCode);
    Result<std::optional<TProduct>> GetProductByCode(int baseID, int prodCode);
    Result<std::optional<TProduct>> GetProductByBarCode(int baseID, const QString& barCode);
    // A free code of the base (1 or more).
    Result<int> GetUniqueProductCode(int baseID);
    // The three checks before a base is written to a register, one by one: Failed with the offending code or
    // barcode in the out argument; a failure when the database could not be asked (also when not connected).
    Result<TCheckResult> CheckUniqueProdCode(int baseID, int& firstNotUniqueProdCode);
    Result<TCheckResult> CheckRangeProdCode(int baseID, int& firstErrProdCode);
    Result<TCheckResult> CheckUniqueProdBarCode(int baseID, QString& firstNotUniqueProdBarCode);
    // All of them at once in one transaction, in the order range, codes, barcodes (barcodes only when
    // `uniqueBarCode`, the setting "ProdBase"/"UniqueBarCode"): the first failed check and its product.
    Result<TProdBaseWriteCheck> CheckProdBaseForWrite(int baseID, bool uniqueBarCode);
    Result<> InsertProduct(TProduct* product);  // fills product->ID when it was 0
    Result<> UpdateProduct(const TProduct* product);
    // Writes `product` over its row only when the row still holds `before` (the product as this operator read
    // it): Changed when another operator changed or deleted it meanwhile (productChangedMessage() tells the
    // user); nothing is written then and the caller reads the row again.
    enum class RowWrite { Written, Changed };
    Result<RowWrite> UpdateProductIfUnchanged(const TProduct& before, const TProduct& product);
    // "Товар изменён или удалён другим оператором…"
    static QString productChangedMessage();
    Result<> DeleteProduct(int productID);
    Result<> DeleteProducts(int baseID, bool onlyMarked);
    Result<> MarkProducts(int baseID);
    Result<> UnMarkProducts(int baseID);
    // Sets one column (a PRODUCTS column name) for the base's products, only product `productID` when it is not
    // 0, only marked ones when `onlyMarked`.
    Result<> UpdateFieldValue(int baseID, const QString& fieldName, const QVariant& value, int productID, bool onlyMarked);
    // Replaces the base's products by `products` (all fields but BaseID, ID and Marked) in one transaction.
    Result<> SaveProducts(int baseID, const TProductCollection& products);
    Result<> Products_Convert_Marking_To_PPR(int baseID);
    Result<> Products_Convert_PPR_To_Marking(int baseID);

    // Sales journal of a register: every shift of `salesData` replaces the stored shift with the same fiscal
    // storage number and shift number; the whole journal lands in one transaction.
    Result<> SaveSales(int kktID, const TQuarSalesData& salesData);
    // Whether the register has a sales journal.
    Result<bool> CheckSales(int kktID);
    Result<> DeleteShift(int kktID, const QString& fnNum, int shiftNum);
    // The single inserts give the identity of the new row.
    Result<int> InsertShiftInfo(int kktID, const TQuarSalesData* salesData, int idx);
    Result<int> InsertCheckInfo(int shiftID, const TCheck& check);
    Result<int> InsertSaleInfo(int checkID, const TSale& sale);

    // The stored journal as the journal window reads it: the checks of a register in a period of whole days
    // (CHECKS joined with SHIFTS, by date and time), narrowed to the checks that hold a product of a code or a name
    // when asked; the sale lines of a check in stored order; or both in one read. Out lists are refilled.
    Result<> GetSalesJournalChecks(const TSalesJournalQuery& query, QList<TSalesJournalRow>& checks);
    Result<> GetCheckSales(int checkID, QList<TSalesJournalRow>& sales);
    Result<> GetSalesJournal(const TSalesJournalQuery& query, QList<TSalesJournalCheck>& checks);

    // CSV files of a product base. The export gives the number of products written.
    Result<int> ExportToCSV(int baseID, const QString& fileName, const QString& filterText, bool onlyMarked,
                            const QStringList& fieldList, const QString& separator, bool comma, int codePage,
                            const QStringList& extStrLst, const QString& sortField, bool sortDir);
    // The whole import lands in one transaction (clearing first included) or not at all; it gives the number of
    // products stored. `errorList` receives the rows with bad values and the refused repeats.
    Result<int> ImportFromCSV(int baseID, const QString& fileName, const QStringList& fieldList,
                              const QString& separator, bool comma, int codePage, bool skipRecords, bool clearFlag,
                              bool uniqueBarCode, int impBeginStr, QStringList& errorList);
    // ===== end of product storage, sales storage and CSV files =====

private:
    Result<> connectPlain(const QString& dbPath, const QString& charset = QStringLiteral("UTF8"));

    std::unique_ptr<vestrola::db::FbConnection> m_connection;
    QString m_connectNotice;
    QString m_password;
    int m_stopAfterStep;
    bool m_databaseNotFound = false;
};
