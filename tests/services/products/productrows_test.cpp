/*
 * Checks the in-memory rows of a product grid: filtering, showing only marked rows and ordering,
 * both on freshly loaded rows and after edits. Rows go in through reset together with the order
 * they were read in, and view gives back row indices, which the helper here turns into product IDs
 * for comparison. The later tests change rows between views, because an order kept from an earlier
 * view has to follow each update, append and remove. For order by name the reference is a full
 * sort made anew from the current rows.
 */
#include "services/products/productrows.h"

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
    p.Price = Currency::fromRaw(qint64(code) * 10'000);
    return p;
}

// The rows of a base as read by code.
ProductRows fixture()
{
    ProductRows rows;
    // reset is told the order the rows already have, so they must be listed by code. The IDs run
    // 4, 2, 3, 1, which makes order by ID, by code and by name all give different lists.
    rows.reset({row(4, 1, u"Молоко 1л"_s, u"4600000000012"_s), row(2, 2, u"хлеб ржаной"_s, {}, true),
                row(3, 3, u"Ёлка"_s, u"2000000000015"_s), row(1, 12, u"молоко х1"_s, {}, true)},
               GridSort{u"PROD_CODE"_s, false});
    return rows;
}

// Indices shift when a row is removed and IDs do not, so expectations are written in IDs.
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
    // The words of a filter are matched separately and without regard to case: "МОЛ Х" finds
    // "молоко х1", which has both parts but not side by side, and leaves out "Молоко 1л", which
    // has no "х". The marked-only switch narrows the result further: "мол" finds IDs 4 and 1, and
    // of these only 1 is marked.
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
        {"12", false, "PROD_CODE", false, {4, 1}},  // the barcode holds 12, the code is 12
        {"3", false, "PROD_CODE", false, {3}},      // the code (price 3.00 too)
        {"ёлка", false, "PROD_CODE", false, {3}},
        {"", true, "PROD_CODE", false, {2, 1}},
        {"мол", true, "PROD_CODE", false, {1}},
        {"нет такого", false, "PROD_CODE", false, {}},
        {"", false, "NOT_A_COLUMN", false, {4, 2, 3, 1}},  // no order: as read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.field + (c.descending ? " desc" : ""));
        // A new set for each case, so no order left from an earlier view can help or spoil the
        // next one.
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
    // This first view also matters for what follows: the edits below come after an order by name
    // has already been asked for.
    ASSERT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({3, 4, 1, 2}));

    TProduct renamed = rows.at(1);  // "хлеб ржаной" → "Абрикос"
    renamed.Name = u"Абрикос"_s;
    rows.update(1, renamed);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 3, 4, 1}));
    // The search must use the new name at once: "абр" finds the row, and the old "хлеб" no longer
    // does.
    EXPECT_EQ(ids(rows, rows.view(u"абр"_s, false, byName)), QList<int>({2}));
    EXPECT_EQ(ids(rows, rows.view(u"хлеб"_s, false, byName)), QList<int>());

    TProduct unmarked = rows.at(3);
    unmarked.Marked = false;
    rows.update(3, unmarked);
    EXPECT_EQ(ids(rows, rows.view({}, true, byName)), QList<int>({2}));

    // "Банан" belongs between "Абрикос" and "Ёлка", so ID 9 appears second although its row was
    // added last.
    const int added = rows.append(row(9, 5, u"Банан"_s));
    EXPECT_EQ(rows.at(added).ID, 9);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 9, 3, 4, 1}));

    rows.remove(0);  // ID 4: the rows above move down
    EXPECT_EQ(rows.size(), 4);
    EXPECT_EQ(ids(rows, rows.view({}, false, byName)), QList<int>({2, 9, 3, 1}));
    // Before the removal "мол" would have found IDs 4 and 1. Finding ID 1 alone shows that the
    // search still matches the right rows after the indices moved.
    EXPECT_EQ(ids(rows, rows.view(u"мол"_s, false, byName)), QList<int>({1}));
    EXPECT_EQ(ids(rows, rows.view({}, false, GridSort{u"PROD_CODE"_s, true})), QList<int>({1, 9, 3, 2}));
}

