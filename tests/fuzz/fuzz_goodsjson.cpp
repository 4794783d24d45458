// libFuzzer target: a goods-base answer of the driver ("getGoodsBase", "ConvertBaseFromBin") read with the base
// version the first byte chooses (every known version and an unknown one) and with the version the answer names,
// then converted to stored products. What was read goes out and comes back unchanged in number and codes.
#include "kkt/flows/kktflowconvert.h"
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"
#include "model/records.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void readBase(const QJsonObject& answer, const QString& baseVer)
{
    TQuarProductCollection products;
    TPQQuarionOfflineProtocol::ProductsFromJson(answer, baseVer, products);
    const TProductCollection stored = kkt::flow::toProducts(products);
    if (stored.Count() != products.Count())
        std::abort();
    const QJsonValue base = answer.value(u"base"_s);
    if (!base.isArray()) {
        if (products.Count() != 0)
            std::abort();
        return;
    }
    if (!BaseVersionList().contains(baseVer))
        return;
    if (products.Count() != base.toArray().size())
        std::abort();

    QJsonObject again;
    TPQQuarionOfflineProtocol::ProductsToJson(products, baseVer, again);
    TQuarProductCollection back;
    TPQQuarionOfflineProtocol::ProductsFromJson(again, baseVer, back);
    if (back.Count() != products.Count())
        std::abort();
    for (int i = 0; i < back.Count(); ++i) {
        if (back.Items(i).Code != products.Items(i).Code)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QStringList& versions = BaseVersionList();
    const qsizetype pick = data[0] % (versions.size() + 1);
    const QString baseVer = pick < versions.size() ? versions.at(pick) : u"9.9"_s;

    const Result<QJsonDocument> doc = TPQQuarionOfflineProtocol::ParseResponse(
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!doc) {
        if (doc.error().isEmpty())
            std::abort();
        return 0;
    }
    const QJsonObject answer = doc->object();
    readBase(answer, baseVer);
    readBase(answer, kkt::json::toText(answer.value(u"baseVer"_s)));
    return 0;
}
