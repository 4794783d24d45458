#include "reports/numberwords.h"

#include <array>

namespace {

// The word that closes a group, by form: 1 ("один рубль"), 2 ("два рубля") and 3 ("пять рублей").
struct GroupNames {
    bool feminine;
    std::array<const char16_t*, 3> forms;
};

constexpr const char16_t* kHundreds[] = {u"сто ",      u"двести ",  u"триста ",    u"четыреста ", u"пятьсот ",
                                         u"шестьсот ", u"семьсот ", u"восемьсот ", u"девятьсот "};
constexpr const char16_t* kTeens[] = {u"десять ",       u"одиннадцать ", u"двенадцать ",  u"тринадцать ",
                                      u"четырнадцать ", u"пятнадцать ",  u"шестнадцать ", u"семнадцать ",
                                      u"восемнадцать ", u"девятнадцать "};
constexpr const char16_t* kTens[] = {u"двадцать ",   u"тридцать ",  u"сорок ",       u"пятьдесят ",
                                     u"шестьдесят ", u"семьдесят ", u"восемьдесят ", u"девяносто "};
constexpr const char16_t* kUnits[] = {u"",      u"один ",  u"два ",  u"три ",    u"четыре ",
                                      u"пять ", u"шесть ", u"семь ", u"восемь ", u"девять "};

// Groups 1 (thousands) and up; a qint64 magnitude reaches group 6.
constexpr GroupNames kHigherGroups[] = {
    {true, {u"тысяча ", u"тысячи ", u"тысяч "}},
    {false, {u"миллион ", u"миллиона ", u"миллионов "}},
    {false, {u"миллиард ", u"миллиарда ", u"миллиардов "}},
    {false, {u"триллион ", u"триллиона ", u"триллионов "}},
    {false, {u"квадриллион ", u"квадриллиона ", u"квадриллионов "}},
    {false, {u"квинтиллион ", u"квинтиллиона ", u"квинтиллионов "}},
};

constexpr GroupNames kRoubles = {false, {u"рубль ", u"рубля ", u"рублей "}};
constexpr GroupNames kKopecks = {true, {u"копейка ", u"копейки ", u"копеек "}};

const QString kZero = QStringLiteral("ноль");
const QString kMinus = QStringLiteral("минус ");

// Appends the words of a group value 0..999 and returns the form (1..3) of the word that follows it.
int appendGroup(QString& out, int value, bool feminine)
{
    const int hundreds = value / 100;
    const int tens = value / 10 % 10;
    int units = value % 10;
    if (hundreds > 0)
        out += QStringView(kHundreds[hundreds - 1]);
    if (tens == 1) {
        out += QStringView(kTeens[units]);
        units = 0;
    } else if (tens >= 2) {
        out += QStringView(kTens[tens - 2]);
    }
    switch (units) {
        case 1:
            out += QStringView(feminine ? u"одна " : u"один ");
            return 1;
        case 2:
            out += QStringView(feminine ? u"две " : u"два ");
            return 2;
        case 3:
        case 4:
            out += QStringView(kUnits[units]);
            return 2;
        default:
            out += QStringView(kUnits[units]);
            return 3;
    }
}

// Words of a magnitude. Without `group0` the units group has no closing word and nothing is written for 0;
// with it, the units group always ends with its word and 0 is "ноль " + the word.
QString spell(quint64 value, const GroupNames* group0)
{
    QString out;
    quint64 divisor = 1;
    for (std::size_t g = 0; g < std::size(kHigherGroups); ++g)
        divisor *= 1000;
    for (std::size_t g = std::size(kHigherGroups); g >= 1; --g) {
        const int groupValue = int(value / divisor % 1000);
        divisor /= 1000;
        if (groupValue == 0)
            continue;
        const GroupNames& names = kHigherGroups[g - 1];
        const int form = appendGroup(out, groupValue, names.feminine);
        out += QStringView(names.forms[std::size_t(form - 1)]);
    }
    const int unitsValue = int(value % 1000);
    if (!group0) {
        if (unitsValue > 0)
            appendGroup(out, unitsValue, false);
        return out;
    }
    int form = 3;
    if (unitsValue > 0)
        form = appendGroup(out, unitsValue, group0->feminine);
    if (out.isEmpty())
        out = kZero + u' ';
    out += QStringView(group0->forms[std::size_t(form - 1)]);
    return out;
}

// |value| without overflow for the smallest qint64.
quint64 magnitude(qint64 value)
{
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

// Roubles and kopecks of a money value; the kopecks are the fraction times 100 rounded half to even.
struct Amount {
    bool negative;
    quint64 roubles;
    int kopecks;
};

Amount splitMoney(Currency value)
{
    const quint64 raw = magnitude(value.raw());
    constexpr quint64 scale = quint64(Currency::Scale);
    quint64 roubles = raw / scale;
    const int fraction = int(raw % scale);  // ten-thousandths
    int kopecks = fraction / 100;
    const int rest = fraction % 100;
    if (rest > 50 || (rest == 50 && kopecks % 2 == 1))
        ++kopecks;
    if (kopecks == 100) {
        ++roubles;
        kopecks = 0;
    }
    // No minus for an amount that rounds to nothing.
    return {value.raw() < 0 && (roubles > 0 || kopecks > 0), roubles, kopecks};
}

QString kopecksInDigits(int kopecks)
{
    QString word = QStringLiteral("копеек");
    const int lastDigit = kopecks % 10;
    if (kopecks < 10 || kopecks > 20) {
        if (lastDigit == 1)
            word = QStringLiteral("копейка");
        else if (lastDigit >= 2 && lastDigit <= 4)
            word = QStringLiteral("копейки");
    }
    return QStringLiteral("%1 ").arg(kopecks, 2, 10, QLatin1Char('0')) + word;
}

}  // namespace

QString IntToWord(qint64 Value)
{
    const QString words = spell(magnitude(Value), nullptr);
    if (words.isEmpty())
        return kZero;
    return Value < 0 ? kMinus + words : words;
}

QString MoneyToWord(Currency Value)
{
    const Amount amount = splitMoney(Value);
    const QString words = spell(amount.roubles, &kRoubles) + kopecksInDigits(amount.kopecks);
    return amount.negative ? kMinus + words : words;
}

QString AllMoneyToWord(Currency Value)
{
    const Amount amount = splitMoney(Value);
    const QString words = spell(amount.roubles, &kRoubles) + spell(quint64(amount.kopecks), &kKopecks);
    return amount.negative ? kMinus + words : words;
}
