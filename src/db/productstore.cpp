/*
 * Reads and writes rows of PRODUCTS for the rest of the program. A ListQuery becomes SQL text plus
 * a list of named parameters; the query is then run and each row is handed to a callback as a
 * TProduct. User text travels as bound parameters, while the sort field enters the SQL only after
 * it has matched a known column name. Reading and inserting both address columns by their
 * ProductColumn number, so that enum, the select list and the insert text must keep one order. The
 * functions work inside the caller's transaction and never commit it.
 */
#include "db/productstore.h"

#include <variant>

#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/productsql.h"
#include "db/textnumbers.h"
#include "util/commonhelper.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace productstore {

// Turns the typed words into an upper-case pattern with % wildcards. For the words RED and TEA the
// grid form gives "%RED% %TEA%", so the second word may begin inside a word of the name; the other
// form gives "%RED% TEA%", where TEA must directly follow a space.
QString namePattern(const QString& filterText, FilterForm form)
{
    const QStringList words = TCommonHelper::StrToArrays(QLocale().toUpper(filterText), u" ");
    QString pattern;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i == 0)
            pattern += u'%' + words[i] + u'%';
        else if (form == FilterForm::Grid)
            pattern += u" %"_s + words[i] + u'%';
        else
            pattern += u' ' + words[i] + u'%';
    }
    // No words at all, as a text of mere spaces may give, would leave an empty pattern; %% puts no
    // limit on the text in a LIKE comparison.
    if (pattern.isEmpty())
        pattern = u"%%"_s;
    return pattern;
}

// Adds each parameter beside the SQL fragment that uses it, because forEachProduct later binds the
// whole list by name.
BuiltQuery buildListQuery(const ListQuery& query)
{
    BuiltQuery built;
    built.sql = QString::fromUtf16(productsql::selectColumns) + QString::fromUtf16(productsql::listWhereBase);
    built.parameters.append({u"BASE_ID"_s, query.baseId});
    if (query.onlyMarked)
        built.sql += QString::fromUtf16(productsql::listOnlyMarked);

    // An empty filter adds no condition, so all products of the base are listed (or the marked
    // ones alone).
    if (!query.filterText.isEmpty()) {
        QStringList alternatives;
        alternatives.append(QString::fromUtf16(productsql::filterName));
        built.parameters.append({u"NAME_PATTERN"_s, namePattern(query.filterText, query.form)});
        alternatives.append(QString::fromUtf16(productsql::filterBarcode));
        // PROD_BARCODE holds 250 characters, so a longer text is cut to that length.
        built.parameters.append({u"BARCODE_TEXT"_s, QLocale().toUpper(query.filterText.left(250))});
        // The code is compared only when the text parses as a 32-bit integer; otherwise neither
        // the condition nor its parameter is added.
        if (const auto code = textnumbers::parseInt32(query.filterText)) {
            alternatives.append(QString::fromUtf16(productsql::filterCode));
            built.parameters.append({u"CODE"_s, *code});
        }
        if (query.form == FilterForm::Grid) {
            if (const auto price = Currency::parse(query.filterText)) {
                alternatives.append(QString::fromUtf16(productsql::filterPrice));
                built.parameters.append({u"PRICE"_s, QVariant::fromValue(*price)});
            }
        }
        // The brackets are needed because AND binds tighter than OR: without them a match on the
        // barcode alone would bring in products of other bases.
        built.sql += u" AND ("_s + alternatives.join(u" OR "_s) + u')';
    }

    // The sort field enters the text only as one of the column names of the table.
    if (const auto column = productColumnFromName(query.sortField)) {
        // An empty or unknown sort field gives no ORDER BY. DESC belongs to this first key alone;
        // the PROD_ID that follows stays ascending.
        built.sql += u" ORDER BY "_s + productColumnName(*column);
        if (query.sortDescending)
            built.sql += u" DESC"_s;
        // Equal values in the order the products were added: the same order every time, and the one the table
        // gives when it sorts its rows itself.
        if (*column != ProductColumn::Id)
            built.sql += u", PROD_ID"_s;
    }
    return built;
}

