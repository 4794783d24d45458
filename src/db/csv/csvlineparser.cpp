// Reading one line of a product CSV file into a product with the fiscal-table rules.

#include "db/csv/csvformat.h"

#include "db/csv/csvcodetables.h"
#include "db/store/textnumbers.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

template <typename Int>
std::optional<Int> parseInteger(QStringView text)
{
    return textnumbers::parseInteger<Int>(text);
}

// ASCII digits only, so digits of other scripts fail; empty text is refused too.
bool isDigits(QStringView text)
{
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return !text.isEmpty();
}

// Zeros alone give an empty view, and "0460" becomes "460". The result points into the caller's
// text, so that text must outlive it.
QStringView trimLeadingZeros(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return text.mid(i);
}

// How a file's text becomes the value of one column, and the message when it does not.
struct ReadRule {
    // IntRange and MoneyRange check low and high inclusively, IntListed asks the listed function,
    // and Int64 and Money only need text that parses.
    enum Kind { Flag, IntRange, IntListed, Int64, Money, MoneyRange, Text, Ignored };
    Kind kind = Ignored;
    qint64 low = 0;
    qint64 high = 0;
    bool (*listed)(int) = nullptr;
    // Stays null for the kinds that cannot fail (Flag, Text, Ignored); parse() reads it only after
    // readValue returned false, so a rule that can fail needs one.
    const char16_t* message = nullptr;
};

constexpr qint64 kMaxPriceUnits = 999'999'999;

// Code and barcode have rules of their own (LineParser::parse); the columns not read from files are Ignored.
const std::array<ReadRule, productColumnCount>& readRules()
{
    // Built on first use; C++ initialises a function-local static once even when several threads
    // arrive together.
    static const std::array<ReadRule, productColumnCount> table = [] {
        using C = ProductColumn;
        using R = ReadRule;
        // Value initialisation leaves each column Ignored, so a column without a set() below is
        // skipped without an error.
        std::array<ReadRule, productColumnCount> t{};
        const auto set = [&t](C c, ReadRule r) { t[std::size_t(c)] = r; };
        for (C c : {C::Marked, C::Undivided, C::Marking, C::Blocked, C::Alc, C::Dmdk})
            set(c, {R::Flag});
        for (C c : {C::Name, C::CustomsDeclaration, C::CountryOfOrigin, C::CmtrInnUz, C::IcpuUz, C::PackNameUz})
            set(c, {R::Text});
        set(C::Price, {R::MoneyRange, 0, kMaxPriceUnits, nullptr, u"Некорректное значение цены товара"});
        set(C::Section, {R::IntRange, 0, 16, nullptr, u"Некорректное значение номера отдела"});
        set(C::TypeCode, {R::IntListed, 0, 0, codetables::subjectTypeIsCorrect, u"Некорректное значение кода ППР"});
        set(C::TaxSystem, {R::IntRange, -1, 5, nullptr, u"Некорректное значение кода СНО"});
        set(C::TaxCode, {R::IntRange, 0, 12, nullptr, u"Некорректное значение кода налоговой ставки"});
        set(C::Agent, {R::IntRange, 0, 20, nullptr, u"Некорректное значение номера агента"});
        set(C::TaxValue, {R::Money, 0, 0, nullptr, u"Некорректное значение налога"});
        set(C::ExcizeValue, {R::Money, 0, 0, nullptr, u"Некорректное значение акциза"});
        set(C::UnitUz, {R::IntListed, 0, 0, codetables::unitUzIsCorrect,
                        u"Некорректное значение идентификатора единицы измерения"});
        set(C::UnitOfMeasure,
            {R::IntListed, 0, 0, codetables::measureIsCorrect, u"Некорректное значение кода меры количества"});
        set(C::PartsCount, {R::IntRange, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), nullptr,
                            u"Некорректное значение параметра \"Количество частей\""});
        set(C::PartPrice,
            {R::MoneyRange, 0, kMaxPriceUnits, nullptr, u"Некорректное значение параметра \"Цена одной части\""});
        set(C::UnitKz,
            {R::IntListed, 0, 0, codetables::unitKzIsCorrect, u"Некорректное значение кода единицы измерения"});
        set(C::PackCodeUz, {R::Int64, 0, 0, nullptr, u"Некорректное значение кода упаковки"});
        return t;
    }();
    return table;
}

