// libFuzzer target: a goods-base JSON file a user imports into a base of the version the first byte chooses (every
// known version and an unknown one). An accepted file gives one product per record, converted to stored products;
// the export of what was read is accepted again with the same products in number and codes.
#include "kkt/files/basefiles.h"
#include "kkt/protocol/offlineprotocol.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QStringList& versions = BaseVersionList();
    const qsizetype pick = data[0] % (versions.size() + 1);
    const QString baseVer = pick < versions.size() ? versions.at(pick) : u"9.9"_s;
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TQuarProductCollection products;
    if (const Result<> read = TBaseFileHelper::ReadJsonBaseFile(file, baseVer, products); !read) {
        if (read.error().isEmpty() || products.Count() != 0)
            std::abort();  // a refusal says why and reads nothing
        return 0;
    }
    if (!BaseVersionList().contains(baseVer))
        std::abort();
    for (const TQuarProduct& p : products)
        (void)TBaseFileHelper::fromQuarProduct(p);

    QJsonObject json;
    TPQQuarionOfflineProtocol::ProductsToJson(products, baseVer, json);
    TQuarProductCollection again;
    if (!TBaseFileHelper::ReadJsonBaseFile(TPQQuarionOfflineProtocol::JsonText(json).toUtf8(), baseVer, again) ||
        again.Count() != products.Count())
        std::abort();
    for (int i = 0; i < again.Count(); ++i) {
        if (again.Items(i).Code != products.Items(i).Code)
            std::abort();
    }
    return 0;
}