// The row must come from a statement whose select list is in ProductColumn order: a column's enum
// number is used directly as its position, for example Price is 6.
TProduct productFromRow(const FbStatement& st)
{
    // Columns by position (the select lists them in ProductColumn order), each read in its own type.
    const auto n = [&st](ProductColumn c) { return st.getInt(int(c)); };
    const auto flag = [&st](ProductColumn c) { return st.getBool(int(c)); };
    const auto text = [&st](ProductColumn c) { return st.getString(int(c)); };
    const auto money = [&st](ProductColumn c) { return st.getCurrency(int(c)); };
    TProduct p;
    p.BaseID = n(ProductColumn::BaseId);
    p.ID = n(ProductColumn::Id);
    p.Marked = flag(ProductColumn::Marked);
    p.Code = n(ProductColumn::Code);
    p.Barcode = text(ProductColumn::Barcode);
    p.Name = text(ProductColumn::Name);
    p.Price = money(ProductColumn::Price);
    p.Section = n(ProductColumn::Section);
    p.TypeCode = n(ProductColumn::TypeCode);
    p.Undivided = flag(ProductColumn::Undivided);
    p.TaxSystem = n(ProductColumn::TaxSystem);
    p.TaxCode = n(ProductColumn::TaxCode);
    p.Agent = n(ProductColumn::Agent);
    p.Marking = flag(ProductColumn::Marking);
    p.TaxValue = money(ProductColumn::TaxValue);
    p.ExcizeValue = money(ProductColumn::ExcizeValue);
    p.CustomsDeclaration = text(ProductColumn::CustomsDeclaration);
    p.CountryOfOrigin = text(ProductColumn::CountryOfOrigin);
    p.ProdUnitUZ = n(ProductColumn::UnitUz);
    p.ComitterInnUZ = text(ProductColumn::CmtrInnUz);
    p.UnitOfMeasure = n(ProductColumn::UnitOfMeasure);
    p.PartsCount = n(ProductColumn::PartsCount);
    p.PartPrice = money(ProductColumn::PartPrice);
    p.ProdUnitKZ = n(ProductColumn::UnitKz);
    p.ProdIcpuUZ = text(ProductColumn::IcpuUz);
    // The column is NUMERIC(18,0): eighteen digits do not fit a 32-bit integer, so this one is
    // read as 64 bits.
    p.ProdPackCodeUZ = st.getInt64(int(ProductColumn::PackCodeUz));
    p.ProdPackNameUZ = text(ProductColumn::PackNameUz);
    p.ProdCheckDateTimeUZ = st.getDateTime(int(ProductColumn::CheckDtUz));
    p.Blocked = flag(ProductColumn::Blocked);
    p.ProdAlc = flag(ProductColumn::Alc);
    p.DMDK = flag(ProductColumn::Dmdk);
    return p;
}

// Rows are passed on one by one while the statement is still open, so a long list is never held in
// memory here. An exception from the callback ends the reading.
void forEachProduct(FbTransaction& tra, const ListQuery& query, const std::function<void(TProduct&&)>& row)
{
    const BuiltQuery built = buildListQuery(query);
    FbStatement st(tra, built.sql);
    for (const auto& [name, value] : built.parameters)
        st.bindVariant(name, value);
    st.execute();
    while (st.fetch())
        row(productFromRow(st));
}

QVariant productValue(const TProduct& p, ProductColumn column)
{
    // The leading :: picks the global function; the bare name would also find this one.
    return ::productValue(p, column);
}

// Gives nullopt for the ID column, so that a product's identity is never set through a column
// value; other columns go to productColumnValue.
std::optional<QVariant> columnValue(ProductColumn column, const QVariant& value)
{
    if (column == ProductColumn::Id)
        return std::nullopt;
    return productColumnValue(column, value);
}

// One statement serves all inserts of this object; it runs in the given transaction, which the
// caller commits.
BulkInserter::BulkInserter(FbTransaction& tra)
    : m_st(std::make_unique<FbStatement>(tra, QString::fromUtf16(productsql::insert)))
{}

BulkInserter::~BulkInserter() = default;

void bindAllAt(FbStatement& st, const TProduct& product, bool identityFromTrigger)
{
    for (const ProductColumnInfo& info : productColumns()) {
        const int at = int(info.column);
        // A null ID makes the trigger PRODUCTS_BI0 take the next number from GEN_PRODUCTS_ID; a
        // bound value would be kept as it is.
        if (identityFromTrigger && info.column == ProductColumn::Id)
            st.bindNullAt(at);
        else
            std::visit([&](auto member) { st.bindAt(at, product.*member); }, info.member);
    }
}

// The ID carried by the product is ignored, and the new one is not read back.
void BulkInserter::insert(const TProduct& product)
{
    bindAllAt(*m_st, product, true);
    m_st->execute();
}

}  // namespace productstore
