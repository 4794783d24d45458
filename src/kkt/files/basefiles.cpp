/*
 * Moves a product base between the database and a JSON or CFG file. An export reads the base
 * version and the products of the current view, checks tax rates, converts the products and writes
 * the file whole; an import reads the file, compares its version with that of the base and hands
 * the products to replaceProducts. JSON is built and parsed inside the program, while CFG is
 * converted by the KKT driver and so needs a connected session. Checks come before the final
 * write, so a refused operation leaves the target file or the stored base untouched. The product
 * count is reset at the start and set after success.
 */
#include "kkt/files/basefiles.h"

#include "db/store/tdbhelper.h"
#include "kkt/files/goodsfilecheck.h"
#include "kkt/flows/kktflowconvert.h"
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"
#include "model/taxrules.h"
#include "util/commonhelper.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// Larger base files are refused before they are read: a full base of 10000 products takes a few megabytes.
constexpr qint64 MaxBaseFileSize = 32 * 1024 * 1024;

// Time-outs of the driver calls for base files.
constexpr int ConnectTimeout = 5000;
constexpr int ReadTimeout = 5000;
constexpr int ReadTimeoutConstant = 3000;

// Versions are compared as numbers because text order misleads: as text, "1.10" sorts before
// "1.9".
qint64 ver(QStringView text)
{
    return TCommonHelper::VerToInt(text);
}

// A path as the user may paste it: the double quotes around (or inside) it are dropped.
QString cleanPath(const QString& fileName)
{
    QString path = fileName;
    path.remove(u'"');
    return path;
}

QString fileFailure(const QString& path, const QString& reason)
{
    return path + u": "_s + reason;
}

// Writes `data` whole or not at all (the previous file stays when anything fails).
Result<> writeWholeFile(const QString& path, const QByteArray& data)
{
    // QSaveFile collects the data in a temporary file and puts it in place of the target at
    // commit. Leaving this function without a commit discards the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(fileFailure(path, file.errorString()));
    // A short write counts as a failure, and then commit is not reached, so a truncated file
    // cannot replace the old one.
    if (file.write(data) != data.size() || !file.commit())
        return Failure(fileFailure(path, file.errorString()));
    return {};
}

Result<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    // A directory fails this test as well as a missing path, and both are reported as a file not
    // found.
    if (!QFileInfo(path).isFile())
        return Failure(fileFailure(path, u"файл не найден"_s));
    if (!file.open(QIODevice::ReadOnly))
        return Failure(fileFailure(path, file.errorString()));
    // The limit is 33554432 bytes, and a file of exactly that size still passes.
    if (file.size() > MaxBaseFileSize)
        return Failure(fileFailure(path, u"файл слишком большой для базы товаров"_s));
    QByteArray data = file.readAll();
    // readAll has no failure result of its own: after an error it returns whatever it got. Without
    // this test a partly read base would go on to the import.
    if (file.error() != QFileDevice::NoError)
        return Failure(fileFailure(path, file.errorString()));
    return data;
}

QString versionMismatchText(const QString& head, const QString& kind, const QString& fileVer, const QString& baseVer)
{
    return head + u"\r\n\r\nВерсия базы товаров в "_s + kind + u" файле ("_s + fileVer + u") не совпадает"_s +
           u"\r\n"_s + u"с версией базы в параметрах ККТ программы ("_s + baseVer + u")"_s;
}

const QString& jsonReadHead()
{
    static const QString text = u"Не удается прочитать базу товаров из JSON файла"_s;
    return text;
}

const QString& cfgReadHead()
{
    static const QString text = u"Не удается прочитать базу товаров из CFG файла"_s;
    return text;
}

const QString& cfgWriteHead()
{
    static const QString text = u"Не удается записать базу товаров в CFG файл"_s;
    return text;
}

// Ends the driver session of a base-file operation whatever happens.
struct DisconnectGuard {
    // Held by reference, so the client must be declared before the guard: locals are destroyed in
    // reverse order, and the client is then still alive when Disconnect runs.
    TPQQuarionOfflineProtocol& client;
    ~DisconnectGuard() { client.Disconnect(); }
};

}  // namespace

