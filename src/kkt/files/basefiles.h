#pragma once

// kkt/files: the base files of a product base (goods-base JSON, register cfg files) and the FTP upload.

#include "kkt/protocol/drivermessages.h"
#include "kkt/protocol/quarproduct.h"
#include "model/records.h"
#include "util/result.h"

#include <QDate>
#include <QString>

class TDBHelper;
class TPQQuarionOfflineProtocol;

// The products of the current view of a base: filter text, only-marked view and the table's order.
struct TBaseFileProductView {
    QString filterText;
    bool onlyMarked = false;
    QString sortField = QStringLiteral("PROD_CODE");
    bool sortDesc = false;
};

// Import and export of a product base in files: the goods-base JSON of the base's version (UTF-8 without a
// byte-order mark) and the register's own binary base file ("cfg", converted by the driver service). The window
// and the command line ask their questions themselves; this class runs the checks, the conversion and the storage
// and returns the message to show in a failed Result. Every operation blocks the calling thread (the driver calls
// are bounded by their time-outs).
class TBaseFileHelper {
public:
    static constexpr int MaxBaseSize = 10000;
    static constexpr int SupportedProtocolVer = 3;

    using ProductView = TBaseFileProductView;

    explicit TBaseFileHelper(TDBHelper* dbHelper = nullptr);

    TDBHelper* DBHelper = nullptr;
    QString DriverAddress = QString::fromUtf16(kkt::DefaultDriverIP);
    int DriverPort = kkt::DefaultDriverPort;
    bool UniqueBarCode = true;  // "ProdBase"/"UniqueBarCode": barcodes are checked before a cfg export
    // The exchange log of the driver client.
    bool LogEnabled = false;
    QString LogDirectory;
    QString LogFileName;
    // The date the 22 % rate check compares with; invalid means today.
    QDate Today;

    Result<> ExportToJson(int baseID, const QString& fileName, const ProductView& view = {});
    Result<> ExportToCfg(int baseID, const QString& fileName, const ProductView& view = {});
    // Both imports replace the base's products in one transaction, or leave them as they were.
    Result<> ImportFromJson(int baseID, const QString& fileName);
    Result<> ImportFromCfg(int baseID, const QString& fileName);

    // Products written to or read from the file by the last successful operation.
    int ProductCount() const { return m_productCount; }
    // After a cfg export refused by the checks of the base: the product named in the message (0: none).
    int OffendingProductID() const { return m_offendingProductID; }

    // The base's name as a file name: without / \ : * ? " < > |.
    static QString ProposedFileName(const QString& baseName);
    // Why the VAT rates of `products` cannot be exported in base version `baseVer` on `today`; empty when they can.
    static QString RateCheckText(const TProductCollection& products, const QString& baseVer, const QDate& today);
    // The checks of the driver that answered GetDriverInfo for base files of version `baseVer`; empty when it
    // can be used.
    static QString DriverCheckText(const TPQQuarionOfflineProtocol& client, const QString& baseVer);
    // "Драйвер ККТ по адресу HOST:PORT не отвечает ..." of base files.
    static QString DriverNotAnsweringText(const QString& address, int port);

    // The products of a goods-base JSON file's bytes for a base of version `baseVer` (appended to `products`);
    // a failure when the file is not such a file or is of another version.
    static Result<> ReadJsonBaseFile(const QByteArray& data, const QString& baseVer, TQuarProductCollection& products);

    static TQuarProduct toQuarProduct(const TProduct& product);
    // A new product (defaults of a new record) with the exchanged fields of `product`.
    static TProduct fromQuarProduct(const TQuarProduct& product);

private:
    Result<> requireDb();
    // Base version of `baseID`; a failure when the base is missing.
    Result<QString> baseVersion(int baseID);
    Result<> exportedProducts(int baseID, const ProductView& view, TProductCollection& products);
    // Connects and runs the driver checks; a failure disconnects the client.
    Result<> connectDriver(TPQQuarionOfflineProtocol& client, const QString& baseVer);
    Result<> replaceProducts(int baseID, const TQuarProductCollection& products, const QString& failurePrefix);

    int m_productCount = 0;
    int m_offendingProductID = 0;
};
