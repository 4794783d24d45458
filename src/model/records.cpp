/*
 * Builds the starting goods record, names and checks register records, and decides which product
 * columns apply. Two independent questions settle a column: FieldUsed() asks whether it is handled
 * at all, FieldEnabled() whether a given goods-base version carries it. FieldEnabled() first uses
 * BaseVersionList() to tell a known version from an unknown one and only then looks at its rules.
 */
#include "model/records.h"

#include "util/commonhelper.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

// Values not set here come from the member initializers of TProduct. Code 5 gives Code 5 and the
// name "Новый товар 5"; with 0 or a negative code both keep their defaults.
TProduct newProduct(int baseId, int code)
{
    TProduct p;
    p.BaseID = baseId;
    if (code > 0) {
        p.Code = code;
        p.Name = u"Новый товар "_s + QString::number(code);
    }
    return p;
}

QString kktDisplayName(const QString& name, const QString& factoryNum)
{
    return factoryNum.isEmpty() ? name : name + u" №"_s + factoryNum;
}

QString kktDisplayName(const TQuarKKT& kkt)
{
    return kktDisplayName(kkt.Name, kkt.FactoryNum);
}

bool baseVersionMissing(const TQuarKKT& kkt)
{
    return kkt.KktBaseVer.isEmpty() || kkt.KktBaseVer == u"0";
}

std::optional<KktFtpField> firstEmptyFtpField(const TQuarKKT& kkt)
{
    // The pairs hold references into kkt, so no text is copied. Their order decides which of
    // several empty fields is reported.
    const std::pair<const QString&, KktFtpField> required[] = {
        {kkt.FactoryNum, KktFtpField::FactoryNum}, {kkt.FtpKktID, KktFtpField::FtpKktID},
        {kkt.IPAddr, KktFtpField::IPAddr},         {kkt.UserName, KktFtpField::UserName},
        {kkt.UserPass, KktFtpField::UserPass},
    };
    for (const auto& [value, field] : required) {
        if (value.isEmpty())
            return field;
    }
    return std::nullopt;
}

const QStringList& BaseVersionList()
{
    static const QStringList versions = {
        QStringLiteral("0.1"),   QStringLiteral("0.2"),   QStringLiteral("0.3"), QStringLiteral("0.3.1"),
        QStringLiteral("0.3.2"), QStringLiteral("0.4"),   QStringLiteral("0.5"), QStringLiteral("0.5.1"),
        QStringLiteral("0.6.0"), QStringLiteral("0.6.1"),
    };
    return versions;
}

bool FieldUsed(QStringView fieldName)
{
    static constexpr std::array<const char16_t*, 21> used = {
        u"PROD_MARKED",
        u"PROD_CODE",
        u"PROD_BARCODE",
        u"PROD_NAME",
        u"PROD_PRICE",
        u"PROD_SECTION",
        u"PROD_TYPE_CODE",
        u"PROD_UNDIVIDED",
        u"PROD_TAX_SYSTEM",
        u"PROD_TAX_CODE",
        u"PROD_AGENT",
        u"PROD_MARKING",
        u"PROD_EXCIZE_VALUE",
        u"PROD_CUSTOMS_DECLARATION",
        u"PROD_COUNTRY_OF_ORIGIN",
        u"PROD_UNIT_OF_MEASURE",
        u"PROD_PARTS_COUNT",
        u"PROD_PART_PRICE",
        u"PROD_BLOCKED",
        u"PROD_ALC",
        u"PROD_DMDK",
    };
    for (const char16_t* name : used) {
        if (fieldName == QStringView(name))
            return true;
    }
    return false;
}

bool FieldEnabled(QStringView fieldName, QStringView baseVer)
{
    // The match is on the exact text, so an empty version or "0.6" counts as unknown and leaves
    // every column on, PROD_MARKING included.
    if (!BaseVersionList().contains(baseVer))
        return true;

    struct Rule {
        const char16_t* field;
        const char16_t* from;
    };
    static constexpr Rule fromVersion[] = {
        {u"PROD_MARKED", u"0.1"},
        {u"PROD_CODE", u"0.1"},
        {u"PROD_BARCODE", u"0.1"},
        {u"PROD_NAME", u"0.1"},
        {u"PROD_PRICE", u"0.1"},
        {u"PROD_SECTION", u"0.1"},
        {u"PROD_TYPE_CODE", u"0.1"},
        {u"PROD_UNDIVIDED", u"0.1"},
        {u"PROD_TAX_SYSTEM", u"0.1"},
        {u"PROD_TAX_CODE", u"0.1"},
        {u"PROD_AGENT", u"0.1"},
        {u"PROD_EXCIZE_VALUE", u"0.3"},
        {u"PROD_CUSTOMS_DECLARATION", u"0.3"},
        {u"PROD_COUNTRY_OF_ORIGIN", u"0.3"},
        {u"PROD_UNIT_OF_MEASURE", u"0.4"},
        {u"PROD_PARTS_COUNT", u"0.4"},
        {u"PROD_PART_PRICE", u"0.4"},
        {u"PROD_BLOCKED", u"0.4"},
        {u"PROD_ALC", u"0.5"},
        {u"PROD_DMDK", u"0.6.0"},
    };

    // This column has an end as well as a start, which a fromVersion rule cannot express.
    if (fieldName == u"PROD_MARKING") {
        // From 0.4 on, marked goods are told by the subject type instead.
        return baseVer == u"0.2" || baseVer == u"0.3" || baseVer == u"0.3.1" || baseVer == u"0.3.2";
    }
    for (const Rule& rule : fromVersion) {
        // Versions are compared by number, not as text: for "0.3.2" a column from "0.4" is off and
        // one from "0.3" is on.
        if (fieldName == QStringView(rule.field))
            return TCommonHelper::VerToInt(baseVer) >= TCommonHelper::VerToInt(QStringView(rule.from));
    }
    // For a known version a name without a rule is off, so a new column needs an entry above.
    return false;
}
