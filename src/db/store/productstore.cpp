/*
 * Carries products between the PRODUCTS table and TProduct. For reading, buildListQuery() makes
 * text and parameters together, forEachProduct() runs them and productFromRow() turns each row
 * into a product. For writing, a BulkInserter collects products and sends them in blocks of
 * several inserts, and finish() has to be called after the last one. Both directions address
 * columns by position, so the SQL texts, productColumns() and ProductColumn must keep one column
 * order.
 */
#include "db/store/productstore.h"

#include <variant>

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productkeyindex.h"
#include "db/store/productsql.h"
#include "db/store/textnumbers.h"
#include "util/commonhelper.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace productstore {

QString namePattern(const QString& filterText, FilterForm form)
{
    // From the words МОЛ and 1 the grid form gives "%МОЛ% %1%", where anything may stand between
    // the blank and the 1; the other form gives "%МОЛ% 1%", where the 1 must follow the blank
    // directly.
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
        // ListFilter cuts and upper-cases the barcode text the same way; a change here has to be
        // made there too, or the filtering in memory differs from the query.
        built.parameters.append({u"BARCODE_TEXT"_s, QLocale().toUpper(query.filterText.left(250))});
        // Condition and parameter are added together, and only when the text parses as a number,
        // since otherwise there is no value to bind.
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
        // The parentheses keep the alternatives under the base condition: AND binds tighter than
        // OR, so without them a barcode match would bring in rows of other bases.
        built.sql += u" AND ("_s + alternatives.join(u" OR "_s) + u')';
    }

    // The sort field enters the text only as one of the column names of the table.
    if (const auto column = productColumnFromName(query.sortField)) {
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

// Fits only a select that lists all columns in ProductColumn order, as selectColumns does; with
// another list the values would land in the wrong fields.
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
    p.ProdPackCodeUZ = st.getInt64(int(ProductColumn::PackCodeUz));
    p.ProdPackNameUZ = text(ProductColumn::PackNameUz);
    p.ProdCheckDateTimeUZ = st.getDateTime(int(ProductColumn::CheckDtUz));
    p.Blocked = flag(ProductColumn::Blocked);
    p.ProdAlc = flag(ProductColumn::Alc);
    p.DMDK = flag(ProductColumn::Dmdk);
    return p;
}

void readBaseCodes(FbTransaction& tra, int baseId, ProductKeyIndex& codes)
{
    FbStatement st(tra, QString::fromUtf16(productsql::codeList));
    st.bind(u"BASE_ID", baseId);
    st.execute();
    if (!st.fetch())
        return;
    const QByteArray list = st.getBytes(0);
    st.close();
    const QByteArrayView all(list);
    // For "5,12" the pieces are 0..1 and 2..4, and `from` then becomes 5, past the size of 4,
    // which ends the loop. Only codes are read, so hasBarcode() learns nothing of the stored
    // barcodes from this.
    for (qsizetype from = 0; from < all.size();) {
        qsizetype to = all.indexOf(',', from);
        if (to < 0)
            to = all.size();
        codes.add(all.sliced(from, to - from).toInt(), {});
        from = to + 1;
    }
}

void forEachProduct(FbTransaction& tra, const ListQuery& query, const std::function<void(TProduct&&)>& row)
{
    const BuiltQuery built = buildListQuery(query);
    FbStatement st(tra, built.sql);
    for (const auto& [name, value] : built.parameters)
        st.bindVariant(name, value);
    st.execute();
    // The statement stays open while `row` runs, and products are handed over one at a time; `row`
    // receives each as an rvalue and may move from it.
    while (st.fetch())
        row(productFromRow(st));
}

QVariant productValue(const TProduct& p, ProductColumn column)
{
    // The leading :: reaches the function of the global namespace; without it this one would call
    // itself without end.
    return ::productValue(p, column);
}

std::optional<QVariant> columnValue(ProductColumn column, const QVariant& value)
{
    if (column == ProductColumn::Id)
        return std::nullopt;
    return productColumnValue(column, value);
}

