// libFuzzer entry: the bytes are read as UTF-16 code units (so lone surrogates and every control character are
// reachable) or, when the first byte is odd, as UTF-8. Each text goes the way scanner input goes: layout repair,
// then classification; the GS1 parser is also run on the raw text.
#include "util/commonhelper.h"
#include "util/markcode.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1'000'000)
        return 0;
    QString text;
    if (data[0] & 1) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        const size_t units = (size - 1) / 2;
        text.resize(qsizetype(units));
        for (size_t i = 0; i < units; ++i)
            text[qsizetype(i)] = QChar(char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
    }

    const QString repaired = TCommonHelper::CorrectMarkLayout(text);
    if (repaired.size() > text.size())
        std::abort();
    const TMarkParams params = ParseMarkCode(repaired);
    if (params.MarkType < mtUnknown || params.MarkType > mtCode150)
        std::abort();
    if (params.MarkType == mtUnknown && params.AISeparatorIsPresent)
        std::abort();

    const TGS1 gs1(text);
    for (const TGS1AppIdent& ident : gs1.AIs()) {
        if (ident.Code.isEmpty())
            std::abort();
    }
    return 0;
}
