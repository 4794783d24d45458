// Deterministic random inputs for the scanner-input path: layout repair and classification must answer every
// text without crashing or hanging, and the answers must hold together. Runs under the sanitizer build too.
#include "util/commonhelper.h"
#include "util/markcode.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

// Cases name only the fields they expect set; the others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Pieces that steer the generator towards the interesting paths of the parser.
const QStringList& fragments()
{
    static const QStringList list = {
        u"01"_s,
        u"21"_s,
        u"93"_s,
        u"8005"_s,
        u"7003"_s,
        u"240"_s,
        u"17"_s,
        u"91"_s,
        u"92"_s,
        u"10"_s,
        u"00"_s,
        u"310"_s,
        u"8200"_s,
        u"703s"_s,
        u"nnn"_s,
        u"]C1"_s,
        u"]d2"_s,
        u"\\u001d"_s,
        u"\\000026"_s,
        u"\\000232"_s,
        u"~"_s,
        u"и"_s,
        u"-"_s,
        u"ЙЦУ"_s,
        u"04600000000015"_s,
        u"4600000000015"_s,
        u"96385074"_s,
        u"AB-123456-"_s,
        u"ABCDEFGHIJ"_s,
    };
    return list;
}

QString randomText(std::mt19937& random)
{
    static const char16_t singles[] = {
        u'0', u'1', u'5',   u'9',   u'A',   u'z',   u'_',   u'-',   u'.', u',', u'/', u'\\', u'"',
        u'?', u'~', u' ',   29,     26,     0,      1,      31,     127,  u'Ё', u'Ж', u'ё',  u'№',
        u'Ђ', u'€', 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF, 0xFEFF, u']', u'!', u'%',
    };
    // Lengths that hit the fixed-length rules, short texts, and now and then a long one.
    static const int lengths[] = {0, 1, 2, 3, 8, 13, 14, 20, 21, 29, 68, 150};
    int length = 0;
    switch (random() % 8) {
        case 0:
            length = int(random() % 5000);
            break;
        case 1:
        case 2:
            length = int(random() % 40);
            break;
        default:
            length = lengths[random() % std::size(lengths)];
    }
    QString text;
    text.reserve(length + 16);
    while (text.size() < length) {
        const unsigned pick = random() % 10;
        if (pick < 3)
            text += fragments()[random() % fragments().size()];
        else if (pick < 6)
            text += QChar(char16_t(u'0' + random() % 10));
        else if (pick < 7)
            text += QChar(char16_t(random() % 0x10000));
        else
            text += QChar(singles[random() % std::size(singles)]);
    }
    // Mostly keep the exact length so the fixed-length rules are reached.
    if (random() % 4 != 0)
        text.truncate(length);
    return text;
}

bool hasRussianInput(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0402)
            return true;
    }
    return false;
}

}  // namespace

TEST(MarkCodeRandom, EveryInputGetsAConsistentAnswer)
{
    std::mt19937 random(0x5eed2024);
    constexpr int Count = 20'000;
    int recognised = 0;
    for (int n = 0; n < Count; ++n) {
        const QString input = randomText(random);
        SCOPED_TRACE(n);

        const QString repaired = TCommonHelper::CorrectMarkLayout(input);
        // Replacements only ever shorten the text or keep its length.
        ASSERT_LE(repaired.size(), input.size());
        if (!hasRussianInput(input)) {
            ASSERT_FALSE(repaired.contains(u'~'));
        }

        const TMarkParams p = ParseMarkCode(repaired);
        ASSERT_GE(p.MarkType, mtUnknown);
        ASSERT_LE(p.MarkType, mtCode150);
        ASSERT_EQ(p, ParseMarkCode(repaired));  // no hidden state
        if (p.MarkType == mtUnknown) {
            ASSERT_EQ(p, (TMarkParams{.MarkCode = repaired, .IdentCode = repaired}));
            continue;
        }
        ++recognised;
        switch (p.MarkType) {
            case mtEan8:
            case mtEan13:
            case mtItf14:
                ASSERT_EQ(p.GTIN, repaired);
                ASSERT_TRUE(TCommonHelper::StrIsOnlyDigits(p.GTIN));
                ASSERT_TRUE(p.AISeparatorIsPresent);
                break;
            case mtMarkWithGtin:
                ASSERT_FALSE(TCommonHelper::StrIsOnlyDigits(repaired));
                if (p.MarkSubType == 1) {
                    ASSERT_EQ(repaired.size(), 29);
                    ASSERT_EQ(p.IdentCode, p.GTIN + p.SerialNumber);
                } else {
                    ASSERT_EQ(p.GTIN.size(), 14);
                    ASSERT_EQ(p.GTIN, p.AI01);
                    ASSERT_EQ(p.SerialNumber, p.AI21);
                    ASSERT_EQ(p.AISeparatorIsPresent, repaired.contains(QChar(29)));
                    ASSERT_TRUE(repaired.endsWith(p.MarkCode));
                }
                ASSERT_GE(p.MRC.raw(), 0);
                break;
            case mtShortCode:
                ASSERT_TRUE(repaired.size() == 20 || repaired.size() == 21);
                ASSERT_EQ(p.SerialNumber, repaired);
                break;
            default:
                ASSERT_TRUE(repaired.size() == 68 || repaired.size() == 150);
                ASSERT_TRUE(p.AISeparatorIsPresent);
        }
    }
    // The generator must actually reach the recognising paths, or the run proves little.
    EXPECT_GT(recognised, Count / 100);
}