// Sets the column from the text by its rule; false when the text does not fit (the product keeps its value).
bool readValue(TProduct& p, ProductColumn column, QStringView v)
{
    const ReadRule& rule = readRules()[std::size_t(column)];
    switch (rule.kind) {
        // Only the exact text 1 sets the flag; empty text, 0 or any other word clears it and is no
        // error.
        case ReadRule::Flag:
            *productField<bool>(p, column) = v == u"1";
            return true;
        // The cut to the column's width comes before cleaning, and an overlong value is shortened
        // without an error.
        case ReadRule::Text:
            *productField<QString>(p, column) = cleanText(v.left(productColumnInfo(column).width));
            return true;
        case ReadRule::IntRange:
        case ReadRule::IntListed: {
            const auto n = parseInteger<int>(v);
            // Parsing is tested first, so the list function and the bounds are asked only when a
            // number was read. Section "16" passes its range of 0 to 16, while "17" and "abc" do
            // not.
            const bool fits =
                n && (rule.kind == ReadRule::IntListed ? rule.listed(*n) : *n >= rule.low && *n <= rule.high);
            if (fits)
                *productField<int>(p, column) = *n;
            return fits;
        }
        case ReadRule::Int64:
            if (const auto n = parseInteger<qint64>(v)) {
                *productField<qint64>(p, column) = *n;
                return true;
            }
            return false;
        case ReadRule::Money:
        case ReadRule::MoneyRange: {
            const auto m = Currency::parse(v);
            // Price and part price must lie between zero units and the maximum; tax and excise
            // amounts only have to parse.
            const bool fits = m && (rule.kind == ReadRule::Money ||
                                    (*m >= Currency::fromUnits(rule.low) && *m <= Currency::fromUnits(rule.high)));
            if (fits)
                *productField<Currency>(p, column) = *m;  // out of range: the value stays as it was
            return fits;
        }
        case ReadRule::Ignored:
            return true;
    }
    return true;
}

}  // namespace

// ---- Parsing

LineParser::LineParser(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_splitSeparator(quoted ? u"\""_s + separator + u"\""_s : separator), m_quoted(quoted)
{
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(productColumnFromName(key));
}

// Fills a fresh product value by value. A bad value is reported but the loop goes on, so the other
// columns are still read and the bad one keeps its default.
ParsedLine LineParser::parse(QStringView line) const
{
    ParsedLine result;
    TProduct& p = result.product;

    if (m_quoted) {
        // A value opened with a quote must be closed by one at the end of the line: otherwise the separators
        // inside it cannot be told from those between values, and the line is not read at all.
        const bool opens = line.startsWith(u'"');
        // The size test keeps a lone quote from counting as both opening and closing, and
        // guarantees that the slice below never gets a negative length.
        const bool closes = line.size() >= 2 && line.endsWith(u'"');
        if (opens != closes) {
            result.unreadable = true;
            result.error = u"Незакрытая кавычка в строке"_s;
            return result;
        }
        // With the outer quotes gone, only quote, separator, quote stands between values:
        // "5","Tea" becomes 5","Tea and splits into 5 and Tea.
        if (opens)
            line = line.sliced(1, line.size() - 2);
    }
    const std::vector<QStringView> values = splitLine(line, m_splitSeparator);
    // Surplus values are ignored, and columns past the last value keep the product's defaults.
    const std::size_t count = std::min(values.size(), m_columns.size());

    // Each call replaces the text, so a line with several bad values reports the last one in
    // column order.
    auto fail = [&result](const char16_t* text) { result.error = QString::fromUtf16(text); };
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_columns[i])
            continue;
        const ProductColumn column = *m_columns[i];
        const QStringView v = trimValue(values[i]);
        if (column == ProductColumn::Code) {
            const auto n = parseInteger<int>(v);
            // Kept apart from the message, since a later bad column may overwrite the text. Codes
            // 0 to 999999 are valid.
            result.codeInvalid = !n || *n < 0 || *n > 999'999;
            if (result.codeInvalid)
                fail(u"Некорректное значение кода товара");
            else
                p.Code = *n;
        } else if (column == ProductColumn::Barcode) {
            // Zeros go before the length check: 000 followed by 18 digits is accepted, and the
            // barcode is stored without the zeros.
            const QStringView digits = trimLeadingZeros(v);
            if (digits.isEmpty())
                continue;  // empty or zeros only: no barcode
            if (!isDigits(digits) || digits.size() > 18)
                fail(u"Некорректное значение штрих-кода товара");
            else
                p.Barcode = digits.toString();
        } else if (!readValue(p, column, v)) {
            fail(readRules()[std::size_t(column)].message);
        }
    }
    return result;
}

}  // namespace csv
