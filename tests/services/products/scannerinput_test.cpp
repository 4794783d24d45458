/*
 * Table tests for turning raw scanner bytes into product codes and deciding where they go. Fed
 * bytes gather in a buffer with a due time. Taking them empties the buffer, and the text, cut at
 * carriage returns, yields codes or a refusal that ends the list. The remaining tests cover the
 * free functions around that: decoding bytes, choosing a serial device for a port number, and
 * picking the window that receives a scan. Times are plain numbers passed in, so nothing here
 * waits on a clock.
 */
#include "services/products/scannerinput.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::ScannedPiece;
using services::ScannerInput;

namespace {
// Follows the refused piece itself, so the expected message is the scanned text, a blank line,
// then this sentence.
const QString notNumeric = u"\r\n\r\nШтрих-код должен быть числовым"_s;
}

TEST(ScannerInput, PiecesBecomeCodes)
{
    // An expected value of {} is a default ScannedPiece, neither a code nor a refusal. It stands
    // for pieces that are silently skipped, such as "0000", which has nothing left once its
    // leading zeros are dropped.
    const struct {
        const char* name;
        QString piece;
        ScannedPiece expected;
    } cases[] = {
        {"plain EAN-13", u"4600000000015"_s, {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"line feeds removed", u"\n46000\n00000015\n"_s, {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"leading zeros dropped", u"0004600000000015"_s, {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"only zeros: nothing", u"0000"_s, {}},
        {"empty piece", u""_s, {}},
        {"line feed only", u"\n"_s, {}},
        {"marking code with GS: its GTIN",
         u"010460000000001521ABC\u001d93XYZ1"_s,
         {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"marking code with ~ for GS", u"010460000000001521ABC~93XYZ1"_s, {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"marking code in the Russian layout",
         u"010460000000001521ФИС\\u001d93ЧНЯ1"_s,
         {ScannedPiece::Code, u"4600000000015"_s, {}}},
        {"letters refused", u"46000A"_s, {ScannedPiece::Refused, {}, u"46000A"_s + notNumeric}},
        {"short marking code refused",
         u"AB-123456-ABCDEFGHIJ"_s,
         {ScannedPiece::Refused, {}, u"AB-123456-ABCDEFGHIJ"_s + notNumeric}},
        {"blank refused", u" 123"_s, {ScannedPiece::Refused, {}, u" 123"_s + notNumeric}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services::scannedPiece(c.piece), c.expected);
    }
}

TEST(ScannerInput, BytesDropZeroAnd128AndReadWindows1251)
{
    // The length 6 is needed because the data holds a zero byte, where a QByteArray built from a
    // bare literal would stop. The literal is split so that "\0" does not take in the 3 as an
    // octal digit and "\x80" does not take in the 4 as a hex digit.
    EXPECT_EQ(services::scannerBytesText(QByteArray("12\0"
                                                    "3\x80"
                                                    "4",
                                                    6)),
              u"1234"_s);
    // In Windows-1251, 0xC0 is "А" and 0xE1 is "б". Read as Latin-1 they would be accented
    // letters.
    EXPECT_EQ(services::scannerBytesText(QByteArray("\xc0\xe1")), u"Аб"_s);
}

TEST(ScannerInput, TimingOfABurst)
{
    ScannerInput in;
    EXPECT_EQ(in.dueAt(), -1);
    // The wait counts from the latest feed: 1000 + 100 + 1000 = 2100 while no carriage return has
    // come, then 1050 + 100 = 1150 once the second part ends with one.
    in.feed("4600", 1000);
    EXPECT_EQ(in.dueAt(), 1000 + 100 + 1000);  // no carriage return yet: the longer wait
    in.feed("000000015\r", 1050);
    EXPECT_EQ(in.dueAt(), 1050 + 100);  // complete: a byte gap
    in.feed({}, 5000);                  // nothing read changes nothing
    EXPECT_EQ(in.dueAt(), 1150);
    // Both feeds form one code, so a burst may be split anywhere. Taking it also resets the due
    // time to -1, the idle value.
    const ScannerInput::Result r = in.take();
    EXPECT_EQ(r.codes, QStringList{u"4600000000015"_s});
    EXPECT_TRUE(r.refusal.isEmpty());
    EXPECT_TRUE(in.isEmpty());
    EXPECT_EQ(in.dueAt(), -1);
}

TEST(ScannerInput, SplitsAtCarriageReturns)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList codes;
        QString refusal;
    } cases[] = {
        {"two codes", "4600000000015\r\n2000000000152\r\n", {u"4600000000015"_s, u"2000000000152"_s}, {}},
        {"last without CR", "123\r456", {u"123"_s, u"456"_s}, {}},
        {"empty pieces skipped", "\r\r123\r\r", {u"123"_s}, {}},
        {"refusal stops the rest", "123\rX1\r456\r", {u"123"_s}, u"X1"_s + notNumeric},
        {"marking code with GS",
         "010460000000001521ABC\x1d"
         "93XYZ1\r",
         {u"4600000000015"_s},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerInput in;
        // take() does not check the due time, so it can follow the feed at once.
        in.feed(c.bytes, 0);
        const ScannerInput::Result r = in.take();
        EXPECT_EQ(r.codes, c.codes);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_FALSE(r.overflowed);
    }
}

TEST(ScannerInput, BufferIsBounded)
{
    ScannerInput in;
    // 4200 digits without a carriage return form one piece. It is cut to the limit, and the loss
    // is reported through the overflow flag instead of a refusal.
    in.feed(QByteArray(4000, '1'), 0);
    in.feed(QByteArray(200, '2'), 10);
    const ScannerInput::Result r = in.take();
    ASSERT_EQ(r.codes.size(), 1);
    EXPECT_EQ(r.codes[0].size(), services::scannerBufferLimit);
    EXPECT_TRUE(r.overflowed);
    // Taking the result clears both the full buffer and the flag, so the next scan is not affected
    // by the overflow.
    in.feed("5\r", 20);
    const ScannerInput::Result next = in.take();
    EXPECT_EQ(next.codes, QStringList{u"5"_s});
    EXPECT_FALSE(next.overflowed);
}

TEST(ScannerInput, PortOrderAndDevice)
{
    // USB ports come first, then ACM, then ttyS, each by number and not by text, so ttyUSB2
    // precedes ttyUSB10. The "/dev/" prefix is stripped, the repeated ttyS0 appears once and
    // rfcomm0 is left out.
    const QStringList computer = {u"ttyS1"_s,   u"ttyS0"_s,       u"ttyACM0"_s, u"rfcomm0"_s, u"ttyUSB10"_s,
                                  u"ttyUSB2"_s, u"/dev/ttyS10"_s, u"ttyS2"_s,   u"ttyS0"_s};
    EXPECT_EQ(services::scannerPortOrder(computer), (QStringList{u"ttyUSB2"_s, u"ttyUSB10"_s, u"ttyACM0"_s, u"ttyS0"_s,
                                                                 u"ttyS1"_s, u"ttyS2"_s, u"ttyS10"_s}));
    // Port numbers count from 1 through the ordered list: 3 is ttyACM0 and 7 is ttyS10. Past the
    // seven entries, 8 falls back to ttyS7, one less than the port, and 0 gives ttyS0. Names with
    // other characters or a path are not used, so port 2 becomes ttyS1.
    const struct {
        int port;
        QStringList ports;
        QString device;
    } cases[] = {
        {1, computer, u"/dev/ttyUSB2"_s},
        {3, computer, u"/dev/ttyACM0"_s},
        {7, computer, u"/dev/ttyS10"_s},
        {8, computer, u"/dev/ttyS7"_s},
        {1, {}, u"/dev/ttyS0"_s},
        {0, computer, u"/dev/ttyS0"_s},
        {2, {u"ttyUSB0;rm"_s, u"../ttyS0"_s}, u"/dev/ttyS1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(services::scannerDevicePath(c.port, c.ports), c.device);
    }
}

TEST(ScannerInput, ReceiverAndDelivery)
{
    using services::ScanReceiver;
    // When several windows are visible one wins: settings over card, and card or grid setup over
    // search. With none visible the main window receives the scan.
    const struct {
        services::ScanWindows visible;
        ScanReceiver receiver;
    } cases[] = {
        {{}, ScanReceiver::Main},
        {{.search = true}, ScanReceiver::Search},
        {{.card = true, .search = true}, ScanReceiver::Card},
        {{.settings = true, .card = true}, ScanReceiver::Settings},
        {{.gridSetup = true, .search = true}, ScanReceiver::GridSetup},
    };
    for (const auto& c : cases)
        EXPECT_EQ(services::scanReceiver(c.visible), c.receiver);
    // A true first flag means waiting whatever the second says. The second one matters only
    // afterwards, where false gives NoBase.
    EXPECT_EQ(services::scanDelivery(true, true), services::ScanDelivery::Wait);
    EXPECT_EQ(services::scanDelivery(true, false), services::ScanDelivery::Wait);
    EXPECT_EQ(services::scanDelivery(false, false), services::ScanDelivery::NoBase);
    EXPECT_EQ(services::scanDelivery(false, true), services::ScanDelivery::Deliver);
    EXPECT_EQ(services::scanNoBaseText(), u"Не выбрана база товаров"_s);
}
