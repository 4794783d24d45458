/*
 * Checks the framing of the wire protocol, where each message body follows a four-byte length.
 * Frames are encoded, cut into chunks of various sizes and fed to a decoder, which is asked for
 * bodies until it needs more bytes. Lengths outside the limit must be refused from the header
 * alone, after which the decoder stays in its error state.
 */
#include "emulator/framing.h"

#include <QList>

#include <gtest/gtest.h>

using emu::FrameDecoder;

namespace {

QByteArray header(qint32 n)
{
    return emu::encodeFrameHeader(n);
}

}  // namespace

// 31 is 0x1f, and the frame is 35 bytes long because the length counts the body without the
// header.
TEST(EmulatorFraming, HeaderIsBigEndianSignedCount)
{
    EXPECT_EQ(emu::encodeFrame(QByteArray(31, 'x')).left(4), QByteArray::fromHex("0000001f"));
    EXPECT_EQ(emu::encodeFrame(QByteArray(31, 'x')).size(), 35);
    EXPECT_EQ(header(0x7fffffff), QByteArray::fromHex("7fffffff"));
}

TEST(EmulatorFraming, DecodesFramesHoweverTheBytesArrive)
{
    const QByteArray a = "{\"command\":\"GetDriverInfo\"}";
    const QByteArray b = QStringLiteral("{\"name\":\"Хлеб\"}").toUtf8();
    const QByteArray stream = emu::encodeFrame(a) + emu::encodeFrame(QByteArray()) + emu::encodeFrame(b);
    const struct {
        const char* name;
        int chunk;
    } cases[] = {
        {"whole stream at once", int(stream.size())}, {"byte by byte", 1}, {"three bytes", 3}, {"header split", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDecoder decoder(1024);
        QList<QByteArray> bodies;
        for (qsizetype pos = 0; pos < stream.size(); pos += c.chunk) {
            decoder.feed(stream.mid(pos, c.chunk));
            QByteArray body;
            FrameDecoder::Status status;
            // One feed can complete several frames, as the whole stream does with three, so the
            // decoder is drained before more bytes arrive.
            while ((status = decoder.next(body)) == FrameDecoder::Status::Frame)
                bodies << body;
            // An error would end the loop as well; this tells it apart from a decoder that is
            // merely waiting.
            ASSERT_EQ(status, FrameDecoder::Status::NeedMore);
        }
        ASSERT_EQ(bodies.size(), 3);
        EXPECT_EQ(bodies.at(0), a);
        EXPECT_TRUE(bodies.at(1).isEmpty());
        EXPECT_EQ(bodies.at(2), b);
        EXPECT_EQ(decoder.pendingBytes(), 0);
    }
}

TEST(EmulatorFraming, RefusesLengthsOutsideTheLimitAtTheHeader)
{
    // The limit of 1024 is inclusive, and negative lengths are refused.
    const struct {
        qint32 length;
        bool refused;
    } cases[] = {{-1, true},    {std::numeric_limits<qint32>::min(), true},
                 {1025, true},  {0x7fffffff, true},
                 {1024, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        FrameDecoder decoder(1024);
        decoder.feed(header(c.length));  // only the header: the body never has to arrive for a refusal
        QByteArray body;
        const auto status = decoder.next(body);
        if (c.refused) {
            EXPECT_EQ(status, FrameDecoder::Status::Error);
            EXPECT_FALSE(decoder.errorText().isEmpty());
            // a broken stream stays broken and holds no memory
            decoder.feed(QByteArray(100, 'x'));
            EXPECT_EQ(decoder.next(body), FrameDecoder::Status::Error);
            EXPECT_EQ(decoder.pendingBytes(), 0);
        } else {
            // A length of 0 is complete with its header, while 1024 still waits for the body.
            EXPECT_EQ(status, c.length == 0 ? FrameDecoder::Status::Frame : FrameDecoder::Status::NeedMore);
        }
    }
}
