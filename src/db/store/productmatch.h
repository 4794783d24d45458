#pragma once

// The product list query's filter and order, applied to rows already read: a row matches here exactly when the
// list query (productstore::buildListQuery, grid form) would give it, and rows are put in the order its ORDER BY
// gives. The table filters and sorts its working rows with these instead of reading the base again.
//
// What the database does and these reproduce:
// - the name: UPPER(PROD_NAME COLLATE UTF8) LIKE the pattern of namePattern(); UPPER there maps each character
//   on its own (simple case mapping: "ß" stays "ß"), the pattern is upper-cased by the program; "%" and "_" typed
//   in the filter are wildcards of LIKE;
// - the barcode: CONTAINING the upper-cased text, case-insensitive (both sides upper-cased character by character);
// - the code and the price: equal to the text read as an integer / as money (exactly, not rounded);
// - the order: text columns of the UNICODE collation (the D_STR_* domains: the name and the other descriptive
//   texts) by the root Unicode collation, the barcode by code point, numbers by value; trailing blanks never count
//   in text order; equal values in the order of PROD_ID (the query orders by it second).

#include "db/store/productcolumns.h"
#include "model/records.h"

#include <QCollatorSortKey>
#include <QString>

#include <optional>
#include <vector>

namespace productstore {

// UPPER of a UTF8 text in the database: every code point mapped on its own to its simple upper case.
QString databaseUpper(QStringView text);

// The filter of the grid form of the list query.
class ListFilter {
public:
    explicit ListFilter(const QString& filterText);
    // An empty filter text lets every row through.
    bool isEmpty() const { return m_empty; }
    // `upperName` is databaseUpper(product.Name), kept by the caller so a keystroke does not upper-case again.
    bool matches(const TProduct& product, QStringView upperName) const;

private:
    bool m_empty = true;
    std::vector<QString> m_nameSegments;  // the LIKE pattern split at "%" (first and last may be empty)
    QString m_barcode;                    // upper-cased
    std::optional<int> m_code;
    std::optional<Currency> m_price;
};

// SQL LIKE without an escape character: "%" any run of characters, "_" exactly one character (code point).
bool likeMatches(QStringView text, QStringView pattern);

// ---- Order

// Whether a column's text is ordered by the Unicode collation (else by code point, or it is not text).
bool orderedByCollation(ProductColumn column);
// The collation key of a text of such a column (trailing blanks dropped).
QCollatorSortKey collationKey(const QString& text);
// The order of two texts in the Unicode collation (trailing blanks dropped); <0, 0, >0.
int compareByCollation(const QString& a, const QString& b);
// Code point order with blank padding (the shorter text compared as if filled with blanks); <0, 0, >0.
int compareCodePoints(QStringView a, QStringView b);
// The order of two rows by a column that is not ordered by collation (numbers, flags, dates, code-point text).
int compareByColumn(const TProduct& a, const TProduct& b, ProductColumn column);

// Indices of `rows` in the order of "ORDER BY column [DESC], PROD_ID". `keys` are the collation keys of the rows'
// column text (one per row) for a column orderedByCollation(); ignored otherwise.
std::vector<int> orderRows(const std::vector<TProduct>& rows, ProductColumn column, bool descending,
                           const std::vector<QCollatorSortKey>* keys = nullptr);
// The same by ranks of the rows' values made beforehand (equal values, equal ranks).
std::vector<int> orderRowsByRank(const std::vector<TProduct>& rows, const std::vector<double>& ranks, bool descending);

}  // namespace productstore