TBaseFileHelper::TBaseFileHelper(TDBHelper* dbHelper) : DBHelper(dbHelper) {}

// The export and import methods call this first, because the later steps use DBHelper without
// testing it again.
Result<> TBaseFileHelper::requireDb()
{
    if (DBHelper)
        return {};
    return Failure(u"Property DBHelper not assigned"_s);
}

// Two levels are told apart: a failed Result means the database could not be read, while a
// successful one with an empty optional means there is no such base.
Result<QString> TBaseFileHelper::baseVersion(int baseID)
{
    const Result<std::optional<TProdBase>> base = DBHelper->GetProdBase(baseID);
    if (!base)
        return Failure(operationFailed(base.error()));
    if (!*base)
        return Failure(u"Не выбрана база товаров"_s);
    return (*base)->BaseVer;
}

// Reads the products as the view shows them, with its filter, marked-only switch and sorting, so
// an export can hold fewer products than the base.
Result<> TBaseFileHelper::exportedProducts(int baseID, const ProductView& view, TProductCollection& products)
{
    if (Result<> read =
            DBHelper->GetProdList(baseID, products, view.filterText, view.onlyMarked, view.sortField, view.sortDesc);
        !read)
        return Failure(operationFailed(read.error()));
    // The cut comes after sorting, so the view's order decides which products stay. The rest are
    // dropped without an error, and the reported count is that of the shortened list.
    if (products.Count() > MaxBaseSize) {
        TProductCollection first;
        first.reserve(MaxBaseSize);
        for (int i = 0; i < MaxBaseSize; ++i)
            first.Add(products.Items(i));
        products = std::move(first);
    }
    return {};
}

// Characters are removed, not replaced: "Shop: A/B?" becomes "Shop AB". A name made up of
// forbidden characters alone gives an empty text.
QString TBaseFileHelper::ProposedFileName(const QString& baseName)
{
    QString name = baseName;
    static constexpr QStringView forbidden = u"/\\:*?\"<>|";
    name.removeIf([](QChar c) { return forbidden.contains(c); });
    return name;
}

// Returns the first problem found, or an empty text when the rates are acceptable. The 5% and 7%
// group is tested before 22%, and for 22% the base version is tested before the date.
QString TBaseFileHelper::RateCheckText(const TProductCollection& products, const QString& baseVer, const QDate& today)
{
    if (anyTaxRateOf(products, TaxRateGroup::Vat5And7) && !baseVerAllowsVat5And7(baseVer))
        return vat5And7NotSupportedText(baseVer);
    if (anyTaxRateOf(products, TaxRateGroup::Vat22)) {
        if (!baseVerAllowsVat22(baseVer))
            return vat22NotSupportedText(baseVer);
        // An invalid date stands for "not set" and is replaced by the system date; a valid one
        // takes precedence over the clock. The start day itself is accepted.
        const QDate day = today.isValid() ? today : QDate::currentDate();
        if (day < vat22StartDate())
            return u"НДС 22% можно будет использовать начиная с 01.01.2026 г."_s;
    }
    return {};
}

QString TBaseFileHelper::DriverNotAnsweringText(const QString& address, int port)
{
    return u"Драйвер ККТ по адресу "_s + address + u':' + QString::number(port) + u" не отвечает"_s + u"\r\n\r\n"_s +
           u"Проверьте, что на указанном ПК установлен"_s + u"\r\n"_s + u"\"Драйвер "_s + u"ККТ"_s +
           u" Кварион\" (установлена и запущена"_s + u"\r\n"_s + u"служба \"PQ_korvanex\")."_s;
}

