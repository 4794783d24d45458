/*
 * Decides in memory which products pass the list filter and in which order they stand. A
 * ListFilter prepares the typed text once, as pattern segments, barcode text, code and price, and
 * matches() tests each row against these. Ordering works on row indices and leaves the rows in
 * place: orderRows() picks what to compare and sortedIndices() does the sorting. The cutting and
 * upper-casing of text have to stay in step with buildListQuery() and namePattern().
 */
#include "db/store/productmatch.h"

#include "db/store/productstore.h"
#include "db/store/textnumbers.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <variant>

using namespace Qt::StringLiterals;

namespace productstore {

namespace {

bool isHigh(QChar c)
{
    return c.isHighSurrogate();
}

// Index after the code point that starts at `i`.
qsizetype nextPoint(QStringView s, qsizetype i)
{
    // A surrogate without its partner counts as one code point of its own, so the walk moves on by
    // at least one unit even in broken text; `i` must lie inside `s`.
    return (isHigh(s[i]) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? i + 2 : i + 1;
}

// Where `segment` (literal characters and "_") ends when laid at `i`, or -1.
qsizetype segmentEndAt(QStringView text, qsizetype i, QStringView segment)
{
    // A "_" in the segment takes a whole code point of the text, other characters are compared
    // unit by unit. "a_c" laid on "a", a surrogate pair and "c" therefore ends at 4, not 3.
    for (qsizetype j = 0; j < segment.size(); ++j) {
        if (i >= text.size())
            return -1;
        if (segment[j] == u'_')
            i = nextPoint(text, i);
        else if (text[i] == segment[j])
            ++i;
        else
            return -1;
    }
    return i;
}

// Code points of a segment ("_" one, a surrogate pair one).
qsizetype pointCount(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); i = nextPoint(s, i))
        ++n;
    return n;
}

// The first place at or after `from` where the segment lies; returns its end or -1.
qsizetype findSegment(QStringView text, qsizetype from, QStringView segment)
{
    // A plain search is enough without wildcards. An empty segment, as in "%%", is found at `from`
    // itself and consumes nothing.
    if (!segment.contains(u'_')) {
        const qsizetype at = text.indexOf(segment, from);
        return at < 0 ? -1 : at + segment.size();
    }
    for (qsizetype i = from; i <= text.size(); i = i < text.size() ? nextPoint(text, i) : i + 1) {
        const qsizetype end = segmentEndAt(text, i, segment);
        if (end >= 0)
            return end;
    }
    return -1;
}

bool segmentsMatch(QStringView text, const std::vector<QString>& segments)
{
    if (segments.size() == 1) {
        const qsizetype end = segmentEndAt(text, 0, segments.front());
        return end == text.size();
    }
    // First segment anchored at the start, last at the end, the ones between leftmost in order: with "%"
    // between every two of them the leftmost choice never loses a match.
    qsizetype pos = segmentEndAt(text, 0, segments.front());
    if (pos < 0)
        return false;
    for (std::size_t k = 1; k + 1 < segments.size(); ++k) {
        pos = findSegment(text, pos, segments[k]);
        if (pos < 0)
            return false;
    }
    const QStringView last = segments.back();
    // The last segment's length in units depends on what each "_" covers, so its start is found by
    // stepping back from the end of the text, one code point at a time. It may not reach into what
    // earlier segments took: "a%a" fails on "a", where `pos` is 1 and `start` is already 1.
    qsizetype start = text.size();
    for (qsizetype n = pointCount(last); n > 0; --n) {
        if (start <= pos)
            return false;
        --start;
        if (text[start].isLowSurrogate() && start > pos && isHigh(text[start - 1]))
            --start;
    }
    return start >= pos && segmentEndAt(text, start, last) == text.size();
}

std::vector<QString> splitPattern(QStringView pattern)
{
    // split() keeps empty parts, so "%AB%" gives "", "AB", "" and even an empty pattern gives one
    // segment; segmentsMatch() relies on having a front and a back.
    std::vector<QString> segments;
    for (QStringView s : pattern.split(u'%'))
        segments.push_back(s.toString());
    return segments;
}

const QCollator& unicodeCollator()
{
    // The root collation of Unicode: English carries no rules of its own (the C locale would mean code points).
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

QStringView withoutTrailingBlanks(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

QString databaseUpper(QStringView text)
{
    // Each unit is first written to the same place it had in the text, which holds as long as
    // input and result both stay single units.
    QString out(text.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            d[i] = (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
            continue;
        }
        const char32_t up = QChar::isSurrogate(c) ? c : QChar::toUpper(char32_t(c));
        if (QChar::isSurrogate(c) || QChar::requiresSurrogates(up)) {
            // Letters outside the BMP (or mapped out of it): code point by code point from here on.
            out.truncate(i);
            for (qsizetype j = i; j < text.size();) {
                const qsizetype next = nextPoint(text, j);
                const char32_t cp =
                    next - j == 2 ? QChar::surrogateToUcs4(text[j], text[j + 1]) : char32_t(text[j].unicode());
                const char32_t u = QChar::toUpper(cp);
                if (QChar::requiresSurrogates(u)) {
                    out.append(QChar(QChar::highSurrogate(u)));
                    out.append(QChar(QChar::lowSurrogate(u)));
                } else {
                    out.append(QChar(char16_t(u)));
                }
                j = next;
            }
            return out;
        }
        d[i] = char16_t(up);
    }
    return out;
}

bool likeMatches(QStringView text, QStringView pattern)
{
    return segmentsMatch(text, splitPattern(pattern));
}

ListFilter::ListFilter(const QString& filterText)
{
    m_empty = filterText.isEmpty();
    if (m_empty)
        return;
    m_nameSegments = splitPattern(namePattern(filterText, FilterForm::Grid));
    // The cut at 250 characters comes before upper-casing, as in buildListQuery(). databaseUpper()
    // is applied on top so that both sides of the comparison in matches() have gone through the
    // same mapping.
    m_barcode = databaseUpper(QLocale().toUpper(filterText.left(250)));
    m_code = textnumbers::parseInt32(filterText);
    m_price = Currency::parse(filterText);
}

bool ListFilter::matches(const TProduct& p, QStringView upperName) const
{
    // This test has to come first: for an empty filter the constructor returns before filling the
    // segments, and segmentsMatch() needs at least one.
    if (m_empty)
        return true;
    // One hit among code, price, barcode and name is enough, like the OR group of the query; the
    // cheap number comparisons come before the work on text.
    if (m_code && p.Code == *m_code)
        return true;
    if (m_price && p.Price == *m_price)
        return true;
    if (!p.Barcode.isEmpty() && databaseUpper(p.Barcode).contains(m_barcode))
        return true;
    return segmentsMatch(upperName, m_nameSegments);
}

bool orderedByCollation(ProductColumn column)
{
    // The columns of the D_STR_* domains (COLLATE UNICODE); PROD_BARCODE is a plain VARCHAR.
    switch (column) {
        case ProductColumn::Name:
        case ProductColumn::CustomsDeclaration:
        case ProductColumn::CountryOfOrigin:
        case ProductColumn::CmtrInnUz:
        case ProductColumn::IcpuUz:
        case ProductColumn::PackNameUz:
            return true;
        default:
            return false;
    }
}

QCollatorSortKey collationKey(const QString& text)
{
    return unicodeCollator().sortKey(withoutTrailingBlanks(text).toString());
}

int compareCodePoints(QStringView a, QStringView b)
{
    // The blank padding makes "AB" and "AB  " equal, while "A" followed by a tab sorts before "A",
    // since a tab is below a blank.
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : u' ';
        const char16_t y = i < b.size() ? b[i].unicode() : u' ';
        if (x == y)
            continue;
        // UTF-16 units order as code points once surrogates are put above the rest of the BMP.
        const auto rank = [](char16_t u) {
            // D800..DFFF becomes F800..FFFF and E000..FFFF becomes D800..F7FF, so the two ranges
            // swap places without overlapping.
            return (u >= 0xD800 && u <= 0xDFFF) ? u + 0x2000u : u >= 0xE000 ? u - 0x800u : u;
        };
        return rank(x) < rank(y) ? -1 : 1;
    }
    return 0;
}

int compareByColumn(const TProduct& a, const TProduct& b, ProductColumn column)
{
    return std::visit(
        [&](auto member) -> int {
            using T = std::remove_cvref_t<decltype(a.*member)>;
            if constexpr (std::is_same_v<T, QString>)
                return compareCodePoints(a.*member, b.*member);
            else if constexpr (std::is_same_v<T, TDateTime>)
                return threeWay((a.*member).value(), (b.*member).value());
            else
                return threeWay(a.*member, b.*member);
        },
        productColumnInfo(column).member);
}

namespace {

// Sorts 0..n-1 by `byValue` (<0, 0, >0), equal values by PROD_ID.
template <typename ByValue>
std::vector<int> sortedIndices(const std::vector<TProduct>& rows, bool descending, ByValue byValue)
{
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const int c = byValue(std::size_t(x), std::size_t(y));
        if (c != 0)
            return descending ? c > 0 : c < 0;
        // Ties go by ascending identity even in descending order, because the query puts DESC on
        // the column alone. With distinct identities this also leaves no equal elements, so it
        // does not matter that std::sort is unstable.
        return rows[std::size_t(x)].ID < rows[std::size_t(y)].ID;
    });
    return order;
}

// A number column's values as one type, read once before sorting.
template <typename T>
std::vector<T> numbers(const std::vector<TProduct>& rows, ProductColumn column)
{
    std::vector<T> values;
    values.reserve(rows.size());
    // Money goes in as its raw value, so sorting needs no conversion to a fraction. A text column
    // would add nothing and leave the list shorter than `rows`; orderRows() must therefore send
    // text elsewhere.
    std::visit(
        [&](auto member) {
            using M = std::remove_cvref_t<decltype(rows.front().*member)>;
            for (const TProduct& p : rows) {
                if constexpr (std::is_same_v<M, Currency>)
                    values.push_back(T((p.*member).raw()));
                else if constexpr (std::is_same_v<M, TDateTime>)
                    values.push_back(T((p.*member).value()));
                else if constexpr (!std::is_same_v<M, QString>)
                    values.push_back(T(p.*member));
            }
        },
        productColumnInfo(column).member);
    return values;
}

}  // namespace

