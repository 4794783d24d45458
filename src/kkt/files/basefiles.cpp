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
bool writeWholeFile(const QString& path, const QByteArray& data, QString& reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = fileFailure(path, file.errorString());
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        reason = fileFailure(path, file.errorString());
        return false;
    }
    return true;
}

bool readWholeFile(const QString& path, QByteArray& data, QString& reason)
{
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        reason = fileFailure(path, u"файл не найден"_s);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = fileFailure(path, file.errorString());
        return false;
    }
    if (file.size() > MaxBaseFileSize) {
        reason = fileFailure(path, u"файл слишком большой для базы товаров"_s);
        return false;
    }
    data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reason = fileFailure(path, file.errorString());
        return false;
    }
    return true;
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
    TPQQuarionOfflineProtocol& client;
    ~DisconnectGuard() { client.Disconnect(); }
};

}  // namespace

TBaseFileHelper::TBaseFileHelper(TDBHelper* dbHelper) : DBHelper(dbHelper) {}

bool TBaseFileHelper::fail(const QString& message)
{
    m_errorMessage = message;
    return false;
}

bool TBaseFileHelper::requireDb()
{
    if (DBHelper)
        return true;
    return fail(u"Property DBHelper not assigned"_s);
}

bool TBaseFileHelper::baseVersion(int baseID, QString& baseVer)
{
    DBHelper->setErrorMessage({});
    const auto base = DBHelper->GetProdBase(baseID);
    if (!base) {
        if (!DBHelper->ErrorMessage().isEmpty())
            return fail(u"Не удается выполнить операцию\r\n\r\n"_s + DBHelper->ErrorMessage());
        return fail(u"Не выбрана база товаров"_s);
    }
    baseVer = base->BaseVer;
    return true;
}

bool TBaseFileHelper::exportedProducts(int baseID, const ProductView& view, TProductCollection& products)
{
    if (!DBHelper->GetProdList(baseID, products, view.filterText, view.onlyMarked, view.sortField, view.sortDesc))
        return fail(u"Не удается выполнить операцию\r\n\r\n"_s + DBHelper->ErrorMessage());
    if (products.Count() > MaxBaseSize) {
        TProductCollection first;
        first.reserve(MaxBaseSize);
        for (int i = 0; i < MaxBaseSize; ++i)
            first.Add(products.Items(i));
        products = std::move(first);
    }
    return true;
}

QString TBaseFileHelper::ProposedFileName(const QString& baseName)
{
    QString name = baseName;
    static constexpr QStringView forbidden = u"/\\:*?\"<>|";
    name.removeIf([](QChar c) { return forbidden.contains(c); });
    return name;
}

