// The cfg and sales bin layouts of the emulator: round trips per base version, the key sets of the versions and
// refusal of damaged files (in-process), and the same conversions over the wire.
#include "emulator/emulatorconfig.h"
#include "emulator/goodsbase.h"
#include "emulator/salesbin.h"
#include "emulatorharness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace emutest;

namespace {

// The key sets written out per version, independently of the emulator's own table.
QStringList keysOf(const QString& version)
{
    // The ten keys of base 0.1 are the common core: each version below adds to them, which gives
    // 10 keys for 0.1, 11 for 0.2, 14 for the 0.3 family, 17 for 0.4, 18 for the 0.5 family and 19
    // for what remains.
    const QStringList v01 = {u"code"_s,     u"barcode"_s,   u"name"_s,      u"price"_s,   u"section"_s,
                             u"typeCode"_s, u"undivided"_s, u"taxSystem"_s, u"taxCode"_s, u"agentNum"_s};
    const QStringList extra03 = {u"exciseAmount"_s, u"customsDeclaration"_s, u"countryOfOrigin"_s};
    // Base 0.4 is built from the 0.1 keys and the three that came with 0.3, not from the 0.3 set
    // itself, because "marked" is gone again. The later versions start from this list, so they
    // have no "marked" either.
    const QStringList v04 =
        v01 + extra03 + QStringList{u"measureUnit"_s, u"partsCount"_s, u"partPrice"_s, u"blocked"_s};
    if (version == u"0.1")
        return v01;
    if (version == u"0.2")
        return v01 + QStringList{u"marked"_s};
    // The prefix match takes in 0.3, 0.3.1 and 0.3.2, which share one key set. The 0.5 family
    // below is matched the same way.
    if (version.startsWith(u"0.3"))
        return v01 + QStringList{u"marked"_s} + extra03;
    if (version == u"0.4")
        return v04;
    if (version.startsWith(u"0.5"))
        return v04 + QStringList{u"alcohol"_s};
    // Whatever matched no branch above ends here. For the entries of kVersions that is 0.6, 0.6.0
    // and 0.6.1; an unknown version would get this set too, so a new version needs its own branch
    // if its keys differ.
    return v04 + QStringList{u"alcohol"_s, u"jewelry"_s};
}

const QStringList kVersions = {u"0.1"_s, u"0.2"_s,   u"0.3"_s, u"0.3.1"_s, u"0.3.2"_s, u"0.4"_s,
                               u"0.5"_s, u"0.5.1"_s, u"0.6"_s, u"0.6.0"_s, u"0.6.1"_s};

// Every key of the version at its largest allowed value, plus a product with only a code.
QJsonArray fullBase(const QString& version)
{
    // The upper limits do not grow steadily with the version, so each has its own condition. Names
    // grow from 56 to 128 characters at 0.5, type codes from 19 to 33 at 0.4, while tax codes
    // reach 12 in the 0.3 and 0.6 families but stop at 10 in 0.4 and 0.5.
    const bool longNames = version.startsWith(u"0.5") || version.startsWith(u"0.6");
    const bool typeCodes33 = !(version == u"0.1" || version == u"0.2" || version.startsWith(u"0.3"));
    const bool taxCodes12 = version.startsWith(u"0.3") || version.startsWith(u"0.6");
    // One table holds a value for each key of all versions, and the loop below picks from it. The
    // name is made of a letter that takes two bytes in UTF-8, so 128 characters become 256 bytes:
    // the length limit counts characters, and the stored byte count has to hold more than 255. The
    // barcode has 13 digits and needs a 64-bit integer.
    const QJsonObject all{{u"code"_s, 999999},
                          {u"barcode"_s, qint64(4601234567893)},
                          {u"name"_s, QString(longNames ? 128 : 56, u'Ж')},
                          {u"price"_s, qint64(123456789)},
                          {u"section"_s, 16},
                          {u"typeCode"_s, typeCodes33 ? 33 : 19},
                          {u"undivided"_s, false},
                          {u"taxSystem"_s, 5},
                          {u"taxCode"_s, taxCodes12 ? 12 : 10},
                          {u"agentNum"_s, 20},
                          {u"marked"_s, true},
                          {u"exciseAmount"_s, 1},
                          {u"customsDeclaration"_s, QString(32, u'9')},
                          {u"countryOfOrigin"_s, u"643"_s},
                          {u"measureUnit"_s, 255},
                          {u"partsCount"_s, 10},
                          {u"partPrice"_s, 1234},
                          {u"blocked"_s, true},
                          {u"alcohol"_s, true},
                          {u"jewelry"_s, true}};
    QJsonObject product;
    // A key added to keysOf() also needs a value in the table above. Without one, value() gives an
    // undefined value, and inserting that into a QJsonObject leaves the key out, so the round trip
    // would no longer cover it.
    for (const QString& key : keysOf(version))
        product.insert(key, all.value(key));
    // The two sparse products check that absent keys stay absent: decoding must not fill in
    // defaults, or the comparison with the source base would fail. The last one also carries
    // quotation marks and Cyrillic text.
    return QJsonArray{product, QJsonObject{{u"code"_s, 1}},
                      QJsonObject{{u"code"_s, 2}, {u"name"_s, u"Молоко \"Домик\""_s}, {u"undivided"_s, true}}};
}

}  // namespace

