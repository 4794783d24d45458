#include "db/store/productmatch.h"

#include "db/productstore_fixture.h"
#include "resultcheck.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Names where upper case and collation are easy to get wrong: Cyrillic with "ё", German sharp s, Turkish dotted
// and dotless i, ligatures, title-case digraphs, Greek final sigma, the micro sign, letters outside the BMP,
// LIKE wildcards inside names, blanks at the end, case and accent ties.
const char* const trickyNames[] = {
    "Молоко 1л",
    "МОЛОКО Х1",
    "молоко х1",
    "ёлка новогодняя",
    "Ёж колючий",
    "Елка",
    "ель",
    "Straße",
    "STRASSE",
    "straße ẞ",
    "ﬁlter кофе",
    "FILTER",
    "İstanbul",
    "ıspanak",
    "istanbul",
    "Ǆemal",
    "ǅemal",
    "ǆemal",
    "ας τελικός",
    "ΑΣ",
    "µ micro",
    "μ mu",
    "ÿogurt",
    "Ÿ",
    "a_b c",
    "axb c",
    "скидка 50%",
    "50 штук",
    "tab\tname",
    "trailing  ",
    "trailing",
    "😀 смайл",
    "𐐨 deseret",
    "𐐀 DESERET",
    "ⓐ круг",
    "ꭰ cherokee",
    "ǰ caron",
    "ŉ",
    "apple",
    "Apple",
    "APPLE",
    "äpple",
    "a-b",
    "ab",
    "a b",
    "a",
    "",
    "Zebra",
    "zebra",
    "10",
    "2",
    "日本",
    "中",
    "Ωmega",
    "ωmega",
    "i̇ combining",
    "Хлеб ржаной",
    "хлеб  ржаной",
    "Сыр 'Российский'",
};

// Filter texts: the cases above typed in every case, wildcards, blanks, codes, prices and barcodes.
const char* const filterTexts[] = {
    "мол", "мол 1", "МОЛОКО", "ё",  "Ё",  "е",       "ß",     "ss",          "strasse", "straße",      "ẞ",
    "ﬁ",   "fi",    "i",      "İ",  "ı",  "I",       "ǆ",     "ǅ",           "Ǆ",       "ς",           "σ",
    "Σ",   "µ",     "μ",      "Μ",  "ÿ",  "Ÿ",       "😀",     "𐐨",           "𐐀",       "ⓐ",           "Ⓐ",
    "ꭰ", "Ꭰ",     "ǰ",      "ŉ",  "_",  "%",       "a_b",   "50%",         "a%c",     "_ c",         "a b",
    " ",   "  ",    "x y z",  "1",  "0",  "2",       "10",    "12.50",       "12,5",    "0.00",        "1250",
    "460", "abc",   "ABC",    "äö", "ÄÖ", "tab\tna", "ing  ", "хлеб ржаной", "'",       "' OR 1=1 --",
};

}  // namespace