QString TBaseFileHelper::RateCheckText(const TProductCollection& products, const QString& baseVer, const QDate& today)
{
    if (anyTaxRateOf(products, TaxRateGroup::Vat5And7) && !baseVerAllowsVat5And7(baseVer))
        return vat5And7NotSupportedText(baseVer);
    if (anyTaxRateOf(products, TaxRateGroup::Vat22)) {
        if (!baseVerAllowsVat22(baseVer))
            return vat22NotSupportedText(baseVer);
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

QString TBaseFileHelper::DriverCheckText(const TPQQuarionOfflineProtocol& client, const QString& baseVer)
{
    const TDriverInfo& info = client.DriverInfo();
    if (info.Locale != u"ru")
        return u"Необходима установка Российской версии\r\nдрайвера ККТ (служба \"PQ_korvanex\")"_s;
    if (ver(info.DriverVer) < ver(kkt::MinDriverVersion))
        return kkt::driverTooOldText();
    if (ver(info.DriverBaseVer) < ver(baseVer))
        return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
    if (info.ProtocolVerMajor < SupportedProtocolVer)
        return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
    if (info.ProtocolVerMajor > SupportedProtocolVer)
        return u"Необходимо обновить программу \"Vestrola\""_s;
    return {};
}

bool TBaseFileHelper::connectDriver(TPQQuarionOfflineProtocol& client, const QString& baseVer)
{
    client.SetLogParams(LogEnabled, LogDirectory, LogFileName);
    if (!client.Connect(DriverAddress, DriverPort, ConnectTimeout, ReadTimeout, ReadTimeoutConstant)) {
        const QString& message = client.ErrorMessage();
        const bool silent = message.contains(u"Connection refused") || message.contains(u"Connect timed out");
        client.Disconnect();
        return fail(u"Не удается выполнить операцию\r\n\r\n"_s +
                    (silent ? DriverNotAnsweringText(DriverAddress, DriverPort) : message));
    }
    if (!client.GetDriverInfo()) {
        const QString message = client.ErrorMessage();
        client.Disconnect();
        if (message == u"Неизвестная команда")
            return fail(u"Необходимо обновить \"Драйвер ККТ Кварион\""_s);
        if (message == u"Read Timeout")
            return fail(DriverNotAnsweringText(DriverAddress, DriverPort));
        return fail(u"Ошибка соединения с драйвером ККТ\r\n\r\n"_s + message);
    }
    const QString problem = DriverCheckText(client, baseVer);
    if (!problem.isEmpty()) {
        client.Disconnect();
        return fail(problem);
    }
    return true;
}

bool TBaseFileHelper::replaceProducts(int baseID, const TQuarProductCollection& products, const QString& failurePrefix)
{
    TProductCollection stored;
    stored.reserve(products.Count());
    for (const TQuarProduct& p : products)
        stored.Add(fromQuarProduct(p));
    if (!DBHelper->SaveProducts(baseID, stored))
        return fail(failurePrefix + u"\r\n\r\n"_s + DBHelper->ErrorMessage());
    m_productCount = stored.Count();
    return true;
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

bool TBaseFileHelper::ExportToJson(int baseID, const QString& fileName, const ProductView& view)
{
    m_errorMessage.clear();
    m_productCount = 0;
    if (!requireDb())
        return false;
    QString baseVer;
    if (!baseVersion(baseID, baseVer))
        return false;
    TProductCollection products;
    if (!exportedProducts(baseID, view, products))
        return false;
    const QString rates = RateCheckText(products, baseVer, Today);
    if (!rates.isEmpty())
        return fail(rates);

    TQuarProductCollection quar;
    quar.reserve(products.Count());
    for (const TProduct& p : products)
        quar.Add(toQuarProduct(p));
    QJsonObject json;
    TPQQuarionOfflineProtocol::ProductsToJson(quar, baseVer, json);
    QString reason;
    if (!writeWholeFile(cleanPath(fileName), TPQQuarionOfflineProtocol::JsonText(json).toUtf8(), reason))
        return fail(u"Не удается выполнить операцию\r\n\r\n"_s + reason);
    m_productCount = products.Count();
    return true;
}

bool TBaseFileHelper::ExportToCfg(int baseID, const QString& fileName, const ProductView& view)
{
    m_errorMessage.clear();
    m_productCount = 0;
    m_offendingProductID = 0;
    if (!requireDb())
        return false;
    QString baseVer;
    if (!baseVersion(baseID, baseVer))
        return false;
    const std::optional<int> count = DBHelper->GetProductsCount(baseID);
    if (!count)
        return fail(u"Не удается выполнить операцию\r\n\r\n"_s + DBHelper->ErrorMessage());
    if (*count <= 0)
        return fail(u"Нет товаров для экспорта"_s);

    // The checks of a base that goes to a register.
    TProdBaseWriteCheck check;
    if (!DBHelper->CheckProdBaseForWrite(baseID, UniqueBarCode, check))
        return fail(u"Не удается выполнить операцию\r\n\r\n"_s + DBHelper->ErrorMessage());
    if (!check.passed()) {
        m_offendingProductID = check.productID;
        return fail(check.message());
    }

    TProductCollection products;
    if (!exportedProducts(baseID, view, products))
        return false;
    if (products.Count() == 0)
        return fail(u"Нет товаров для экспорта"_s);
    const QString rates = RateCheckText(products, baseVer, Today);
    if (!rates.isEmpty())
        return fail(rates);

    TPQQuarionOfflineProtocol client;
    if (!connectDriver(client, baseVer))
        return false;
    DisconnectGuard guard{client};
    if (anyTaxRateOf(products, TaxRateGroup::Vat22) && !kkt::driverAllowsVat22(client.DriverInfo()))
        return fail(kkt::driverTooOldForVat22Text());

    TQuarProductCollection quar;
    quar.reserve(products.Count());
    for (const TProduct& p : products)
        quar.Add(toQuarProduct(p));
    QString base64;
    if (!client.ConvertBaseToBin(quar, baseVer, base64))
        return fail(cfgWriteHead() + u"\r\n\r\n"_s + client.ErrorMessage());
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return fail(cfgWriteHead() + u"\r\n\r\n"_s + u"Драйвер ККТ вернул данные не в формате Base64"_s);
    QString reason;
    if (!writeWholeFile(cleanPath(fileName), decoded.decoded, reason))
        return fail(cfgWriteHead() + u"\r\n\r\n"_s + reason);
    m_productCount = products.Count();
    return true;
}

// ---- import

bool TBaseFileHelper::ImportFromJson(int baseID, const QString& fileName)
{
    m_errorMessage.clear();
    m_productCount = 0;
    if (!requireDb())
        return false;
    QString baseVer;
    if (!baseVersion(baseID, baseVer))
        return false;
    QByteArray data;
    QString reason;
    if (!readWholeFile(cleanPath(fileName), data, reason))
        return fail(jsonReadHead() + u"\r\n\r\n"_s + reason);
    TQuarProductCollection products;
    if (!ReadJsonBaseFile(data, baseVer, products, reason))
        return fail(reason);
    return replaceProducts(baseID, products, u"Не удается сохранить базу товаров"_s);
}

bool TBaseFileHelper::ReadJsonBaseFile(const QByteArray& data, const QString& baseVer, TQuarProductCollection& products,
                                       QString& message)
{
    static const QString badFormat = u"Указанный файл содержит некорректный формат JSON"_s;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        message = badFormat;
        return false;
    }
    const QJsonObject json = doc.object();
    if (json.contains(u"baseVer"_s)) {
        const QString fileVer = kkt::json::toText(json.value(u"baseVer"_s));
        if (fileVer != baseVer) {
            message = versionMismatchText(jsonReadHead(), u"JSON"_s, fileVer, baseVer);
            return false;
        }
    }
    // A file without a list of products (or with anything else in it) would empty the base: it is refused.
    const QJsonValue base = json.value(u"base"_s);
    if (!base.isArray() || !BaseVersionList().contains(baseVer)) {
        message = badFormat;
        return false;
    }
    // Every product is checked before the base is touched: a value of the wrong type would otherwise be read as
    // 0 or an empty text and replace the base with products nobody meant.
    if (const QString itemError = kkt::goodsFileItemsError(base.toArray()); !itemError.isEmpty()) {
        message = badFormat + u"\r\n\r\n"_s + itemError;
        return false;
    }
    TPQQuarionOfflineProtocol::ProductsFromJson(json, baseVer, products);
    return true;
}

bool TBaseFileHelper::ImportFromCfg(int baseID, const QString& fileName)
{
    m_errorMessage.clear();
    m_productCount = 0;
    if (!requireDb())
        return false;
    QString baseVer;
    if (!baseVersion(baseID, baseVer))
        return false;
    TPQQuarionOfflineProtocol client;
    if (!connectDriver(client, baseVer))
        return false;
    DisconnectGuard guard{client};
    QByteArray data;
    QString reason;
    if (!readWholeFile(cleanPath(fileName), data, reason))
        return fail(cfgReadHead() + u"\r\n\r\n"_s + reason);
    QString fileVer;
    std::optional<TQuarProductCollection> products;
    if (!client.ConvertBaseFromBin(QString::fromLatin1(data.toBase64()), fileVer, products) || !products)
        return fail(cfgReadHead() + u"\r\n\r\n"_s + client.ErrorMessage());
    if (fileVer != baseVer)
        return fail(versionMismatchText(cfgReadHead(), u"CFG"_s, fileVer, baseVer));
    return replaceProducts(baseID, *products, u"Не удается сохранить прочитанную базу товаров"_s);
}