// Encodes and decodes the full base of each version with no process or socket involved. The base
// is validated first, so a wrong limit in fullBase() shows up as a validation message and not as a
// puzzling difference after decoding.
TEST(EmulatorCfg, RoundTripsEveryBaseVersion)
{
    for (const QString& version : kVersions) {
        SCOPED_TRACE(version.toStdString());
        const QJsonArray base = fullBase(version);
        // validateGoodsBase() returns the reason for a refusal, and an empty string means the base
        // is accepted. The last argument is the largest number of products allowed.
        ASSERT_EQ(emu::validateGoodsBase(version, base, 10000), QString());
        const QByteArray cfg = emu::encodeCfg(version, base);
        EXPECT_TRUE(cfg.startsWith("KVXCFG"));
        QString decodedVersion;
        QJsonArray decoded;
        QString error;
        // The version is an output here: the decoder learns it from the file, so a cfg can be read
        // without knowing beforehand which base version it holds.
        ASSERT_TRUE(emu::decodeCfg(cfg, decodedVersion, decoded, error, 10000)) << error.toStdString();
        EXPECT_EQ(decodedVersion, version);
        EXPECT_EQ(decoded, base);
    }
}

// Each row tries a single key with a single value under one version. The rows come in pairs around
// a boundary where possible: "typeCode" 20 is refused in 0.3.2 while 33 passes in 0.4, and
// "taxCode" 11 is refused in 0.5.1 while 12 passes in 0.3 and 0.6.1.
TEST(EmulatorCfg, KeySetsFollowTheBaseVersion)
{
    const struct {
        const char* version;
        const char* key;
        // The JSON type counts as well as the value. The number 1 for "undivided" and a barcode
        // sent as a string are refused, and so is a price of 1.5, since prices are whole numbers.
        QJsonValue value;
        bool accepted;
    } cases[] = {
        {"0.2", "marked", true, true},
        {"0.4", "marked", true, false},
        {"0.1", "marked", true, false},
        {"0.3.2", "exciseAmount", 100, true},
        {"0.2", "exciseAmount", 100, false},
        {"0.3.2", "measureUnit", 0, false},
        {"0.4", "blocked", false, true},
        {"0.4", "alcohol", false, false},
        {"0.5.1", "alcohol", true, true},
        {"0.5.1", "jewelry", true, false},
        {"0.6", "jewelry", true, true},
        {"0.6.1", "unknownKey", 1, false},
        {"0.3.2", "typeCode", 20, false},
        {"0.4", "typeCode", 33, true},
        {"0.5.1", "taxCode", 11, false},
        {"0.6.1", "taxCode", 12, true},
        {"0.3", "taxCode", 12, true},
        {"0.6.1", "section", 0, false},
        {"0.6.1", "section", 17, false},
        {"0.6.1", "agentNum", 21, false},
        {"0.6.1", "taxSystem", -1, false},
        {"0.6.1", "price", -1, false},
        {"0.6.1", "price", 1.5, false},
        {"0.6.1", "undivided", 1, false},
        {"0.6.1", "name", QString(129, u'a'), false},
        {"0.4", "name", QString(57, u'a'), false},
        {"0.6.1", "name", u"a\nb"_s, false},
        {"0.6.1", "countryOfOrigin", u"6430"_s, false},
        {"0.6.1", "barcode", u"4601234567893"_s, false},
        {"0.6.1", "barcode", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.key);
        // The product has a valid code and nothing else besides the key under test, so a refusal
        // can only come from that key or its value.
        const QJsonArray base{QJsonObject{{u"code"_s, 5}, {QString::fromLatin1(c.key), c.value}}};
        const QString why = emu::validateGoodsBase(QString::fromLatin1(c.version), base, 10000);
        EXPECT_EQ(why.isEmpty(), c.accepted) << why.toStdString();
    }
}

