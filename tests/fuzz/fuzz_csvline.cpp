// libFuzzer target: a product CSV file as the import reads it - decoding into lines with a code page, then the
// reading of each line and the checks of codes and barcodes. The first byte chooses the code page (bits 0-1: 0
// Windows-1251, 1 CP866, 2 UTF-8, 3 a code page that does not exist), the quoting (bit 2), the separator (bits 3-5),
// whether bad rows are kept (bit 6) and the barcode check (bit 7); the second byte the layout and the first line
// read. The rest is the file.
#include "db/csv/csvformat.h"
#include "db/csv/csvimportplan.h"
#include "db/store/productkeyindex.h"

#include <QSet>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 8>& separators()
{
    static const std::array<QString, 8> list = {u";"_s, u","_s, u"\t"_s, u"|"_s, u" "_s, u";;"_s, u"\""_s, QString()};
    return list;
}

const std::array<QStringList, 4>& layouts()
{
    static const std::array<QStringList, 4> list = {
        csv::defaultFieldList(),
        csv::importFieldChoices(),
        QStringList{u"PROD_NAME"_s, u"NOT_USED"_s, u"PROD_PRICE"_s, u"PROD_CODE"_s},
        QStringList{u"PROD_CODE"_s, u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"UNKNOWN"_s, u"PROD_BARCODE"_s, u"PROD_PRICE"_s,
                    u"PROD_PART_PRICE"_s, u"PROD_EXCIZE_VALUE"_s, u"PROD_COUNTRY_OF_ORIGIN"_s},
    };
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const uint8_t shape = data[1];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    csv::ImportRules rules;
    rules.codePage = options & 3;
    rules.quoted = (options & 4) != 0;
    rules.separator = separators()[(options >> 3) & 7];
    rules.skipRecords = (options & 64) == 0;
    rules.uniqueBarcode = (options & 128) != 0;
    rules.fieldList = layouts()[shape & 3];
    rules.firstLine = (shape >> 2) & 3;

    const Result<std::vector<csv::TextLine>> decoded = csv::decodeLines(bytes, rules.codePage);
    if (!decoded) {
        if (decoded.error().isEmpty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const std::vector<csv::TextLine>& lines = *decoded;

    ProductKeyIndex keys;
    keys.add(1, u"4601234567893"_s);
    const csv::ImportPlan plan = csv::planImport(lines, rules, 7, keys);

    std::set<int> codes{1};
    QSet<QString> barcodes{u"4601234567893"_s};
    for (const TProduct& p : plan.products) {
        if (p.BaseID != 7 || p.ID != 0 || p.Code < 0 || p.Code > 999'999)
            std::abort();
        if (p.Code != 0 && !codes.insert(p.Code).second)
            std::abort();  // a stored code is never taken twice
        if (rules.uniqueBarcode && !p.Barcode.isEmpty()) {
            if (barcodes.contains(p.Barcode))
                std::abort();
            barcodes.insert(p.Barcode);
        }
        if (p.Name.size() > 250)
            std::abort();
        for (const QString* text : {&p.Name, &p.CustomsDeclaration, &p.CountryOfOrigin, &p.Barcode}) {
            for (const QChar c : *text) {
                if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                    std::abort();  // texts reach the database and the register cleaned
            }
        }
    }
    return 0;
}