class ProductMatchTest : public ProductStoreTest {
protected:
    // Every tricky name once, with codes, prices and barcodes that give the code, price and barcode alternatives
    // something to find, and repeated values in the other columns so that ties need their second order.
    void addFixture()
    {
        int code = 1;
        for (const char* name : trickyNames) {
            TProduct p = product(code, QString::fromUtf8(name));
            p.Price = Currency::fromRaw(qint64(code % 7) * 12'500);
            p.Barcode = code % 5 == 0 ? QString() : u"46000000%1"_s.arg(code * 37 % 1000, 3, 10, QChar(u'0'));
            if (code % 11 == 0)
                p.Barcode = u"abcÄÖß"_s;
            p.Section = code % 3;
            p.TypeCode = code % 4 + 1;
            p.Undivided = code % 2 == 0;
            p.Marked = code % 3 == 0;
            p.TaxSystem = code % 2;
            p.TaxCode = code % 5;
            p.Agent = code % 2;
            p.Marking = code % 6 == 0;
            p.ExcizeValue = Currency::fromRaw(qint64(code % 3) * 100);
            p.CustomsDeclaration = QString::fromUtf8(trickyNames[(code * 7) % std::size(trickyNames)]);
            p.CountryOfOrigin = code % 4 == 0 ? u"643"_s : u"Ёлки"_s;
            p.UnitOfMeasure = code % 3;
            p.PartsCount = code % 4;
            p.PartPrice = Currency::fromRaw(qint64(code % 2) * 5'000);
            p.Blocked = code % 7 == 0;
            p.ProdAlc = code % 8 == 0;
            p.DMDK = code % 9 == 0;
            add(p);
            code = code == 3 ? 1250 : code + 1;
        }
        // The same name as an earlier product: only the identity tells them apart.
        add(product(9001, u"apple"_s));
        add(product(9002, u"Молоко 1л"_s));
    }

    std::vector<TProduct> allRows()
    {
        TProductCollection list;
        EXPECT_TRUE(succeeded(m_db->GetProdList(baseId, list, {}, false, u"PROD_ID"_s, false)));
        return list.takeItems();
    }

    static QList<int> ids(const std::vector<TProduct>& rows)
    {
        QList<int> out;
        for (const TProduct& p : rows)
            out.append(p.ID);
        return out;
    }
};

TEST(ProductMatch, LikeWithoutEscape)
{
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"МОЛОКО 1Л", "%МОЛ% %1%", true},
        {"МОЛОКО1Л", "%МОЛ% %1%", false},  // the blank between the words is part of the pattern
        {"1 МОЛОКО", "%МОЛ% %1%", false},  // words in their order
        {"A_B", "%A_B%", true},
        {"AXB", "%A_B%", true},  // "_" is any one character
        {"A😀B", "%A_B%", true},  // one character even outside the BMP
        {"AB", "%A_B%", false},
        {"50%", "%50%%", true},
        {"", "%%", true},
        {"", "%_%", false},
        {"ABC", "ABC", true},
        {"ABCD", "ABC", false},
        {"ABC", "_BC", true},
        {"ABC", "%C", true},
        {"ABC", "%B", false},
        {"AAB", "%AB", true},
        {"ABAB", "A%B", true},
        {"😀X", "_X", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(productstore::likeMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match);
    }
}

TEST(ProductMatch, CodePointOrderPadsWithBlanks)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a", "b", -1}, {"b", "a", 1},  {"a", "a  ", 0}, {"a\t", "a", -1},  // tab sorts below the padding blank
        {"", " ", 0},   {"Z", "a", -1}, {"я", "ё", -1},  {"\xef\xbf\xbd", "😀", -1},  // U+FFFD before U+1F600
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = productstore::compareCodePoints(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

// The filter applied to rows read from the base gives exactly the rows the list query gives for the same text.
TEST_F(ProductMatchTest, FilterMatchesTheListQuery)
{
    addFixture();
    const std::vector<TProduct> rows = allRows();
    ASSERT_EQ(rows.size(), std::size(trickyNames) + 2);
    std::vector<QString> upper;
    for (const TProduct& p : rows)
        upper.push_back(productstore::databaseUpper(p.Name));
    for (const char* text : filterTexts) {
        const QString filter = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        TProductCollection queried;
        ASSERT_TRUE(succeeded(m_db->GetProdList(baseId, queried, filter, false, u"PROD_ID"_s, false)));
        const productstore::ListFilter match(filter);
        std::vector<TProduct> kept;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (match.matches(rows[i], upper[i]))
                kept.push_back(rows[i]);
        EXPECT_EQ(ids(kept), ids(queried.items()));
    }
}

// UPPER of the database and databaseUpper() agree on every tricky name.
TEST_F(ProductMatchTest, UpperCaseAsTheDatabase)
{
    addFixture();
    vestrola::db::FbTransaction tra(m_db->connection());
    vestrola::db::FbStatement st(
        tra, u"SELECT PROD_NAME, UPPER(PROD_NAME COLLATE UTF8) FROM PRODUCTS WHERE PROD_BASE_ID = :B"_s);
    st.bind(u"B", baseId);
    st.execute();
    int n = 0;
    while (st.fetch()) {
        const QString name = st.getString(0);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(productstore::databaseUpper(name), st.getString(1));
        ++n;
    }
    EXPECT_GT(n, 0);
}

// The rows put in order in memory stand as ORDER BY puts them, for every column of the table, both ways.
TEST_F(ProductMatchTest, OrderAsTheListQuery)
{
    addFixture();
    const std::vector<TProduct> rows = allRows();
    for (const ProductColumnInfo& info : productColumns()) {
        if (info.column == ProductColumn::BaseId)
            continue;
        std::vector<QCollatorSortKey> keys;
        if (productstore::orderedByCollation(info.column))
            for (const TProduct& p : rows)
                keys.push_back(productstore::collationKey(productValue(p, info.column).toString()));
        for (const bool descending : {false, true}) {
            const QString field = QString::fromUtf16(info.name);
            SCOPED_TRACE(field.toStdString() + (descending ? " DESC" : ""));
            TProductCollection queried;
            ASSERT_TRUE(succeeded(m_db->GetProdList(baseId, queried, {}, false, field, descending)));
            std::vector<TProduct> ordered;
            for (int i : productstore::orderRows(rows, info.column, descending, &keys))
                ordered.push_back(rows[std::size_t(i)]);
            EXPECT_EQ(ids(ordered), ids(queried.items()));
        }
    }
}