// These faults concern the base as a whole or the mandatory code, which must be unique and lie
// between 1 and 999999. One bad product is enough to refuse the entire base.
TEST(EmulatorCfg, RefusesBasesAsAWhole)
{
    const struct {
        const char* name;
        QString version;
        QJsonArray base;
        int maxGoods;
    } cases[] = {
        {"unknown version", u"0.7"_s, QJsonArray{}, 10},
        {"code missing", u"0.6.1"_s, QJsonArray{QJsonObject{{u"name"_s, u"x"_s}}}, 10},
        {"code 0", u"0.6.1"_s, QJsonArray{QJsonObject{{u"code"_s, 0}}}, 10},
        {"code 1000000", u"0.6.1"_s, QJsonArray{QJsonObject{{u"code"_s, 1000000}}}, 10},
        {"duplicate code", u"0.6.1"_s, QJsonArray{QJsonObject{{u"code"_s, 3}}, QJsonObject{{u"code"_s, 3}}}, 10},
        {"not an object", u"0.6.1"_s, QJsonArray{3}, 10},
        {"too many goods", u"0.6.1"_s, QJsonArray{QJsonObject{{u"code"_s, 1}}, QJsonObject{{u"code"_s, 2}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(emu::validateGoodsBase(c.version, c.base, c.maxGoods).isEmpty());
    }
    // An empty base is valid even when no products are allowed, because the limit is inclusive: 0
    // products do not exceed 0.
    EXPECT_TRUE(emu::validateGoodsBase(u"0.6.1"_s, QJsonArray{}, 0).isEmpty());
}

// Each case damages one thing in a valid cfg of base 0.4 or 0.1 and expects a refusal with a
// reason. The offsets used here follow the binary layout, so a change of the layout means
// recounting them.
TEST(EmulatorCfg, RefusesDamagedFiles)
{
    // The three products of fullBase() give the file some length, so that cutting or altering it
    // hits real records.
    const QByteArray good = emu::encodeCfg(u"0.4"_s, fullBase(u"0.4"_s));
    // Appends a fresh checksum in little-endian order: 0x11223344 is written as 44 33 22 11. With
    // a matching checksum the decoder has to find the damage itself; without it these cases would
    // pass on the checksum check alone and prove nothing about the later ones.
    auto withCrc = [](QByteArray body) {
        const quint32 crc = emu::crc32(body);
        for (int i = 0; i < 4; ++i)
            body.append(char((crc >> (8 * i)) & 0xFF));
        return body;
    };
    // The last four bytes are the checksum. They are taken off here so that the altered copies can
    // be given a new one.
    const QByteArray body = good.left(good.size() - 4);
    QByteArray otherVersionBits = body;
    // the first record's mask (little-endian) follows magic(6) + format(2) + version(2 + 3) + count(4)
    otherVersionBits[18] = char(otherVersionBits[18] | 0x04);  // bit 10 ("marked") is not part of 0.4
    QByteArray hugeCount = body;
    // The count takes bytes 13 to 16, after magic (6), format (2) and version (5). Setting all
    // four to 0xFF announces far more products than the bytes that follow could hold.
    hugeCount[13] = hugeCount[14] = hugeCount[15] = hugeCount[16] = char(0xFF);
    QByteArray wrongFormat = body;
    // The low byte of the two-byte format number that follows the magic.
    wrongFormat[6] = 2;
    // one product of base 0.1: mask at 17, "code" at 21, then "name" (byte count at 25, text at 27) or "undivided"
    QByteArray badFlag = emu::encodeCfg(u"0.1"_s, QJsonArray{QJsonObject{{u"code"_s, 1}, {u"undivided"_s, true}}});
    badFlag.chop(4);
    // Confirms that byte 25 really is the flag before it is altered. If the layout moved, the test
    // would stop here and not go on to damage some other field.
    ASSERT_EQ(badFlag[25], 1);
    badFlag[25] = 2;
    QByteArray badText = emu::encodeCfg(u"0.1"_s, QJsonArray{QJsonObject{{u"code"_s, 1}, {u"name"_s, u"ab"_s}}});
    badText.chop(4);
    ASSERT_EQ(badText.mid(27, 2), "ab");
    // 0xC3 opens a two-byte UTF-8 sequence, which needs a second byte between 0x80 and 0xBF. 0x28
    // lies outside that range, so the pair is invalid while the stored byte count of 2 still fits.
    badText[27] = char(0xC3);
    badText[28] = char(0x28);

    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"other magic", withCrc("KVXSAL" + body.mid(6))},
        {"checksum", body + QByteArray(4, '\0')},
        {"truncated", withCrc(body.left(body.size() - 3))},
        {"trailing bytes", withCrc(body + "x")},
        {"bits of another version", withCrc(otherVersionBits)},
        {"count beyond the file", withCrc(hugeCount)},
        {"format 2", withCrc(wrongFormat)},
        {"flag neither 0 nor 1", withCrc(badFlag)},
        {"text not UTF-8", withCrc(badText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString version;
        QJsonArray base;
        QString error;
        EXPECT_FALSE(emu::decodeCfg(c.data, version, base, error, 10000));
        EXPECT_FALSE(error.isEmpty());
        // A refused file must not hand over part of its products. In the truncated case the cut
        // falls into the last record, so the records before it are intact and could have leaked
        // into the result.
        EXPECT_TRUE(base.isEmpty());
    }
}

// The sales bin has to give back any JSON value unchanged, so the demo journal is tried as it is
// and with extra values. The damaged copies are then made from the plain journal.
TEST(EmulatorSalesBin, RoundTripsTheDemoJournalAndRefusesDamage)
{
    const QJsonObject demo = emu::EmulatorConfig::demoJson();
    const QJsonObject journal = demo.value(u"registers"_s).toArray().at(0).toObject().value(u"sales"_s).toObject();
    // Guards the test data: with an empty journal the round trip would succeed without covering
    // any shifts.
    ASSERT_FALSE(journal.value(u"shifts"_s).toArray().isEmpty());
    QJsonObject withOddValues = journal;
    // A fraction, an explicit null and an integer far beyond 32 bits. The null has to come back as
    // a present key, since a missing one would make the objects unequal.
    withOddValues.insert(u"rate"_s, 0.25);
    withOddValues.insert(u"nothing"_s, QJsonValue::Null);
    withOddValues.insert(u"big"_s, qint64(1) << 60);

    for (const QJsonObject& source : {journal, withOddValues}) {
        const QByteArray bin = emu::encodeSalesBin(source);
        EXPECT_TRUE(bin.startsWith("KVXSAL"));
        QJsonObject decoded;
        QString error;
        ASSERT_TRUE(emu::decodeSalesBin(bin, decoded, error)) << error.toStdString();
        EXPECT_EQ(decoded, source);
    }

    const QByteArray good = emu::encodeSalesBin(journal);
    QByteArray flipped = good;
    // XOR with a non-zero value is certain to change the byte, whatever it was, so the damage does
    // not depend on the contents of the journal.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    // A bare magic without content, a file one byte short, one altered byte in the middle, and an
    // intact file of the other format, which must be told apart from a sales bin.
    for (const QByteArray& bad :
         {QByteArray("KVXSAL"), good.left(good.size() - 1), flipped, emu::encodeCfg(u"0.1"_s, QJsonArray{})}) {
        QJsonObject decoded;
        QString error;
        EXPECT_FALSE(emu::decodeSalesBin(bad, decoded, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Gives each test its own emulator process. GoogleTest builds a new fixture per test, and a failed
// assertion in SetUp() keeps the test body from running against an emulator that never started.
class EmulatorConversions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_emulator.start(twoRegisterConfig())) << m_emulator.error().toStdString(); }
    EmulatorProcess m_emulator;
};

// Repeats the round trip through the commands: the base goes out as JSON, comes back as base64
// text of a cfg, and that text is sent back for conversion.
TEST_F(EmulatorConversions, BaseConversionsAreInverseOverTheWireForEveryVersion)
{
    RawClient client(m_emulator.port());
    for (const QString& version : kVersions) {
        SCOPED_TRACE(version.toStdString());
        const QJsonArray base = fullBase(version);
        const auto toBin =
            client.call(QJsonObject{{u"command"_s, u"ConvertBaseToBin"_s}, {u"baseVer"_s, version}, {u"base"_s, base}});
        ASSERT_TRUE(toBin);
        // The default of -99 matters because toInt() without one gives 0, which would make a
        // missing result look like success.
        ASSERT_EQ(toBin->value(u"result"_s).toInt(-99), 0) << toBin->value(u"description"_s).toString().toStdString();
        const QString base64 = toBin->value(u"base"_s).toString();
        ASSERT_TRUE(QByteArray::fromBase64(base64.toLatin1()).startsWith("KVXCFG"));
        // No version is sent with this request; the one in the answer can only stem from the cfg
        // itself.
        const auto fromBin = client.call(QJsonObject{{u"command"_s, u"ConvertBaseFromBin"_s}, {u"base"_s, base64}});
        ASSERT_TRUE(fromBin);
        EXPECT_EQ(fromBin->value(u"result"_s).toInt(-99), 0);
        EXPECT_EQ(fromBin->value(u"baseVer"_s).toString(), version);
        EXPECT_EQ(fromBin->value(u"base"_s).toArray(), base);
    }
}

// The results fall into groups: -2 for a missing parameter, -9 for a base version that is not
// supported, -7 for a base that fails validation and -8 for binary data that cannot be decoded.
TEST_F(EmulatorConversions, RefusesBadInputWithADescription)
{
    RawClient client(m_emulator.port());
    const QString validCfg = QString::fromLatin1(emu::encodeCfg(u"0.4"_s, fullBase(u"0.4"_s)).toBase64());
    const struct {
        const char* name;
        QJsonObject request;
        int result;
    } cases[] = {
        {"version unknown", {{u"command"_s, u"ConvertBaseToBin"_s}, {u"baseVer"_s, u"0.7"_s}}, -9},
        {"version missing", {{u"command"_s, u"ConvertBaseToBin"_s}, {u"base"_s, QJsonArray{}}}, -2},
        {"base missing", {{u"command"_s, u"ConvertBaseToBin"_s}, {u"baseVer"_s, u"0.4"_s}}, -2},
        {"invalid product",
         {{u"command"_s, u"ConvertBaseToBin"_s},
          {u"baseVer"_s, u"0.4"_s},
          {u"base"_s, QJsonArray{QJsonObject{{u"code"_s, 1}, {u"jewelry"_s, true}}}}},
         -7},
        {"not base64", {{u"command"_s, u"ConvertBaseFromBin"_s}, {u"base"_s, u"*** not base64 ***"_s}}, -8},
        {"not a cfg", {{u"command"_s, u"ConvertBaseFromBin"_s}, {u"base"_s, u"aGVsbG8gd29ybGQ="_s}}, -8},
        {"cfg cut short", {{u"command"_s, u"ConvertBaseFromBin"_s}, {u"base"_s, validCfg.left(40)}}, -8},
        {"sales not base64", {{u"command"_s, u"ConvertSalesFromBin"_s}, {u"sales"_s, u"%%%"_s}}, -8},
        {"sales missing", {{u"command"_s, u"ConvertSalesFromBin"_s}}, -2},
        {"sales from a cfg", {{u"command"_s, u"ConvertSalesFromBin"_s}, {u"sales"_s, validCfg}}, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = client.call(c.request);
        ASSERT_TRUE(answer);
        // No default is needed here: a missing result reads as 0, and none of the expected codes
        // is 0.
        EXPECT_EQ(answer->value(u"result"_s).toInt(), c.result);
        EXPECT_FALSE(answer->value(u"description"_s).toString().isEmpty());
    }
}

// The driver's own base version is an upper limit for conversions. It is lowered to 0.5.1 in a
// second emulator, since the one from the fixture runs with the unchanged configuration.
TEST_F(EmulatorConversions, NewerBaseThanTheDriverKnowsIsRefused)
{
    QJsonObject config = twoRegisterConfig();
    config.insert(u"driver"_s, QJsonObject{{u"driverBaseVer"_s, u"0.5.1"_s}});
    EmulatorProcess old;
    ASSERT_TRUE(old.start(config));
    RawClient client(old.port());
    // The base is empty and thus valid, which leaves the version as the reason for the refusal.
    for (const QString& version : {u"0.6"_s, u"0.6.1"_s}) {
        const auto answer = client.call(
            QJsonObject{{u"command"_s, u"ConvertBaseToBin"_s}, {u"baseVer"_s, version}, {u"base"_s, QJsonArray{}}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value(u"result"_s).toInt(), -9);
    }
    // The limit is inclusive: the driver's own version still converts.
    const auto ok = client.call(
        QJsonObject{{u"command"_s, u"ConvertBaseToBin"_s}, {u"baseVer"_s, u"0.5.1"_s}, {u"base"_s, QJsonArray{}}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->value(u"result"_s).toInt(), 0);
}

// Lets the program write files from its demo configuration and has the running emulator convert
// them back, so the command line and the wire commands must agree on both formats.
TEST_F(EmulatorConversions, FilesWrittenByTheEmulatorConvertBack)
{
    const QString salesPath = m_emulator.dir() + u"/sales.bin"_s;
    const QString cfgPath = m_emulator.dir() + u"/goods.cfg"_s;
    EmulatorProcess maker;
    ASSERT_TRUE(QProcess::execute(EmulatorProcess::program(),
                                  {u"--demo"_s, u"--make-sales-bin"_s, salesPath, u"--make-cfg"_s, cfgPath}) == 0);
    // The second run selects the register by serial number and writes to its own file, goods.cfg4,
    // so the first cfg is kept. execute() waits for the program to end, hence both files are
    // complete before they are opened.
    ASSERT_EQ(QProcess::execute(EmulatorProcess::program(),
                                {u"--demo"_s, u"--register"_s, u"00106700654321"_s, u"--make-cfg"_s, cfgPath + u"4"_s}),
              0);
    QFile sales(salesPath);
    QFile cfg(cfgPath);
    QFile cfg04(cfgPath + u"4"_s);
    ASSERT_TRUE(sales.open(QIODevice::ReadOnly) && cfg.open(QIODevice::ReadOnly) && cfg04.open(QIODevice::ReadOnly));

    const QJsonArray demoRegisters = emu::EmulatorConfig::demoJson().value(u"registers"_s).toArray();
    RawClient client(m_emulator.port());
    const auto journal = client.call(QJsonObject{{u"command"_s, u"ConvertSalesFromBin"_s},
                                                 {u"sales"_s, QString::fromLatin1(sales.readAll().toBase64())}});
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->value(u"result"_s).toInt(-1), 0);
    // The answer carries the journal's keys at the top level next to the result. Comparing whole
    // objects also catches keys that do not belong there.
    QJsonObject expected = demoRegisters.at(0).toObject().value(u"sales"_s).toObject();
    expected.insert(u"result"_s, 0);
    EXPECT_EQ(*journal, expected);

    // Pairs each file with the index of its register in the demo configuration. The first cfg was
    // made without a register option and holds the base of register 0.
    const struct {
        QFile* file;
        int reg;
        const char* version;
    } bases[] = {{&cfg, 0, "0.6.1"}, {&cfg04, 1, "0.4"}};
    for (const auto& b : bases) {
        SCOPED_TRACE(b.version);
        const auto answer = client.call(QJsonObject{{u"command"_s, u"ConvertBaseFromBin"_s},
                                                    {u"base"_s, QString::fromLatin1(b.file->readAll().toBase64())}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->value(u"baseVer"_s).toString(), QLatin1StringView(b.version));
        EXPECT_EQ(answer->value(u"base"_s).toArray(),
                  demoRegisters.at(b.reg).toObject().value(u"goodsBase"_s).toArray());
    }
}
