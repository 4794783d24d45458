/*
 * Holds the fixed table that ties each key of a goods-base product in JSON to its value kind, its
 * key group and a member pointer into TQuarProduct. Code that walks goodsKeys() handles the fields
 * in one order, and findGoodsKey() goes from a key name to its row in the same table.
 */
#include "kkt/protocol/goodskeys.h"

namespace kkt {

const std::array<GoodsKey, 20>& goodsKeys()
{
    using K = GoodsValueKind;
    using G = GoodsKeyGroup;
    using P = TQuarProduct;
    // Nothing checks that the kind fits the type of the member, so keep the two in step by hand.
    // The array size is part of the type: a row too many does not compile, while a row too few
    // leaves an empty entry at the end.
    static const std::array<GoodsKey, 20> keys = {{
        {QLatin1StringView("code"), K::Int, G::Always, &P::Code},
        {QLatin1StringView("barcode"), K::Barcode, G::Always, &P::Barcode},
        {QLatin1StringView("name"), K::Text, G::Always, &P::Name},
        {QLatin1StringView("price"), K::Money, G::Always, &P::Price},
        {QLatin1StringView("section"), K::Int, G::Always, &P::Section},
        {QLatin1StringView("typeCode"), K::Int, G::Always, &P::TypeCode},
        {QLatin1StringView("undivided"), K::Flag, G::Always, &P::Undivided},
        {QLatin1StringView("taxSystem"), K::Int, G::Always, &P::TaxSystem},
        {QLatin1StringView("taxCode"), K::Int, G::Always, &P::TaxCode},
        {QLatin1StringView("agentNum"), K::Int, G::Always, &P::Agent},
        {QLatin1StringView("marked"), K::Flag, G::Marked, &P::Marking},
        {QLatin1StringView("exciseAmount"), K::Money, G::Customs, &P::ExcizeValue},
        {QLatin1StringView("customsDeclaration"), K::Text, G::Customs, &P::CustomsDeclaration},
        {QLatin1StringView("countryOfOrigin"), K::Text, G::Customs, &P::CountryOfOrigin},
        {QLatin1StringView("measureUnit"), K::Int, G::Parts, &P::UnitOfMeasure},
        {QLatin1StringView("partsCount"), K::Int, G::Parts, &P::PartsCount},
        {QLatin1StringView("partPrice"), K::Money, G::Parts, &P::PartPrice},
        {QLatin1StringView("blocked"), K::Flag, G::Parts, &P::Blocked},
        {QLatin1StringView("alcohol"), K::Flag, G::Alcohol, &P::ProdAlc},
        {QLatin1StringView("jewelry"), K::Flag, G::Jewelry, &P::DMDK},
    }};
    return keys;
}

const GoodsKey* findGoodsKey(QStringView key)
{
    // A linear scan with an exact, case-sensitive match: "taxCode" is found, "taxcode" gives
    // nullptr. The pointer refers to the static table and so stays valid after the call.
    for (const GoodsKey& k : goodsKeys()) {
        if (key.size() == k.key.size() && key == k.key)
            return &k;
    }
    return nullptr;
}

}  // namespace kkt
