#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace emu {

// Compares dotted versions number by number ("0.6.1" > "0.6", "3.10" > "3.9"); a part that is not a number
// counts as 0. Returns <0, 0 or >0.
int compareVersions(const QString& a, const QString& b);

// The goods-base versions the emulated driver knows, oldest first.
QStringList knownBaseVersions();

// What a product record of one goods-base version carries.
struct BaseVersionRules {
    QString version;
    quint32 keyMask = 0;  // bit i = goodsKeys()[i] belongs to the version
    int nameMax = 56;
    int typeCodeMax = 19;
    int taxCodeMax = 10;
};

std::optional<BaseVersionRules> baseVersionRules(const QString& version);

// Every product key in its fixed order; the index is the key's bit in BaseVersionRules::keyMask and in the cfg
// record's presence mask.
enum class KeyType { Int, Int64, Money, Bool, Text };
struct GoodsKey {
    const char* name;
    KeyType type;
};
const QList<GoodsKey>& goodsKeys();

// Checks a goods base the way the register's driver does before it accepts it. Returns an empty text when the
// base is acceptable, else the reason (Russian, shown to the user by the program).
QString validateGoodsBase(const QString& baseVer, const QJsonArray& base, int maxGoods);

// The emulator's binary goods-base file (cfg); layout in emulator/README.md. encodeCfg expects a validated base.
QByteArray encodeCfg(const QString& baseVer, const QJsonArray& base);
// Reads a cfg file; on failure returns false with the reason in `error`.
bool decodeCfg(const QByteArray& data, QString& baseVer, QJsonArray& base, QString& error, int maxGoods);

// CRC-32 (IEEE 802.3, the zlib one) used as the trailer of both binary files.
quint32 crc32(const QByteArray& data);

}  // namespace emu
