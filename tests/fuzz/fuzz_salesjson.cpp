// libFuzzer target: a sales-journal answer of the driver ("GetSales", "ConvertSalesFromBin") read into the sales
// record that the database stores as it is.
#include "kkt/protocol/offlineprotocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Result<QJsonDocument> doc =
        TPQQuarionOfflineProtocol::ParseResponse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc) {
        if (doc.error().isEmpty())
            std::abort();
        return 0;
    }
    TQuarSalesData sales;
    TPQQuarionOfflineProtocol::SalesFromJson(doc->object(), sales);
    // Walk the record the way the storage does (the sanitizers watch every access).
    static volatile qsizetype lines = 0;
    for (const TShift& shift : sales.Shifts)
        for (const TCheck& check : shift.Checks)
            lines = lines + check.Sales.size();
    return 0;
}
