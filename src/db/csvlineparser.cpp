// Reading one line of a product CSV file into a product with the fiscal-table rules.

#include "db/csvformat.h"

#include "db/csvcodetables.h"
#include "db/textnumbers.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

template <typename Int>
std::optional<Int> parseInteger(QStringView text)
{
    return textnumbers::parseInteger<Int>(text);
}

// Accepts ASCII 0 to 9 only, whereas QChar::isDigit would also let digits of other scripts
// through. Empty text counts as not digits.
bool isDigits(QStringView text)
{
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return !text.isEmpty();
}

// Returns a view into the same characters without copying, so the source must outlive it. "00460"
// gives "460", and "000" gives an empty view.
QStringView trimLeadingZeros(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return text.mid(i);
}

}  // namespace

// ---- Parsing

LineParser::LineParser(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_splitSeparator(quoted ? u"\""_s + separator + u"\""_s : separator), m_quoted(quoted)
{
    // Slot i belongs to value i of a line. An unknown name is kept as an empty optional so that
    // the later columns stay aligned with their values.
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(productColumnFromName(key));
}

// Fills a product value by value. A rejected value leaves its field at the default and sets the
// error text, but reading goes on, so the caller gets a partly filled product and has to check the
// error itself.
ParsedLine LineParser::parse(QStringView line) const
{
    ParsedLine result;
    TProduct& p = result.product;

    if (m_quoted) {
        // A value opened with a quote must be closed by one at the end of the line: otherwise the separators
        // inside it cannot be told from those between values, and the line is not read at all.
        const bool opens = line.startsWith(u'"');
        // The length test matters for a line that is a single quote character: it would count as
        // both opening and closing, and the slice below would then get a length of -1.
        const bool closes = line.size() >= 2 && line.endsWith(u'"');
        if (opens != closes) {
            result.unreadable = true;
            result.error = u"Незакрытая кавычка в строке"_s;
            return result;
        }
        // Only the outermost quotes go here; the inner ones belong to the split separator.
        // "5";"Tea" becomes 5";"Tea, which splits at ";" into 5 and Tea. A line with no quote at
        // either end is passed on uncut.
        if (opens)
            line = line.sliced(1, line.size() - 2);
    }
    // The values are views that own no text, so the caller's line must stay alive until the loop
    // below is done.
    const std::vector<QStringView> values = splitLine(line, m_splitSeparator);
    // A short line leaves the remaining columns at their defaults, and values beyond the field
    // list are ignored; neither case is an error.
    const std::size_t count = std::min(values.size(), m_columns.size());

    // Each call overwrites the previous text, so after several bad values the message is that of
    // the last one in column order.
    auto fail = [&result](const char16_t* text) { result.error = QString::fromUtf16(text); };
    // Both bounds are inclusive. Text that is not a number and a number out of range give the same
    // empty result, so the callers need one check: with 0 to 999999, 1000000 is refused just like
    // "abc".
    auto intIn = [](QStringView v, int lo, int hi) -> std::optional<int> {
        const auto n = parseInteger<int>(v);
        if (!n || *n < lo || *n > hi)
            return std::nullopt;
        return n;
    };
    // The cut comes before the cleaning, so the width counts UTF-16 units of the trimmed raw
    // value. Longer text is shortened silently, without an error.
    auto cutClean = [](QStringView v, int width) { return cleanText(v.left(width)); };
    // Inclusive upper limit shared by the price and the price of one part; the tax and excise
    // amounts are not compared with it.
    const Currency maxPrice = Currency::fromUnits(999'999'999);

    for (std::size_t i = 0; i < count; ++i) {
        // The value of an unknown column is skipped, yet it still uses up its position.
        if (!m_columns[i])
            continue;
        const QStringView v = trimValue(values[i]);
        switch (*m_columns[i]) {
            // For this and the other flag columns anything but "1", including empty text or
            // "true", means false and raises no error.
            case ProductColumn::Marked:
                p.Marked = v == u"1";
                break;
            case ProductColumn::Undivided:
                p.Undivided = v == u"1";
                break;
            case ProductColumn::Marking:
                p.Marking = v == u"1";
                break;
            case ProductColumn::Blocked:
                p.Blocked = v == u"1";
                break;
            case ProductColumn::Alc:
                p.ProdAlc = v == u"1";
                break;
            case ProductColumn::Dmdk:
                p.DMDK = v == u"1";
                break;
            case ProductColumn::Code:
                // A bad code is also marked in codeInvalid, so the caller can tell it from
                // failures that leave nothing but a message.
                if (const auto n = intIn(v, 0, 999'999)) {
                    p.Code = *n;
                    result.codeInvalid = false;
                } else {
                    result.codeInvalid = true;
                    fail(u"Некорректное значение кода товара");
                }
                break;
            case ProductColumn::Barcode: {
                if (v.isEmpty())
                    break;
                // Zeros are removed before the length check, so padding does not count: ten zeros
                // followed by 13 digits pass the limit of 18. The barcode is also stored without
                // them, "0012345" as "12345".
                const QStringView digits = trimLeadingZeros(v);
                if (digits.isEmpty())
                    break;  // zeros only: no barcode
                if (!isDigits(digits) || digits.size() > 18)
                    fail(u"Некорректное значение штрих-кода товара");
                else
                    p.Barcode = digits.toString();
                break;
            }
            case ProductColumn::Name:
                p.Name = cutClean(v, 250);
                break;
            case ProductColumn::Price: {
                // Zero is allowed, since only amounts below Currency() are refused. The empty
                // result is tested first because the comparisons dereference it.
                const auto m = Currency::parse(v);
                if (!m)
                    fail(u"Некорректное значение цены товара");
                else if (*m < Currency() || *m > maxPrice)
                    fail(u"Некорректное значение цены товара");  // out of range: the price stays 0
                else
                    p.Price = *m;
                break;
            }
            case ProductColumn::Section:
                if (const auto n = intIn(v, 0, 16))
                    p.Section = *n;
                else
                    fail(u"Некорректное значение номера отдела");
                break;
            case ProductColumn::TypeCode: {
                // The allowed codes are not one plain range, so a lookup in codetables replaces
                // intIn; the unit and measure columns work the same way.
                const auto n = parseInteger<int>(v);
                if (n && codetables::subjectTypeIsCorrect(*n))
                    p.TypeCode = *n;
                else
                    fail(u"Некорректное значение кода ППР");
                break;
            }
            case ProductColumn::TaxSystem:
                // The lower bound is -1 here, unlike the other ranged columns, which start at 0.
                if (const auto n = intIn(v, -1, 5))
                    p.TaxSystem = *n;
                else
                    fail(u"Некорректное значение кода СНО");
                break;
            case ProductColumn::TaxCode:
                if (const auto n = intIn(v, 0, 12))
                    p.TaxCode = *n;
                else
                    fail(u"Некорректное значение кода налоговой ставки");
                break;
            case ProductColumn::Agent:
                if (const auto n = intIn(v, 0, 20))
                    p.Agent = *n;
                else
                    fail(u"Некорректное значение номера агента");
                break;
            case ProductColumn::TaxValue:
                // Any amount that parses is accepted, and the same holds for the excise below.
                if (const auto m = Currency::parse(v))
                    p.TaxValue = *m;
                else
                    fail(u"Некорректное значение налога");
                break;
            case ProductColumn::ExcizeValue:
                if (const auto m = Currency::parse(v))
                    p.ExcizeValue = *m;
                else
                    fail(u"Некорректное значение акциза");
                break;
            case ProductColumn::CustomsDeclaration:
                p.CustomsDeclaration = cutClean(v, 80);
                break;
            case ProductColumn::CountryOfOrigin:
                p.CountryOfOrigin = cutClean(v, 25);
                break;
            case ProductColumn::UnitUz: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::unitUzIsCorrect(*n))
                    p.ProdUnitUZ = *n;
                else
                    fail(u"Некорректное значение идентификатора единицы измерения");
                break;
            }
            case ProductColumn::CmtrInnUz:
                p.ComitterInnUZ = cutClean(v, 25);
                break;
            case ProductColumn::UnitOfMeasure: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::measureIsCorrect(*n))
                    p.UnitOfMeasure = *n;
                else
                    fail(u"Некорректное значение кода меры количества");
                break;
            }
            case ProductColumn::PartsCount:
                // Any number that fits an int is taken; there is no range check.
                if (const auto n = parseInteger<int>(v))
                    p.PartsCount = *n;
                else
                    fail(u"Некорректное значение параметра \"Количество частей\"");
                break;
            case ProductColumn::PartPrice: {
                const auto m = Currency::parse(v);
                // The order of the tests matters: the amount may be dereferenced only once it is
                // known to exist.
                if (!m || *m < Currency() || *m > maxPrice)
                    fail(u"Некорректное значение параметра \"Цена одной части\"");
                else
                    p.PartPrice = *m;
                break;
            }
            case ProductColumn::UnitKz: {
                const auto n = parseInteger<int>(v);
                if (n && codetables::unitKzIsCorrect(*n))
                    p.ProdUnitKZ = *n;
                else
                    fail(u"Некорректное значение кода единицы измерения");
                break;
            }
            case ProductColumn::IcpuUz:
                p.ProdIcpuUZ = cutClean(v, 25);
                break;
            case ProductColumn::PackCodeUz:
                // Read as 64 bits, so codes above 2147483647 are kept whole.
                if (const auto n = parseInteger<qint64>(v))
                    p.ProdPackCodeUZ = *n;
                else
                    fail(u"Некорректное значение кода упаковки");
                break;
            case ProductColumn::PackNameUz:
                p.ProdPackNameUZ = cutClean(v, 80);
                break;
            // Listed by name so that a file exported with these columns can be read back: their
            // values are passed over without an error.
            case ProductColumn::BaseId:
            case ProductColumn::Id:
            case ProductColumn::CheckDtUz:
                break;  // not read from files
        }
    }
    return result;
}

}  // namespace csv
