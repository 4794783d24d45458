// vestrola-cli products …, run as a separate program on a database file the test prepares (and closes: the
// embedded engine lets one process at a time open a file).

#include "clirun.h"
#include "db/firebird/fberror.h"
#include "db/store/tdbhelper.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using CliResult = vestrola::test::CliRun;

CliResult runCli(const QStringList& arguments)
{
    return vestrola::test::runCliProcess(arguments);
}

// Each test works on a database file of its own with one base and three products. The test process
// connects only in SetUp and setField and disconnects before a command is run on the file.
class ProductsCliTest : public ::testing::Test {
protected:
    // Fills the database through TDBHelper and not through the commands, so the starting state
    // doesn't depend on what is being tested. A failed ASSERT here ends SetUp, and GoogleTest then
    // doesn't run the test body.
    void SetUp() override
    {
        const QString dir = vestrola::test::testRootDir() + u"/cli"_s;
        QDir().mkpath(dir);
        // The file is named after the running test, for example ListWithFilterSortAndJson.fdb,
        // which keeps the tests from seeing each other's products.
        m_dbPath =
            dir + u'/' + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) + u".fdb"_s;
        // Clears away the file of an earlier run; when there is none, the failed removal doesn't
        // matter.
        QFile::remove(m_dbPath);
        TDBHelper db;
        ASSERT_TRUE(db.CreateDatabase(m_dbPath)) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(db.DBConnect(m_dbPath)) << db.ErrorMessage().toStdString();
        TProdBase base;
        base.Name = u"База"_s;
        ASSERT_TRUE(db.InsertProdBase(&base));
        // The identity is read back after the insert and kept as text, because the commands take
        // it as an argument.
        m_base = QString::number(base.ID);
        // The tests lean on these values: two names share the word МОЛОКО for filter and sort, the
        // second product has no barcode, and the codes 1 to 3 leave 4 as the next one. Change a
        // row and the expected outputs change with it.
        const struct {
            int code;
            const char* name;
            const char* barcode;
            // In ten-thousandths: 125'000 is the 12.50 that the list prints.
            qint64 price;
        } rows[] = {{1, "МОЛОКО 1Л", "4600000000012", 125'000},
                    {2, "МОЛОКО Х1", "", 560'000},
                    {3, "Хлеб", "2000000000015", 450'000}};
        for (const auto& r : rows) {
            TProduct p;
            p.BaseID = base.ID;
            p.Code = r.code;
            p.Name = QString::fromUtf8(r.name);
            p.Barcode = QString::fromUtf8(r.barcode);
            p.Price = Currency::fromRaw(r.price);
            ASSERT_TRUE(db.InsertProduct(&p));
        }
        // Lets go of the file, so that the program started by the test body can open it.
        db.disconnect();
    }

    CliResult run(QStringList args)
    {
        // Prepending works backwards: the path goes in first and --db then lands before it, giving
        // --db, path, command. The list is a copy, so the caller's arguments stay as they were.
        args.prepend(m_dbPath);
        args.prepend(u"--db"_s);
        return runCli(args);
    }

    // Sets a product's field behind the program's back (the commands refuse repeated codes and barcodes).
    void setField(int productId, const QString& field, const QVariant& value)
    {
        // A connection for this one change, closed again at the end, so setField can be called
        // between two runs of the program.
        TDBHelper db;
        ASSERT_TRUE(db.DBConnect(m_dbPath)) << db.ErrorMessage().toStdString();
        // The unique index on codes would refuse the repeated code that a test wants to store, so
        // it is dropped first.
        if (field == u"PROD_CODE"_s) {
            try {  // an older file may hold a code twice (the index is then off already)
                // Dropping fails with FbError when the index isn't there, as may happen at a
                // second setCode on the same file. That is ignored, since the update below only
                // needs the index to be gone.
                db.connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);
            } catch (const vestrola::db::FbError&) {
            }
        }
        ASSERT_TRUE(db.UpdateFieldValue(m_base.toInt(), field, value, productId, false));
        db.disconnect();
    }
    void setCode(int productId, int code) { setField(productId, u"PROD_CODE"_s, code); }

    QString m_dbPath;
    // The identity of the base as text, ready for the command line; setField turns it back into a
    // number.
    QString m_base;
};

}  // namespace

TEST_F(ProductsCliTest, ListWithFilterSortAndJson)
{
    // The words of the filter are matched separately and without regard to case: "мол 1" finds
    // both "МОЛОКО 1Л" and "МОЛОКО Х1", though the second has the 1 at its end.
    CliResult r =
        run({u"products"_s, u"list"_s, m_base, u"--filter"_s, u"мол 1"_s, u"--sort"_s, u"PROD_NAME"_s, u"--desc"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Descending by name, the letter Х comes before the digit 1. The columns are code, barcode,
    // name and price; the empty barcode shows as two tabs in a row.
    EXPECT_EQ(r.out, u"2\t\tМОЛОКО Х1\t56.00\n1\t4600000000012\tМОЛОКО 1Л\t12.50\nТоваров: 2\n"_s);

    r = run({u"--json"_s, u"products"_s, u"list"_s, m_base, u"--filter"_s, u"хлеб"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Checked in the raw text, because after parsing 45.00 and 45 are the same number and the two
    // decimals could not be seen.
    EXPECT_TRUE(r.out.contains(u"\"Price\":45.00"_s)) << r.out.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value(u"Name"_s).toString(), u"Хлеб"_s);
    EXPECT_EQ(list[0].toObject().value(u"Code"_s).toInt(), 3);

    // A sort column has to be a known field name as a whole; anything else is a usage error, exit
    // 2, whereas the missing base 99 below gives exit 1.
    r = run({u"products"_s, u"list"_s, m_base, u"--sort"_s, u"PROD_NAME;DROP"_s});
    EXPECT_EQ(r.exitCode, 2);
    r = run({u"products"_s, u"list"_s, u"99"_s});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(ProductsCliTest, CheckSetFieldAndDelete)
{
    // The untouched base passes first, so the failures below come from the changes made to it.
    CliResult r = run({u"products"_s, u"check"_s, m_base});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Codes are not a group parameter: the broken bases the checks find are made directly.
    r = run({u"products"_s, u"set-field"_s, m_base, u"PROD_CODE"_s, u"1"_s, u"--id"_s, u"2"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u"Параметр PROD_CODE не используется в версии базы товаров \"\"\n"_s);
    // Products 1 and 2 now both hold code 1.
    setCode(2, 1);
    r = run({u"products"_s, u"check"_s, m_base});
    EXPECT_EQ(r.exitCode, 1);
    // after the notice that names the repeated code at the opening
    EXPECT_TRUE(
        r.err.endsWith(u"Для загрузки базы требуется\nуникальность кодов товаров\n\nКод товара 1 не уникален\n"_s))
        << r.err.toStdString();

    // One above the upper bound of 999999. It also ends the repetition, as the codes are now 1,
    // 1000000 and 3, so the range message is the whole error output.
    setCode(2, 1000000);
    r = run({u"products"_s, u"check"_s, m_base});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u"Значение кода товара 1000000 выходит за\nпределы допустимого диапазона 1..999999\n"_s);

    // --marked and --id are two ways to choose products and can't be given together.
    r = run({u"products"_s, u"set-field"_s, m_base, u"PROD_NAME"_s, u"x"_s, u"--marked"_s, u"--id"_s, u"2"_s});
    EXPECT_EQ(r.exitCode, 2);
    // The text is looked up as one field name and refused; its SQL part never takes effect.
    r = run({u"products"_s, u"set-field"_s, m_base, u"PROD_NAME = 'x' --"_s, u"x"_s});
    EXPECT_EQ(r.exitCode, 1);

    r = run({u"products"_s, u"delete"_s, m_base, u"--id"_s, u"2"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Удалено товаров: 1\n"_s);
    // With no products chosen, delete empties the base: of three products one went in the run
    // before, so two are left to count.
    r = run({u"--json"_s, u"products"_s, u"delete"_s, m_base});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"{\"deleted\":2}\n"_s);
}

TEST_F(ProductsCliTest, CsvExportAndImport)
{
    const QString file = vestrola::test::testRootDir() + u"/cli/products.csv"_s;
    CliResult r = run({u"products"_s, u"export-csv"_s, m_base, file, u"--fields"_s, u"PROD_CODE,PROD_NAME"_s,
                       u"--separator"_s, u";"_s, u"--codepage"_s, u"2"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Выгружено товаров: 3\n"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte by byte: with code page 2 the file starts with the UTF-8 byte order mark, each
    // value is quoted, and the last row ends with a line break too.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") +
                               u"\"1\";\"МОЛОКО 1Л\"\r\n\"2\";\"МОЛОКО Х1\"\r\n\"3\";\"Хлеб\"\r\n"_s.toUtf8());
    f.close();

    // The same file goes back into a base that still holds its codes, so each row is refused.
    // Refused rows are reported on standard output and counted, but the command still ends with
    // exit 0.
    r = run({u"products"_s, u"import-csv"_s, m_base, file, u"--fields"_s, u"PROD_CODE,PROD_NAME"_s, u"--separator"_s,
             u";"_s, u"--codepage"_s, u"2"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              u"Код товара не уникален: 1 МОЛОКО 1Л\nКод товара не уникален: 2 МОЛОКО Х1\n"
              u"Код товара не уникален: 3 Хлеб\nСохранено товаров: 0, ошибок: 3\n"_s);

    // --clear empties the base before the import, which frees the codes 1 to 3 for the same rows.
    r = run({u"products"_s, u"import-csv"_s, m_base, file, u"--fields"_s, u"PROD_CODE,PROD_NAME"_s, u"--separator"_s,
             u";"_s, u"--codepage"_s, u"2"_s, u"--clear"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Сохранено товаров: 3\n"_s);

    r = run({u"products"_s, u"import-csv"_s, m_base, file + u".missing"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u".missing"_s));
    // The file exists, so the exit code 2 is about the field: PROD_ID can't be chosen for an
    // import.
    r = run({u"products"_s, u"import-csv"_s, m_base, file, u"--fields"_s, u"PROD_ID"_s});
    EXPECT_EQ(r.exitCode, 2);
}

// The barcode check follows "ProdBase"/"UniqueBarCode"; the offending product is named in the JSON answer.
TEST_F(ProductsCliTest, CheckHonoursTheBarcodeSetting)
{
    // The third product takes the barcode of the first.
    setField(3, u"PROD_BARCODE"_s, u"4600000000012"_s);
    CliResult r;
    const struct {
        // A null pointer means that the run stores no setting before the check.
        const char* setting;  // nullptr: not stored (default on)
        int exitCode;
        QString err;
    } rows[] = {
        {nullptr, 1,
         u"В настройке программы включена проверка\nуникальности штрих-кодов товаров\n\nШтрих-код товара "
         u"4600000000012 не уникален\n"_s},
        {"0", 0, {}},
        {"1", 1,
         u"В настройке программы включена проверка\nуникальности штрих-кодов товаров\n\nШтрих-код товара "
         u"4600000000012 не уникален\n"_s},
    };
    // The order of the rows matters. A stored setting stays for the runs that follow and no row
    // removes it, so the default has to come first; the last row leaves the check switched on,
    // which the JSON run after the loop needs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting ? row.setting : "default");
        if (row.setting) {
            r = run({u"settings"_s, u"set"_s, u"ProdBase"_s, u"UniqueBarCode"_s, QString::fromLatin1(row.setting)});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        r = run({u"products"_s, u"check"_s, m_base});
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.err, row.err);
    }
    r = run({u"--json"_s, u"products"_s, u"check"_s, m_base});
    const QJsonObject answer = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_FALSE(answer.value(u"ok"_s).toBool());
    EXPECT_EQ(answer.value(u"productId"_s).toInt(), 3);  // the later of the two products with the barcode
}

TEST_F(ProductsCliTest, GetAddGroupIdsAndTestBase)
{
    CliResult r = run({u"--json"_s, u"products"_s, u"list"_s, m_base});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 3);
    // The identities are taken from the program's own answer instead of being assumed.
    const QString first = QString::number(list[0].toObject().value(u"ID"_s).toInt());
    const QString third = QString::number(list[2].toObject().value(u"ID"_s).toInt());

    r = run({u"products"_s, u"get"_s, first});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // get and list must describe a product in the same way, field by field.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), list[0].toObject());
    r = run({u"products"_s, u"get"_s, u"99999"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u"Товар 99999 не найден\n"_s);

    // add: JSON in through the rules of a table row; nothing is stored when a value is refused.
    const QString file = vestrola::test::testRootDir() + u"/cli/product.json"_s;
    // Writes the JSON over the file of the call before, closes it so that the other process reads
    // all of it, and runs the command. The extra arguments go before "products", which is where
    // --json belongs.
    auto add = [&](const QByteArray& json, QStringList extra = {}) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
        f.close();
        return run(extra + QStringList{u"products"_s, u"add"_s, u"--base"_s, m_base, u"--file"_s, file});
    };
    // Code 2 and barcode 4600000000012 are already in the base. The remaining cases fail on the
    // value, the field name or the shape of the JSON alone.
    const struct {
        const char* json;
        int exitCode;
        const char16_t* err;
    } refused[] = {
        {R"({"Name":"Сметана","Price":"12р"})", 1, u"Некорректное значение цены\n"},
        {R"({"Name":"Сметана","Price":true})", 1, u"Некорректное значение поля \"Price\"\n"},
        {R"({"Name":"Сметана","Code":"abc"})", 1, u"Код товара должно быть числовым\n"},
        {R"({"Name":"Сметана","Colour":"red"})", 1, u"Неизвестное поле товара: Colour\n"},
        {R"({"Code":2})", 1, u"Code: Данный код уже назначен другому товару\n"},
        {R"({"Barcode":"4600000000012"})", 1, u"Barcode: Данный штрих-код уже назначен другому товару\n"},
        {R"({"Barcode":"46000A"})", 1, u"Barcode: Штрих-код должен быть числовым\n"},
        {R"({"TaxCode":11})", 1, u"TaxCode: НДС 22% не поддерживается в версии базы товаров \"\"\n"},
        {R"([1])", 1, u"Нужен объект JSON одного товара\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.json);
        r = add(QByteArray(c.json));
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, QString::fromUtf16(c.err));
    }
    r = add(R"({"Barcode":"4600000000012"})", {u"--json"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              u"{\"ok\":false,\"refusals\":[{\"field\":\"Barcode\",\"message\":\"Данный штрих-код уже назначен "
              u"другому товару\"}]}\n"_s);

    r = add(R"({"Name":" Сметана ","Price":"99,90","Barcode":"004600000000022","Section":0})");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject added = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // No code was given, so the next one after 3 is assigned. It would not be 4 if one of the
    // refused products had been stored.
    EXPECT_EQ(added.value(u"Code"_s).toInt(), 4);
    EXPECT_EQ(added.value(u"Name"_s).toString(), u"Сметана"_s);
    EXPECT_EQ(added.value(u"Barcode"_s).toString(), u"4600000000022"_s);
    EXPECT_EQ(added.value(u"Section"_s).toInt(), 0);
    EXPECT_TRUE(r.out.contains(u"\"Price\":99.90"_s)) << r.out.toStdString();
    r = run({u"products"_s, u"list"_s, m_base});
    // Three products from SetUp and the one just added: the refused ones left nothing behind.
    EXPECT_TRUE(r.out.endsWith(u"Товаров: 4\n"_s)) << r.out.toStdString();

    // set-field and delete for a list of products; an identity of 0 is a usage error, not the whole base.
    r = run({u"--json"_s, u"products"_s, u"set-field"_s, m_base, u"PROD_SECTION"_s, u"5"_s, u"--ids"_s,
             first + u","_s + third + u",99999"_s});
    // The unknown identity 99999 is passed over and isn't an error, so two of the three listed are
    // counted.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"{\"changed\":2,\"ok\":true}\n"_s);
    r = run({u"products"_s, u"set-field"_s, m_base, u"PROD_SECTION"_s, u"5"_s, u"--ids"_s, u"0"_s});
    EXPECT_EQ(r.exitCode, 2);
    r = run({u"products"_s, u"delete"_s, m_base, u"--id"_s, u"0"_s});
    EXPECT_EQ(r.exitCode, 2);
    r = run({u"products"_s, u"delete"_s, m_base, u"--ids"_s, first + u",99999"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Удалено товаров: 1\n"_s);

    // test-base: never over products unless --replace; 1..99999 products.
    r = run({u"products"_s, u"test-base"_s, m_base, u"--count"_s, u"5"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u"Таблица базы товаров не пуста\n"_s);
    // Just outside the range on both sides, and a word that is no number. --replace is given so
    // that the products in the base aren't the reason for the refusal.
    for (const QString& count : {u"0"_s, u"100000"_s, u"пять"_s}) {
        r = run({u"products"_s, u"test-base"_s, m_base, u"--count"_s, count, u"--replace"_s});
        EXPECT_EQ(r.exitCode, 2) << count.toStdString();
    }
    r = run({u"products"_s, u"test-base"_s, m_base, u"--count"_s, u"50"_s, u"--replace"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Создано товаров: 50\n"_s);
    // Product 50 carries its number in the code, the name, the price and the end of the barcode.
    // The name is padded to five digits, so the filter finds this one alone.
    r = run({u"products"_s, u"list"_s, m_base, u"--filter"_s, u"Товар 00050"_s});
    EXPECT_EQ(r.out, u"50\t29000000050\tТовар 00050\t50.00\nТоваров: 1\n"_s);
}
