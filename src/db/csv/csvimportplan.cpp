#include "db/csv/csvimportplan.h"

using namespace Qt::StringLiterals;

namespace csv {

ImportPlan planImport(const std::vector<TextLine>& lines, const ImportRules& rules, int baseId, ProductKeyIndex& keys)
{
    ImportPlan plan;
    const LineParser parser(rules.fieldList, rules.separator, rules.quoted);
    const QString badBytesText = u"Недопустимые символы для кодировки "_s;

    struct Kept {
        TProduct product;
        bool codeInvalid;
    };
    std::vector<Kept> kept;
    kept.reserve(lines.size());

    const std::size_t first = std::size_t(std::max(rules.firstLine, 1) - 1);
    for (std::size_t i = first; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        if (trimValue(line.text).isEmpty())
            continue;
        ParsedLine parsed = parser.parse(line.text);
        if (line.badBytes)
            parsed.error = badBytesText + encodingDisplayName(rules.codePage);
        if (!parsed.error.isEmpty()) {
            plan.errors.append(lineErrorText(int(i + 1), parsed.error));
            if (rules.skipRecords || parsed.unreadable)
                continue;
        }
        parsed.product.ID = 0;
        parsed.product.BaseID = baseId;
        kept.push_back({std::move(parsed.product), parsed.codeInvalid});
    }

    plan.products.reserve(kept.size());
    for (Kept& k : kept) {
        TProduct& p = k.product;
        // Only a row that gives no code (0, or no code column) receives a free one. A row kept with an invalid or
        // a repeated code is stored with code 0, so that the products still waiting for their real code can be
        // found (the checks before writing to a register report code 0).
        if (k.codeInvalid) {
            p.Code = 0;
        } else if (p.Code == 0) {
            p.Code = keys.freeCode();
        } else if (keys.hasCode(p.Code)) {
            plan.errors.append(u"Код товара не уникален: "_s + QString::number(p.Code) + u' ' + p.Name);
            if (rules.skipRecords)
                continue;
            p.Code = 0;
        }
        if (rules.uniqueBarcode && !p.Barcode.isEmpty() && keys.hasBarcode(p.Barcode)) {
            plan.errors.append(u"Штрих-код товара не уникален: "_s + p.Barcode + u' ' + p.Name);
            if (rules.skipRecords)
                continue;
            p.Barcode.clear();
        }
        keys.add(p.Code, p.Barcode);
        plan.products.push_back(std::move(p));
    }
    return plan;
}

}  // namespace csv