// Needs the data that GetDriverInfo has filled in, so it runs after that call. The tests stop at
// the first problem, and an empty text means the driver fits.
QString TBaseFileHelper::DriverCheckText(const TPQQuarionOfflineProtocol& client, const QString& baseVer)
{
    const TDriverInfo& info = client.DriverInfo();
    if (info.Locale != u"ru")
        return u"Необходима установка Российской версии\r\nдрайвера ККТ (служба \"PQ_korvanex\")"_s;
    if (ver(info.DriverVer) < ver(kkt::MinDriverVersion))
        return kkt::driverTooOldText();
    // The driver may know a newer base version than the one exported or imported, but not an older
    // one.
    if (ver(info.DriverBaseVer) < ver(baseVer))
        return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
    // The major protocol version must match exactly. A lower one asks the user to update the
    // driver, a higher one to update this program.
    if (info.ProtocolVerMajor < SupportedProtocolVer)
        return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
    if (info.ProtocolVerMajor > SupportedProtocolVer)
        return u"Необходимо обновить программу \"Vestrola\""_s;
    return {};
}

// On success the session stays open and the caller must end it. On failure the method disconnects
// by itself, which is why callers create their DisconnectGuard after the success test.
Result<> TBaseFileHelper::connectDriver(TPQQuarionOfflineProtocol& client, const QString& baseVer)
{
    // Logging is set before Connect, so the connection attempt itself falls under these settings.
    client.SetLogParams(LogEnabled, LogDirectory, LogFileName);
    if (const Result<> joined = client.Connect(DriverAddress, DriverPort, ConnectTimeout, ReadTimeout,
                                               ReadTimeoutConstant);
        !joined) {
        const QString& message = joined.error();
        // The cause is recognized by its text alone. A refused or timed-out connection becomes the
        // hint about the driver service; other messages are passed on as they came. A change of
        // these texts in the connection code must be repeated here.
        const bool silent = message.contains(u"Connection refused") || message.contains(u"Connect timed out");
        client.Disconnect();
        return Failure(operationFailed(silent ? DriverNotAnsweringText(DriverAddress, DriverPort) : message));
    }
    if (const Result<> info = client.GetDriverInfo(); !info) {
        const QString& message = info.error();
        client.Disconnect();
        // A driver that does not know the information request is treated as too old, so the user
        // is told to update it and is not shown the raw answer.
        if (message == u"Неизвестная команда")
            return Failure(u"Необходимо обновить \"Драйвер ККТ Кварион\""_s);
        // The port accepted the connection but no answer followed. The user gets the same hint as
        // when the connection could not be made.
        if (message == u"Read Timeout")
            return Failure(DriverNotAnsweringText(DriverAddress, DriverPort));
        return Failure(u"Ошибка соединения с драйвером ККТ\r\n\r\n"_s + message);
    }
    const QString problem = DriverCheckText(client, baseVer);
    if (!problem.isEmpty()) {
        client.Disconnect();
        return Failure(problem);
    }
    return {};
}

// Shared last step of both imports. The products are converted into a complete list first and then
// handed over in a single SaveProducts call, so conversion is finished before the stored base is
// touched. The prefix lets each import name its own failure.
Result<> TBaseFileHelper::replaceProducts(int baseID, const TQuarProductCollection& products,
                                          const QString& failurePrefix)
{
    TProductCollection stored;
    stored.reserve(products.Count());
    for (const TQuarProduct& p : products)
        stored.Add(fromQuarProduct(p));
    if (Result<> saved = DBHelper->SaveProducts(baseID, stored); !saved)
        return Failure(failurePrefix + u"\r\n\r\n"_s + saved.error());
    // Set after the save has succeeded, so a failed import keeps the 0 set at its start.
    m_productCount = stored.Count();
    return {};
}

TQuarProduct TBaseFileHelper::toQuarProduct(const TProduct& p)
{
    return kkt::flow::toQuarProduct(p);
}

TProduct TBaseFileHelper::fromQuarProduct(const TQuarProduct& q)
{
    return kkt::flow::toProduct(q);
}

// ---- export

