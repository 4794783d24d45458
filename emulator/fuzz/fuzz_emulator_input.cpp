// libFuzzer target: everything a client can hand the emulator as bytes - the framed stream, and the cfg and sales
// files inside "ConvertBaseFromBin"/"ConvertSalesFromBin" - must be refused or accepted without a crash, and an
// accepted cfg must encode back to the same bytes.
#include "emulator/framing.h"
#include "emulator/goodsbase.h"
#include "emulator/salesbin.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    emu::FrameDecoder decoder(4096);
    decoder.feed(bytes.left(bytes.size() / 2));
    decoder.feed(bytes.mid(bytes.size() / 2));
    QByteArray body;
    for (int i = 0; i < 1000 && decoder.next(body) == emu::FrameDecoder::Status::Frame; ++i) {
    }

    // the checksum would stop almost every mutation at the door: also try each input with a correct trailer
    QByteArray sealed = bytes.size() >= 4 ? bytes.left(bytes.size() - 4) : bytes;
    const quint32 crc = emu::crc32(sealed);
    for (int i = 0; i < 4; ++i)
        sealed.append(char((crc >> (8 * i)) & 0xFF));

    for (const QByteArray& input : {bytes, sealed}) {
        QString version;
        QJsonArray base;
        QString error;
        if (emu::decodeCfg(input, version, base, error, 10000) && emu::encodeCfg(version, base) != input)
            std::abort();  // an accepted file is exactly what the encoder writes for its content

        QJsonObject journal;
        if (emu::decodeSalesBin(input, journal, error)) {
            QJsonObject again;
            if (!emu::decodeSalesBin(emu::encodeSalesBin(journal), again, error) || again != journal)
                std::abort();
        }
    }
    return 0;
}