std::vector<int> orderRows(const std::vector<TProduct>& rows, ProductColumn column, bool descending,
                           const std::vector<QCollatorSortKey>* keys)
{
    // Keys are used only when there is one for each row; without them a text column falls to the
    // code point order below.
    if (orderedByCollation(column) && keys && keys->size() == rows.size())
        return sortedIndices(rows, descending,
                             [&](std::size_t x, std::size_t y) { return (*keys)[x].compare((*keys)[y]); });
    switch (productColumnInfo(column).kind) {
        case ProductColumnKind::Text:
            return sortedIndices(rows, descending, [&](std::size_t x, std::size_t y) {
                return compareByColumn(rows[x], rows[y], column);
            });
        case ProductColumnKind::DateTime: {
            const std::vector<double> v = numbers<double>(rows, column);
            return sortedIndices(rows, descending, [&](std::size_t x, std::size_t y) { return threeWay(v[x], v[y]); });
        }
        default: {
            const std::vector<qint64> v = numbers<qint64>(rows, column);
            return sortedIndices(rows, descending, [&](std::size_t x, std::size_t y) { return threeWay(v[x], v[y]); });
        }
    }
}

std::vector<int> orderRowsByRank(const std::vector<TProduct>& rows, const std::vector<double>& ranks, bool descending)
{
    // `ranks` is indexed by row number and needs an entry for each row; `rows` supplies the count
    // and the identities for ties.
    return sortedIndices(rows, descending, [&](std::size_t x, std::size_t y) { return threeWay(ranks[x], ranks[y]); });
}

int compareByCollation(const QString& a, const QString& b)
{
    return unicodeCollator().compare(withoutTrailingBlanks(a), withoutTrailingBlanks(b));
}

}  // namespace productstore
