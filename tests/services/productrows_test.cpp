/*
 * Checks an in-memory table of products that is filtered and sorted into views. Both tests load
 * the same four rows, ask for views by filter text, a marked-only switch and a sort, and turn the
 * row positions they get into product IDs to compare. The second test also updates, appends and
 * removes rows between views, so a view has to reflect the rows as they stand at the call and not
 * an order worked out earlier.
 */
#include "services/productrows.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::GridSort;
using services::ProductRows;

namespace {

TProduct row(int id, int code, const QString& name, const QString& barcode = {}, bool marked = false)
{
    TProduct p;
    p.ID = id;
    p.BaseID = 1;
    p.Code = code;
    p.Name = name;
    p.Barcode = barcode;
    p.Marked = marked;
    // Raw money has four decimal places, so the price in whole units equals the code: code 3 gives
    // raw 30'000, which is 3.00. A numeric filter can therefore meet both the code and the price
    // of one row.
    p.Price = Currency::fromRaw(qint64(code) * 10'000);
    return p;
}

// The rows of a base as read by code.
ProductRows fixture()
{
    ProductRows rows;
    rows.reset({row(4, 1, u"Молоко 1л"_s, u"4600000000012"_s), row(2, 2, u"хлеб ржаной"_s, {}, true),
                row(3, 3, u"Ёлка"_s, u"2000000000015"_s), row(1, 12, u"молоко х1"_s, {}, true)},
               GridSort{u"PROD_CODE"_s, false});
    return rows;
}

// A view holds positions in the table, not IDs. They must be resolved before the table changes,
// because a removal shifts them.
QList<int> ids(const ProductRows& rows, const std::vector<int>& shown)
{
    QList<int> out;
    for (int i : shown)
        out.append(rows.at(i).ID);
    return out;
}

}  // namespace

TEST(ProductRows, ViewsFilterMarkedAndOrder)
{
    const struct {
        const char* filter;
        bool onlyMarked;
        const char* field;
        bool descending;
        QList<int> ids;
    } cases[] = {
        {"", false, "PROD_CODE", false, {4, 2, 3, 1}},
        {"", false, "PROD_CODE", true, {1, 3, 2, 4}},
        {"", false, "PROD_NAME", false, {3, 4, 1, 2}},  // collation: "ё" beside "е", case second
        {"", false, "PROD_ID", false, {1, 2, 3, 4}},
        {"мол", false, "PROD_CODE", false, {4, 1}},
        {"МОЛ Х", false, "PROD_NAME", true, {1}},
        {"12", false, "PROD_CODE", false, {4, 1}},   // the barcode holds 12, the code is 12
        {"3", false, "PROD_CODE", false, {3}},        // the code (price 3.00 too)
        {"ёлка", false, "PROD_CODE", false, {3}},
        {"", true, "PROD_CODE", false, {2, 1}},
        {"мол", true, "PROD_CODE", false, {1}},
        {"нет такого", false, "PROD_CODE", false, {}},
        {"", false, "NOT_A_COLUMN", false, {4, 2, 3, 1}},  // no order: as read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.field + (c.descending ? " desc" : ""));
        ProductRows rows = fixture();
        EXPECT_EQ(ids(rows, rows.view(QString::fromUtf8(c.filter), c.onlyMarked,
                                      GridSort{QString::fromUtf8(c.field), c.descending})),
                  c.ids);
    }
}

TEST(ProductRows, ChangedRowsAreFilteredAndOrderedByTheirNewValues)
{
    ProductRows rows = fixture();
    const GridSort byName{u"PROD_NAME"_s, false};
    ASSERT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({3, 4, 1, 2}));

    TProduct renamed = rows.at(1);  // "хлеб ржаной" → "Абрикос"
    renamed.Name = u"Абрикос"_s;
    rows.update(1, renamed);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 3, 4, 1}));
    EXPECT_EQ(ids(rows, rows.view(u"абр"_s, false, byName)), QList<int>({2}));
    EXPECT_EQ(ids(rows, rows.view(u"хлеб"_s, false, byName)), QList<int>());

    // The rename above copied the mark of ID 2 along with the row, so once ID 1 loses its mark, ID
    // 2 is the only row left in the marked view.
    TProduct unmarked = rows.at(3);
    unmarked.Marked = false;
    rows.update(3, unmarked);
    EXPECT_EQ(ids(rows, rows.view({}, true, byName)), QList<int>({2}));

    const int added = rows.append(row(9, 5, u"Банан"_s));
    EXPECT_EQ(rows.at(added).ID, 9);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 9, 3, 4, 1}));

    // IDs 2, 3, 1 and 9 now sit at positions 0 to 3, so `added`, which was 4, no longer points at
    // ID 9.
    rows.remove(0);  // ID 4: the rows above move down
    EXPECT_EQ(rows.size(), 4);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 9, 3, 1}));
    EXPECT_EQ(ids(rows, rows.view(u"мол"_s, false, byName)), QList<int>({1}));
    EXPECT_EQ(ids(rows, rows.view({}, false, GridSort{u"PROD_CODE"_s, true})), QList<int>({1, 9, 3, 2}));
}
