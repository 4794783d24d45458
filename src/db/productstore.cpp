#include "db/productstore.h"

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
    if (pattern.isEmpty())
        pattern = u"%%"_s;
    return pattern;
}

BuiltQuery buildListQuery(const ListQuery& query)
{
    BuiltQuery built;
    built.sql = QString::fromUtf16(productsql::selectColumns) + QString::fromUtf16(productsql::listWhereBase);
    built.parameters.append({u"BASE_ID"_s, query.baseId});
    if (query.onlyMarked)
        built.sql += QString::fromUtf16(productsql::listOnlyMarked);

    if (!query.filterText.isEmpty()) {
        QStringList alternatives;
        alternatives.append(QString::fromUtf16(productsql::filterName));
        built.parameters.append({u"NAME_PATTERN"_s, namePattern(query.filterText, query.form)});
        alternatives.append(QString::fromUtf16(productsql::filterBarcode));
        built.parameters.append({u"BARCODE_TEXT"_s, QLocale().toUpper(query.filterText.left(250))});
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
        built.sql += u" AND ("_s + alternatives.join(u" OR "_s) + u')';
    }

    // The sort field enters the text only as one of the column names of the table.
    if (const auto column = productColumnFromName(query.sortField)) {
        built.sql += u" ORDER BY "_s + productColumnName(*column);
        if (query.sortDescending)
            built.sql += u" DESC"_s;
    }
    return built;
}

TProduct productFromRow(const FbStatement& st)
{
    TProduct p;
    auto i = [&st](ProductColumn c) { return st.value(int(c)); };
    auto money = [&st](ProductColumn c) {
        const QVariant v = st.value(int(c));
        return v.isValid() ? v.value<Currency>() : Currency();
    };
    p.BaseID = i(ProductColumn::BaseId).toInt();
    p.ID = i(ProductColumn::Id).toInt();
    p.Marked = i(ProductColumn::Marked).toInt() != 0;
    p.Code = i(ProductColumn::Code).toInt();
    p.Barcode = i(ProductColumn::Barcode).toString();
    p.Name = i(ProductColumn::Name).toString();
    p.Price = money(ProductColumn::Price);
    p.Section = i(ProductColumn::Section).toInt();
    p.TypeCode = i(ProductColumn::TypeCode).toInt();
    p.Undivided = i(ProductColumn::Undivided).toInt() != 0;
    p.TaxSystem = i(ProductColumn::TaxSystem).toInt();
    p.TaxCode = i(ProductColumn::TaxCode).toInt();
    p.Agent = i(ProductColumn::Agent).toInt();
    p.Marking = i(ProductColumn::Marking).toInt() != 0;
    p.TaxValue = money(ProductColumn::TaxValue);
    p.ExcizeValue = money(ProductColumn::ExcizeValue);
    p.CustomsDeclaration = i(ProductColumn::CustomsDeclaration).toString();
    p.CountryOfOrigin = i(ProductColumn::CountryOfOrigin).toString();
    p.ProdUnitUZ = i(ProductColumn::UnitUz).toInt();
    p.ComitterInnUZ = i(ProductColumn::CmtrInnUz).toString();
    p.UnitOfMeasure = i(ProductColumn::UnitOfMeasure).toInt();
    p.PartsCount = i(ProductColumn::PartsCount).toInt();
    p.PartPrice = money(ProductColumn::PartPrice);
    p.ProdUnitKZ = i(ProductColumn::UnitKz).toInt();
    p.ProdIcpuUZ = i(ProductColumn::IcpuUz).toString();
    p.ProdPackCodeUZ = i(ProductColumn::PackCodeUz).toLongLong();
    p.ProdPackNameUZ = i(ProductColumn::PackNameUz).toString();
    const QVariant checked = i(ProductColumn::CheckDtUz);
    p.ProdCheckDateTimeUZ = checked.isValid() ? TDateTime::fromQDateTime(checked.toDateTime()) : TDateTime();
    p.Blocked = i(ProductColumn::Blocked).toInt() != 0;
    p.ProdAlc = i(ProductColumn::Alc).toInt() != 0;
    p.DMDK = i(ProductColumn::Dmdk).toInt() != 0;
    return p;
}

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
    return ::productValue(p, column);
}

std::optional<QVariant> columnValue(ProductColumn column, const QVariant& value)
{
    if (column == ProductColumn::Id)
        return std::nullopt;
    return productColumnValue(column, value);
}

BulkInserter::BulkInserter(FbTransaction& tra)
    : m_st(std::make_unique<FbStatement>(tra, QString::fromUtf16(productsql::insert)))
{}

BulkInserter::~BulkInserter() = default;

void BulkInserter::insert(const TProduct& product)
{
    for (int c = 0; c < productColumnCount; ++c) {
        if (c == int(ProductColumn::Id))
            m_st->bindVariantAt(c, QVariant());  // the trigger draws the identity
        else
            m_st->bindVariantAt(c, ::productValue(product, ProductColumn(c)));
    }
    m_st->execute();
}

}  // namespace productstore
