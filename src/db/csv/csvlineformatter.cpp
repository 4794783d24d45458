// Export lines of the product CSV files.

#include "db/csv/csvformat.h"

#include "db/csv/csvcodetables.h"
#include "db/store/textnumbers.h"

using namespace Qt::StringLiterals;

namespace csv {

// ---- Formatting

QString columnText(const TProduct& p, ProductColumn column)
{
    const QVariant v = productValue(p, column);
    // The column's declared kind picks the text form. Flags become 1 or 0, which is what the
    // parser compares against, and both integer widths go through a 64-bit number.
    switch (productColumnInfo(column).kind) {
        case ProductColumnKind::Integer:
        case ProductColumnKind::Int64:
            return QString::number(v.toLongLong());
        case ProductColumnKind::Boolean:
            return v.toBool() ? u"1"_s : u"0"_s;
        case ProductColumnKind::Money:
            return v.value<Currency>().toShortString();
        case ProductColumnKind::Text:
            return cleanText(v.toString());
        case ProductColumnKind::DateTime: {
            const QDateTime dt = v.value<TDateTime>().toQDateTime();
            // An invalid date gives an empty value, so the column keeps its place in the line.
            return dt.isValid() ? dt.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
        }
    }
    return {};
}

// Keys are resolved once here, so format() does no name lookup per product; a key that names no
// column is kept as an empty optional.
LineFormatter::LineFormatter(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_separator(separator), m_quoted(quoted)
{
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(productColumnFromName(key));
}

QString LineFormatter::format(const TProduct& product) const
{
    QString line;
    for (const std::optional<ProductColumn>& column : m_columns) {
        // A key without a column still writes an empty value, so later values keep their
        // positions: three keys with an unknown second one give "5","","Tea".
        const QString text = column ? columnText(product, *column) : QString();
        if (m_quoted) {
            line.append(u'"');
            line.append(text);
            line.append(u'"');
        } else {
            line.append(text);
        }
        line.append(m_separator);
    }
    // One trailing separator of one character goes; a longer separator stays at the end of the line.
    if (m_separator.size() == 1 && line.endsWith(m_separator))
        line.chop(1);
    return line;
}

}  // namespace csv