Result<> TBaseFileHelper::ExportToJson(int baseID, const QString& fileName, const ProductView& view)
{
    m_productCount = 0;
    if (Result<> ready = requireDb(); !ready)
        return ready;
    const Result<QString> version = baseVersion(baseID);
    if (!version)
        return failureOf(version);
    const QString& baseVer = *version;
    TProductCollection products;
    if (Result<> read = exportedProducts(baseID, view, products); !read)
        return read;
    // The check covers the products being exported, not the whole base. A 22% product hidden by
    // the view's filter does not stop the export.
    const QString rates = RateCheckText(products, baseVer, Today);
    if (!rates.isEmpty())
        return Failure(rates);

    TQuarProductCollection quar;
    quar.reserve(products.Count());
    for (const TProduct& p : products)
        quar.Add(toQuarProduct(p));
    QJsonObject json;
    TPQQuarionOfflineProtocol::ProductsToJson(quar, baseVer, json);
    // The path is cleaned here, at the moment of writing, so a path pasted with quotes works.
    if (Result<> written = writeWholeFile(cleanPath(fileName), TPQQuarionOfflineProtocol::JsonText(json).toUtf8());
        !written)
        return Failure(operationFailed(written.error()));
    m_productCount = products.Count();
    return {};
}

// Stricter than the JSON export: it also applies the checks of a base meant for a register,
// refuses an empty selection and needs a driver that answers. The steps that need the database
// alone come first, so the driver is contacted once the products are known to be acceptable.
Result<> TBaseFileHelper::ExportToCfg(int baseID, const QString& fileName, const ProductView& view)
{
    m_productCount = 0;
    m_offendingProductID = 0;
    if (Result<> ready = requireDb(); !ready)
        return ready;
    const Result<QString> version = baseVersion(baseID);
    if (!version)
        return failureOf(version);
    const QString& baseVer = *version;
    const Result<int> count = DBHelper->GetProductsCount(baseID);
    if (!count)
        return Failure(operationFailed(count.error()));
    // This count concerns the whole base. A filter that matches nothing in a filled base is caught
    // by the second test, after the products are read.
    if (*count <= 0)
        return Failure(u"Нет товаров для экспорта"_s);

    // The checks of a base that goes to a register.
    const Result<TProdBaseWriteCheck> check = DBHelper->CheckProdBaseForWrite(baseID, UniqueBarCode);
    if (!check)
        return Failure(operationFailed(check.error()));
    // The check is given the base and not the view, so a faulty product stops the export even when
    // the filter hides it. Its id is kept to let the caller point to it; after other failures the
    // id stays 0.
    if (!check->passed()) {
        m_offendingProductID = check->productID;
        return Failure(check->message());
    }

    TProductCollection products;
    if (Result<> read = exportedProducts(baseID, view, products); !read)
        return read;
    if (products.Count() == 0)
        return Failure(u"Нет товаров для экспорта"_s);
    const QString rates = RateCheckText(products, baseVer, Today);
    if (!rates.isEmpty())
        return Failure(rates);

    TPQQuarionOfflineProtocol client;
    if (Result<> joined = connectDriver(client, baseVer); !joined)
        return joined;
    DisconnectGuard guard{client};
    // This can be tested only now, because the driver's version is known after connectDriver. The
    // guard above ends the session on this return too.
    if (anyTaxRateOf(products, TaxRateGroup::Vat22) && !kkt::driverAllowsVat22(client.DriverInfo()))
        return Failure(kkt::driverTooOldForVat22Text());

    TQuarProductCollection quar;
    quar.reserve(products.Count());
    for (const TProduct& p : products)
        quar.Add(toQuarProduct(p));
    QString base64;
    if (Result<> converted = client.ConvertBaseToBin(quar, baseVer, base64); !converted)
        return Failure(cfgWriteHead() + u"\r\n\r\n"_s + converted.error());
    // With the abort option a foreign character makes decoding fail. By default Qt skips such
    // characters, and a damaged answer would be written as a base file. An empty answer decodes
    // without error, so it is tested separately.
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return Failure(cfgWriteHead() + u"\r\n\r\n"_s + u"Драйвер ККТ вернул данные не в формате Base64"_s);
    if (Result<> written = writeWholeFile(cleanPath(fileName), decoded.decoded); !written)
        return Failure(cfgWriteHead() + u"\r\n\r\n"_s + written.error());
    m_productCount = products.Count();
    return {};
}

// ---- import

