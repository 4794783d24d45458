// libFuzzer target: the bytes the driver sends back, read as the client reads them - frames of a 4-byte big-endian
// body length and a JSON body, one after another - and each answer's result code, dates, goods base and sales
// journal read. Bit 0 of the first byte lowers the accepted body length so that refused lengths are reached too.
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void readAnswer(const QJsonObject& answer)
{
    if (TPQQuarionOfflineProtocol::JsonText(answer).isEmpty())
        std::abort();
    const std::optional<qint64> result = TPQQuarionOfflineProtocol::ResultCode(answer);
    if (!result)
        return;  // not an answer: the command fails without reading further
    (void)kkt::json::toText(answer.value(u"description"_s));
    for (const QString& key : {u"programDate"_s, u"dateTime"_s})
        (void)TPQQuarionOfflineProtocol::ParseDriverDateTime(kkt::json::toText(answer.value(key)));
    for (const QString& key : {u"maxGoodsSum"_s, u"maxGoodsQty"_s, u"progress"_s, u"opStatus"_s})
        (void)kkt::json::toInt(answer.value(key));
    TQuarProductCollection products;
    TPQQuarionOfflineProtocol::ProductsFromJson(answer, kkt::json::toText(answer.value(u"baseVer"_s)), products);
    TQuarSalesData sales;
    TPQQuarionOfflineProtocol::SalesFromJson(answer, sales);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 maxSize = (data[0] & 1) ? 64 : TPQQuarionOfflineProtocol::DefaultMaxResponseSize;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    qsizetype pos = 0;
    while (pos < stream.size()) {
        const QByteArrayView header = QByteArrayView(stream).sliced(pos, std::min<qsizetype>(4, stream.size() - pos));
        const std::optional<qint32> length = TPQQuarionOfflineProtocol::ResponseLength(header, maxSize);
        if (!length) {
            if (header.size() == 4) {
                const qint32 announced = qFromBigEndian<qint32>(header.data());
                if (announced >= 0 && announced <= maxSize)
                    std::abort();  // a length within the limit is never refused
            }
            return 0;  // the connection is dropped
        }
        if (*length < 0 || *length > maxSize)
            std::abort();
        pos += 4;
        if (*length > stream.size() - pos)
            return 0;  // the driver closed the connection before the whole answer
        const QByteArray body = stream.mid(pos, *length);
        pos += *length;

        const Result<QJsonDocument> doc = TPQQuarionOfflineProtocol::ParseResponse(body);
        if (!doc) {
            if (doc.error().isEmpty())
                std::abort();
            continue;
        }
        if (doc->isObject())
            readAnswer(doc->object());
    }
    return 0;
}
