// Export lines of the product CSV files.

#include "db/csvformat.h"

#include "db/csvcodetables.h"
#include "db/textnumbers.h"

using namespace Qt::StringLiterals;

namespace csv {

// ---- Formatting

QString columnText(const TProduct& p, ProductColumn column)
{
    // The line parser reads a flag as true only when the text is exactly "1", so these two texts
    // have to stay as they are for a file to read back the same.
    auto flag = [](bool b) { return b ? u"1"_s : u"0"_s; };
    auto money = [](Currency c) { return c.toShortString(); };
    // Each case returns directly and there is no default branch. Free text goes through cleanText,
    // while numbers, flags and money are turned into text here and skip it.
    switch (column) {
        case ProductColumn::BaseId:
            return QString::number(p.BaseID);
        case ProductColumn::Id:
            return QString::number(p.ID);
        case ProductColumn::Marked:
            return flag(p.Marked);
        case ProductColumn::Code:
            return QString::number(p.Code);
        case ProductColumn::Barcode:
            return cleanText(p.Barcode);
        case ProductColumn::Name:
            return cleanText(p.Name);
        case ProductColumn::Price:
            return money(p.Price);
        case ProductColumn::Section:
            return QString::number(p.Section);
        case ProductColumn::TypeCode:
            return QString::number(p.TypeCode);
        case ProductColumn::Undivided:
            return flag(p.Undivided);
        case ProductColumn::TaxSystem:
            return QString::number(p.TaxSystem);
        case ProductColumn::TaxCode:
            return QString::number(p.TaxCode);
        case ProductColumn::Agent:
            return QString::number(p.Agent);
        case ProductColumn::Marking:
            return flag(p.Marking);
        case ProductColumn::TaxValue:
            return money(p.TaxValue);
        case ProductColumn::ExcizeValue:
            return money(p.ExcizeValue);
        case ProductColumn::CustomsDeclaration:
            return cleanText(p.CustomsDeclaration);
        case ProductColumn::CountryOfOrigin:
            return cleanText(p.CountryOfOrigin);
        case ProductColumn::UnitUz:
            return QString::number(p.ProdUnitUZ);
        case ProductColumn::CmtrInnUz:
            return cleanText(p.ComitterInnUZ);
        case ProductColumn::UnitOfMeasure:
            return QString::number(p.UnitOfMeasure);
        case ProductColumn::PartsCount:
            return QString::number(p.PartsCount);
        case ProductColumn::PartPrice:
            return money(p.PartPrice);
        case ProductColumn::UnitKz:
            return QString::number(p.ProdUnitKZ);
        case ProductColumn::IcpuUz:
            return cleanText(p.ProdIcpuUZ);
        case ProductColumn::PackCodeUz:
            return QString::number(p.ProdPackCodeUZ);
        case ProductColumn::PackNameUz:
            return cleanText(p.ProdPackNameUZ);
        // An invalid date gives an empty value instead of failing. The parser ignores this column,
        // so the date is written to files but never taken from them.
        case ProductColumn::CheckDtUz: {
            const QDateTime dt = p.ProdCheckDateTimeUZ.toQDateTime();
            return dt.isValid() ? dt.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QString();
        }
        case ProductColumn::Blocked:
            return flag(p.Blocked);
        case ProductColumn::Alc:
            return flag(p.ProdAlc);
        case ProductColumn::Dmdk:
            return flag(p.DMDK);
    }
    // Reached only by a value without a case above, such as a column newly added to the enum: it
    // is exported as an empty value until it gets its own case.
    return {};
}

// Field names are resolved to columns once here, so format() does no name lookup for each product.
LineFormatter::LineFormatter(const QStringList& fieldList, const QString& separator, bool quoted)
    : m_separator(separator), m_quoted(quoted)
{
    // A name that is not recognised still takes a slot, as an empty optional. Dropping it would
    // shift all the values after it by one position.
    m_columns.reserve(std::size_t(fieldList.size()));
    for (const QString& key : fieldList)
        m_columns.push_back(productColumnFromName(key));
}

// Puts the separator after every value and then removes the last one. With quotes on, separator
// ";" and the values 5 and Tea, the loop builds "5";"Tea"; and the final step leaves "5";"Tea".
QString LineFormatter::format(const TProduct& product) const
{
    QString line;
    for (const std::optional<ProductColumn>& column : m_columns) {
        // The optional is tested before it is dereferenced; an unrecognised column becomes an
        // empty value, quoted like the others when quoting is on.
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
    // With an empty field list the loop adds nothing, and the result is an empty string.
    return line;
}

}  // namespace csv
