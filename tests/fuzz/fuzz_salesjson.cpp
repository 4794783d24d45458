// libFuzzer target: a sales-journal answer of the driver ("GetSales", "ConvertSalesFromBin") read into the journal
// and converted to the records the database stores.
#include "kkt/kktflowconvert.h"
#include "kkt/offlineprotocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonDocument doc;
    QString reason;
    if (!TPQQuarionOfflineProtocol::ParseResponse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc,
                                                  reason)) {
        if (reason.isEmpty())
            std::abort();
        return 0;
    }
    TQuarSalesData sales;
    TPQQuarionOfflineProtocol::SalesFromJson(doc.object(), sales);
    const SalesJournal journal = kkt::flow::toSalesJournal(sales);
    if (journal.Shifts.size() != std::size_t(sales.Shifts.size()))
        std::abort();
    for (std::size_t i = 0; i < journal.Shifts.size(); ++i) {
        const TShift& shift = sales.Shifts.at(qsizetype(i));
        if (journal.Shifts[i].Checks.size() != std::size_t(shift.Checks.size()))
            std::abort();
        for (std::size_t j = 0; j < journal.Shifts[i].Checks.size(); ++j) {
            if (journal.Shifts[i].Checks[j].Sales.size() != std::size_t(shift.Checks.at(qsizetype(j)).Sales.size()))
                std::abort();
        }
    }
    return 0;
}
