#pragma once

#include "kkt/protocol/quarproduct.h"

#include <QLatin1StringView>
#include <QStringView>

#include <array>
#include <variant>

namespace kkt {

// What a key of a goods-base product holds.
enum class GoodsValueKind { Int, Money, Text, Flag, Barcode };

// Which base versions carry a key: every version, or the versions with that group of keys.
enum class GoodsKeyGroup { Always, Marked, Customs, Parts, Alcohol, Jewelry };

using GoodsMember =
    std::variant<int TQuarProduct::*, bool TQuarProduct::*, Currency TQuarProduct::*, QString TQuarProduct::*>;

// One key of a product of the goods-base JSON and the field of the driver record it fills.
struct GoodsKey {
    QLatin1StringView key;
    GoodsValueKind kind;
    GoodsKeyGroup group;
    GoodsMember member;
};

// The keys in the order a product is written.
const std::array<GoodsKey, 20>& goodsKeys();

// The key of that name, or nullptr.
const GoodsKey* findGoodsKey(QStringView key);

}  // namespace kkt