namespace {

// The order by name made afresh from the rows as they are now (the reference for the kept ranks).
QList<int> freshNameOrder(const ProductRows& rows, bool descending)
{
    std::vector<TProduct> all;
    std::vector<QCollatorSortKey> keys;
    for (int i = 0; i < rows.size(); ++i) {
        all.push_back(rows.at(i));
        keys.push_back(productstore::collationKey(rows.at(i).Name));
    }
    QList<int> out;
    for (int i : productstore::orderRows(all, ProductColumn::Name, descending, &keys))
        out.append(all[std::size_t(i)].ID);
    return out;
}

}  // namespace

// The name order kept across edits, additions and removals stays the order made afresh, whether the rows came
// in name order (ranks taken from it) or in another one (ranks made from collation keys).
TEST(ProductRows, NameOrderKeptAcrossChanges)
{
    // Chosen to be hard to order: equal names, names differing only in case, accent or trailing
    // spaces, an empty name, digits and several scripts.
    const QStringList names = {u"Молоко"_s, u"молоко"_s, u"Ёлка"_s,   u"Елка"_s,       u"apple"_s,    u"Apple"_s,
                               u"äpple"_s,  u"a b"_s,    u"ab"_s,     u"trailing  "_s, u"trailing"_s, u""_s,
                               u"10"_s,     u"2"_s,      u"Straße"_s, u"STRASSE"_s,    u"Молоко"_s,   u"日本"_s};
    for (const char* loadedBy : {"PROD_NAME", "PROD_CODE"}) {
        SCOPED_TRACE(loadedBy);
        std::vector<TProduct> read;
        // IDs fall from 100 while codes rise from 1, so for equal names an order by ID and the
        // order of reading give different results.
        for (int i = 0; i < names.size(); ++i)
            read.push_back(row(100 - i, i + 1, names[i]));
        const GridSort loaded{QString::fromUtf8(loadedBy), false};
        // reset takes the stated order on trust, so rows announced as loaded by name are really
        // put in that order first.
        if (loaded.field == u"PROD_NAME"_s) {
            std::vector<QCollatorSortKey> keys;
            for (const TProduct& p : read)
                keys.push_back(productstore::collationKey(p.Name));
            std::vector<TProduct> inOrder;
            for (int i : productstore::orderRows(read, ProductColumn::Name, false, &keys))
                inOrder.push_back(read[std::size_t(i)]);
            read = inOrder;
        }
        ProductRows rows;
        rows.reset(read, loaded);
        const GridSort asc{u"PROD_NAME"_s, false};
        const GridSort desc{u"PROD_NAME"_s, true};
        // Renamed before the first sort, then after it; to the ends, between neighbours, equal to others.
        const QStringList renames = {u"Ёж"_s, u"zzz"_s, u""_s, u"apple"_s, u"Молоко"_s, u"аб"_s, u"Ёж"_s, u"0"_s};
        for (int k = 0; k < renames.size(); ++k) {
            // The step of 5 spreads the renames. With 18 rows the first three hit 0, 5 and 10;
            // after the append 19 rows give 15 and 1; after the removal 18 rows give 7, 12 and 17.
            TProduct p = rows.at((k * 5) % rows.size());
            p.Name = renames[k];
            rows.update((k * 5) % rows.size(), p);
            // The added name also occurs in the starting list, so its place among equals is
            // checked too.
            if (k == 2)
                rows.append(row(7, 77, u"Елка"_s));
            if (k == 4)
                rows.remove(3);
            // Compared after each change, in turn ascending and descending, so a wrong place is
            // caught at the step that caused it.
            EXPECT_EQ(ids(rows, rows.view({}, false, k % 2 ? desc : asc)), freshNameOrder(rows, k % 2 != 0));
        }
        // Both directions once more with no change in between.
        EXPECT_EQ(ids(rows, rows.view({}, false, asc)), freshNameOrder(rows, false));
        EXPECT_EQ(ids(rows, rows.view({}, false, desc)), freshNameOrder(rows, true));
    }
}