Result<> TBaseFileHelper::ImportFromJson(int baseID, const QString& fileName)
{
    m_productCount = 0;
    if (Result<> ready = requireDb(); !ready)
        return ready;
    const Result<QString> baseVer = baseVersion(baseID);
    if (!baseVer)
        return failureOf(baseVer);
    const Result<QByteArray> data = readWholeFile(cleanPath(fileName));
    if (!data)
        return Failure(jsonReadHead() + u"\r\n\r\n"_s + data.error());
    TQuarProductCollection products;
    // The texts from ReadJsonBaseFile are already complete, so they are returned without the
    // heading that the file-reading failure gets above.
    if (Result<> read = ReadJsonBaseFile(*data, *baseVer, products); !read)
        return read;
    return replaceProducts(baseID, products, u"Не удается сохранить базу товаров"_s);
}

// Works on bytes in memory and reaches neither the database nor the driver. The products are
// filled in the last step, so a refused file leaves the collection as the caller passed it.
Result<> TBaseFileHelper::ReadJsonBaseFile(const QByteArray& data, const QString& baseVer,
                                           TQuarProductCollection& products)
{
    static const QString badFormat = u"Указанный файл содержит некорректный формат JSON"_s;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // Well-formed JSON whose top level is an array is refused too, since the fields are looked up
    // by name in an object.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(badFormat);
    const QJsonObject json = doc.object();
    // The version field is optional: a file without it is read as if it had the version of the
    // base. When present, it is compared as text, so "1.0" and "1.00" count as different.
    if (json.contains(u"baseVer"_s)) {
        const QString fileVer = kkt::json::toText(json.value(u"baseVer"_s));
        if (fileVer != baseVer)
            return Failure(versionMismatchText(jsonReadHead(), u"JSON"_s, fileVer, baseVer));
    }
    // A file without a list of products (or with anything else in it) would empty the base: it is refused.
    const QJsonValue base = json.value(u"base"_s);
    // The version tested against the list is that of the base, because it decides how the products
    // are read below, even when the file names no version.
    if (!base.isArray() || !BaseVersionList().contains(baseVer))
        return Failure(badFormat);
    // Every product is checked before the base is touched: a value of the wrong type would otherwise be read as
    // 0 or an empty text and replace the base with products nobody meant.
    if (const QString itemError = kkt::goodsFileItemsError(base.toArray()); !itemError.isEmpty())
        return Failure(badFormat + u"\r\n\r\n"_s + itemError);
    TPQQuarionOfflineProtocol::ProductsFromJson(json, baseVer, products);
    return {};
}

// The driver is connected before the file is opened, since it alone can convert the contents. When
// both the driver and the file are unavailable, the user therefore sees the driver's message.
Result<> TBaseFileHelper::ImportFromCfg(int baseID, const QString& fileName)
{
    m_productCount = 0;
    if (Result<> ready = requireDb(); !ready)
        return ready;
    const Result<QString> version = baseVersion(baseID);
    if (!version)
        return failureOf(version);
    const QString& baseVer = *version;
    TPQQuarionOfflineProtocol client;
    if (Result<> joined = connectDriver(client, baseVer); !joined)
        return joined;
    DisconnectGuard guard{client};
    const Result<QByteArray> data = readWholeFile(cleanPath(fileName));
    if (!data)
        return Failure(cfgReadHead() + u"\r\n\r\n"_s + data.error());
    // Filled by the conversion below: the driver reports the file's version along with the
    // products, so the version cannot be compared any earlier.
    QString fileVer;
    std::optional<TQuarProductCollection> products;
    // The binary contents travel as Base64, which is plain ASCII, so the Latin-1 conversion loses
    // nothing.
    if (Result<> converted = client.ConvertBaseFromBin(QString::fromLatin1(data->toBase64()), fileVer, products);
        !converted || !products)
        return Failure(cfgReadHead() + u"\r\n\r\n"_s + converted.error());
    // Products have been converted by now but not stored, so a mismatch still leaves the base as
    // it was. The versions must be equal as text, as in the JSON import.
    if (fileVer != baseVer)
        return Failure(versionMismatchText(cfgReadHead(), u"CFG"_s, fileVer, baseVer));
    return replaceProducts(baseID, *products, u"Не удается сохранить прочитанную базу товаров"_s);
}
