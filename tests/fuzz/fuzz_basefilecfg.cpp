// libFuzzer target: a register cfg file a user imports. The file goes to the driver for conversion (here the
// emulator's reader stands in for it) and its answer is read by the client and converted to stored products. With
// bit 0 of the first byte set the rest is taken as the driver's answer itself, so that answers the stand-in never
// gives are read as well.
#include "emulator/goodsbase.h"
#include "kkt/files/basefiles.h"
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// What the import does with the driver's answer; the number of products read, or -1 when the answer is refused.
qsizetype readAnswer(const QByteArray& body)
{
    const Result<QJsonDocument> doc = TPQQuarionOfflineProtocol::ParseResponse(body);
    if (!doc || !doc->isObject())
        return -1;
    const QJsonObject answer = doc->object();
    if (!TPQQuarionOfflineProtocol::ResultCode(answer))
        return -1;
    const QString fileVer = kkt::json::toText(answer.value(u"baseVer"_s));
    TQuarProductCollection products;
    TPQQuarionOfflineProtocol::ProductsFromJson(answer, fileVer, products);
    for (const TQuarProduct& p : products)
        (void)TBaseFileHelper::fromQuarProduct(p);
    return products.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        (void)readAnswer(bytes);
        return 0;
    }

    QString baseVer;
    QJsonArray base;
    QString error;
    if (!emu::decodeCfg(bytes, baseVer, base, error, TBaseFileHelper::MaxBaseSize))
        return 0;
    const QJsonObject answer{
        {u"result"_s, 0}, {u"description"_s, QString()}, {u"baseVer"_s, baseVer}, {u"base"_s, base}};
    const qsizetype read = readAnswer(QJsonDocument(answer).toJson(QJsonDocument::Indented));
    if (BaseVersionList().contains(baseVer) && read != base.size())
        std::abort();  // every record of a file the driver read becomes a product
    return 0;
}