void bindAllAt(FbStatement& st, const TProduct& product, bool identityFromTrigger, int first)
{
    // `first` shifts the positions to a row of the block: with 31 columns row 2 starts at 62, so
    // its PROD_CODE (column 3) is bound at 65.
    for (const ProductColumnInfo& info : productColumns()) {
        const int at = first + int(info.column);
        if (identityFromTrigger && info.column == ProductColumn::Id)
            st.bindNullAt(at);
        else
            std::visit([&](auto member) { st.bindAt(at, product.*member); }, info.member);
    }
}

QString insertBlockSql(int rows)
{
    // Every value arrives as a positional parameter of the block, typed as its column; the inserts name the
    // block's variables (R<row>_<column>). The text of 8 rows stays far below the server's 64 KB, and its
    // 8 × 31 = 248 parameters below 255.
    QStringList columns;
    for (const ProductColumnInfo& info : productColumns())
        columns.append(QString::fromUtf16(info.name));
    QStringList params;
    QString body;
    for (int r = 0; r < rows; ++r) {
        QStringList values;
        for (int c = 0; c < columns.size(); ++c) {
            // Row and column numbers keep the names distinct within the block; R2_3 is PROD_CODE
            // of row 2. Parameters are appended row by row, which is the order bindAllAt() counts
            // in.
            const QString var = u"R%1_%2"_s.arg(r).arg(c);
            params.append(var + u" TYPE OF COLUMN PRODUCTS."_s + columns[c] + u" = ?"_s);
            // ": NAME" (the colon apart) is the block's variable to the server and stays out of the named
            // parameters of FbStatement, which takes ":NAME" for its own.
            values.append(u": "_s + var);
        }
        body += u"INSERT INTO PRODUCTS ("_s + columns.join(u","_s) + u") VALUES ("_s + values.join(u","_s) + u");\n"_s;
    }
    return u"EXECUTE BLOCK ("_s + params.join(u", "_s) + u") AS BEGIN\n"_s + body + u"END"_s;
}

BulkInserter::BulkInserter(FbTransaction& tra, bool keepIdentity) : m_tra(tra), m_identityFromTrigger(!keepIdentity)
{
    m_pending.reserve(std::size_t(insertRowsPerBlock));
}

BulkInserter::~BulkInserter()
{
    // Rows left unwritten mean a caller that forgot finish(): its transaction must not be committed.
    Q_ASSERT(m_pending.empty());
}

void BulkInserter::insert(const TProduct& product)
{
    // The product is copied, so the caller may change its own afterwards. The row reaches the
    // database only once its block is full or finish() has run.
    m_pending.push_back(product);
    if (m_pending.size() == std::size_t(insertRowsPerBlock))
        writeBlock();
}

void BulkInserter::writeBlock()
{
    // The block is prepared at the first full set and reused; its text has a fixed number of rows,
    // so this may run only with exactly insertRowsPerBlock products pending.
    if (!m_block)
        m_block = std::make_unique<FbStatement>(m_tra, insertBlockSql(insertRowsPerBlock));
    for (int r = 0; r < insertRowsPerBlock; ++r)
        bindAllAt(*m_block, m_pending[std::size_t(r)], m_identityFromTrigger, r * productColumnCount);
    m_block->execute();
    m_pending.clear();
}

void BulkInserter::finish()
{
    // The last rows (fewer than a block) go one statement each.
    if (!m_pending.empty() && !m_single)
        m_single = std::make_unique<FbStatement>(m_tra, QString::fromUtf16(productsql::insert));
    // With blocks of 8, 20 products make two blocks and leave 4 for this loop. The list is cleared
    // afterwards, which the destructor's check needs.
    for (const TProduct& p : m_pending) {
        bindAllAt(*m_single, p, m_identityFromTrigger);
        m_single->execute();
    }
    m_pending.clear();
}

}  // namespace productstore
