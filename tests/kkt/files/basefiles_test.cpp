// Base files of a product base: the goods-base JSON and the cfg files converted by the driver emulator over TCP.

#include "kkt/files/basefiles.h"
#include "db/store/tdbhelper.h"
#include "kkt/emulatorprocess.h"
#include "kkt/protocol/offlineprotocol.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty content, so a missing file shows up in the caller's
// comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Has to return void, because a failed ASSERT_TRUE leaves the function with a plain return.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Gives each test its own folder, a new database in it and a helper working on that database. The
// helper holds a pointer to m_db, so m_db is declared before it and is destroyed after it.
class BaseFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = vestrola::test::testRootDir() + u"/basefiles/"_s +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run would upset the checks that a refused export wrote no file.
        QDir(m_dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_dir));
        const QString path = m_dir + u"/db.fdb"_s;
        ASSERT_TRUE(succeeded(m_db.CreateDatabase(path)));
        ASSERT_TRUE(succeeded(m_db.DBConnect(path)));
        m_helper.DBHelper = &m_db;
        // A fixed day after 01.01.2026, the first day of the 22% rate, keeps the results
        // independent of the clock. Tests of the date limit set their own day.
        m_helper.Today = QDate(2026, 6, 1);
    }

    // Uses EXPECT_TRUE rather than ASSERT_TRUE since it returns a value: the ID that the insert
    // put into the record.
    int addBase(const QString& version, const QString& name = u"База"_s)
    {
        TProdBase base;
        base.Name = name;
        base.BaseVer = version;
        EXPECT_TRUE(succeeded(m_db.InsertProdBase(&base)));
        return base.ID;
    }

    // Barcode and price are derived from the code, so mixed-up products are noticed. Code 17 gives
    // the 13 digits 4600000000017 (the prefix 46000000 and the code padded to five digits) and the
    // price 17 x 1234 = 20978 kopecks, or 209.78.
    void addProduct(int baseId, int code, const QString& name, int taxCode = 1, const QString& barcode = {})
    {
        TProduct p;
        p.BaseID = baseId;
        p.Code = code;
        p.Name = name;
        p.Barcode = barcode.isEmpty() ? u"46000000%1"_s.arg(code, 5, 10, QChar(u'0')) : barcode;
        p.Price = Currency::fromKopecks(code * 1234);
        p.TaxCode = taxCode;
        p.Section = 2;
        p.TaxSystem = 1;
        ASSERT_TRUE(succeeded(m_db.InsertProduct(&p)));
    }

    // Three products whose tax codes are expected to pass the export in every listed base version.
    // The quotes in the second name exercise escaping, and the gap before code 17 shows that codes
    // are kept rather than renumbered.
    void addSample(int baseId)
    {
        addProduct(baseId, 1, u"Молоко 1 л"_s, 1);
        addProduct(baseId, 2, u"Хлеб \"Бородинский\""_s, 2);
        addProduct(baseId, 17, u"Сыр"_s, 6);
    }

    // The order by PROD_CODE is what lets tests address products by index: for the sample, items
    // 0, 1 and 2 are codes 1, 2 and 17.
    TProductCollection products(int baseId)
    {
        TProductCollection list;
        EXPECT_TRUE(m_db.GetProdList(baseId, list, {}, false, u"PROD_CODE"_s, false));
        return list;
    }

    QString file(const QString& name) const { return m_dir + u'/' + name; }

    // To be called after each successful start, since every start brings a new port.
    void useEmulator(EmulatorProcess& emulator)
    {
        m_helper.DriverAddress = u"127.0.0.1"_s;
        m_helper.DriverPort = emulator.port();
    }

    QString m_dir;
    TDBHelper m_db;
    TBaseFileHelper m_helper;
};

}  // namespace

TEST_F(BaseFiles, JsonRoundTripForEveryBaseVersion)
{
    for (const QString& version : BaseVersionList()) {
        SCOPED_TRACE(version.toStdString());
        const int from = addBase(version);
        const int to = addBase(version);
        addSample(from);
        // An import replaces the content of the base: were this product kept, the count after the
        // import would be 4 instead of 3.
        addProduct(to, 99, u"будет заменён"_s);
        const QString first = file(u"a-%1.json"_s.arg(version));
        const QString second = file(u"b-%1.json"_s.arg(version));
        ASSERT_TRUE(succeeded(m_helper.ExportToJson(from, first)));
        EXPECT_EQ(m_helper.ProductCount(), 3);
        const QByteArray text = readAll(first);
        // These three bytes are the UTF-8 byte order mark; the file has to begin with the JSON
        // itself.
        EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
        const QJsonObject json = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(json.value(u"baseVer"_s).toString(), version);
        EXPECT_EQ(json.value(u"base"_s).toArray().size(), 3);
        EXPECT_TRUE(QString::fromUtf8(text).contains(u"Молоко 1 л"_s));  // written as UTF-8, not escaped

        ASSERT_TRUE(succeeded(m_helper.ImportFromJson(to, first)));
        const TProductCollection imported = products(to);
        ASSERT_EQ(imported.Count(), 3);
        EXPECT_EQ(imported.Items(1).Name, u"Хлеб \"Бородинский\"");
        EXPECT_EQ(imported.Items(2).Code, 17);
        EXPECT_EQ(imported.Items(2).Price, Currency::fromKopecks(17 * 1234));
        // What the version carries survives: the second export is the same text.
        ASSERT_TRUE(succeeded(m_helper.ExportToJson(to, second)));
        // Comparing the bytes covers the product order and the formatting as well as the values.
        EXPECT_EQ(readAll(second), text);
    }
}

// Feeds the import one faulty file after another and checks both the exact message and that the
// three sample products are still there, so a file is either taken whole or not at all.
TEST_F(BaseFiles, JsonImportChecksTheFileAndKeepsTheBaseOnFailure)
{
    const int base = addBase(u"0.6.0"_s);
    addSample(base);
    const QString mismatch =
        u"Не удается прочитать базу товаров из JSON файла\r\n\r\nВерсия базы товаров в JSON файле (0.5) не совпадает"
        u"\r\nс версией базы в параметрах ККТ программы (0.6.0)"_s;
    const QString badFormat = u"Указанный файл содержит некорректный формат JSON"_s;
    // The number after "Товар" counts from 1: in the text code case the first product is good and
    // the second is named. Most of the files leave out "baseVer", which is allowed, so they get
    // past the version check and fail on the fault they are meant to show.
    const struct {
        const char* name;
        QByteArray content;
        QString message;
    } cases[] = {
        {"other version", R"({"baseVer":"0.5","base":[]})", mismatch},
        {"not JSON", "this is no JSON", badFormat},
        {"an array", "[1,2]", badFormat},
        {"no product list", R"({"baseVer":"0.6.0"})", badFormat},
        {"products that are no objects", R"({"base":[1,2]})", badFormat + u"\r\n\r\nТовар 1: ожидается объект"_s},
        {"a text code", R"({"base":[{"code":1,"name":"Чай"},{"code":"abc","name":"Кофе"}]})",
         badFormat + u"\r\n\r\nТовар 2: значение \"code\" должно быть целым числом"_s},
        {"no code", R"({"base":[{"name":"Чай"}]})", badFormat + u"\r\n\r\nТовар 1: нет значения \"code\""_s},
        {"an array barcode", R"({"base":[{"code":1,"barcode":[4600000000017]}]})",
         badFormat + u"\r\n\r\nТовар 1: значение \"barcode\" должно быть числом из цифр штрих-кода"_s},
        {"a text price", R"({"base":[{"code":1,"price":"12.50"}]})",
         badFormat + u"\r\n\r\nТовар 1: значение \"price\" должно быть целым числом копеек в допустимых пределах"_s},
        {"a price beyond money", R"({"base":[{"code":1,"price":1e30}]})",
         badFormat + u"\r\n\r\nТовар 1: значение \"price\" должно быть целым числом копеек в допустимых пределах"_s},
        {"a number as name", R"({"base":[{"code":1,"name":5}]})",
         badFormat + u"\r\n\r\nТовар 1: значение \"name\" должно быть строкой"_s},
        {"a text flag", R"({"base":[{"code":1,"undivided":"yes"}]})",
         badFormat + u"\r\n\r\nТовар 1: значение \"undivided\" должно быть логическим значением (true или false)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves every case, because opening for writing empties the file first.
        const QString path = file(u"bad.json"_s);
        writeAll(path, c.content);
        const auto outcome = m_helper.ImportFromJson(base, path);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.message);
        EXPECT_EQ(products(base).Count(), 3);
    }
    const auto outcome2 = m_helper.ImportFromJson(base, file(u"missing.json"_s));
    EXPECT_FALSE(outcome2);
    // Only the fixed heading is compared here, not the reason that follows it.
    EXPECT_TRUE(outcome2.error().startsWith(u"Не удается прочитать базу товаров из JSON файла\r\n\r\n"_s));
    EXPECT_EQ(products(base).Count(), 3);
}

TEST_F(BaseFiles, JsonWithoutVersionIsReadAsTheBasesVersion)
{
    const int base = addBase(u"0.6.0"_s);
    const QString path = file(u"plain.json"_s);
    writeAll(path, R"({"base":[{"code":5,"barcode":"4600000000050","name":"Чай","price":9900,"taxCode":1}]})");
    // The path is passed in quotation marks, and the import has to find the file all the same.
    ASSERT_TRUE(succeeded(m_helper.ImportFromJson(base, u"\""_s + path + u"\""_s)));
    const TProductCollection list = products(base);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Name, u"Чай");
    EXPECT_EQ(list.Items(0).Price, Currency::fromKopecks(9900));
}

TEST_F(BaseFiles, ExportFollowsTheViewAndRefusesRatesTheVersionLacks)
{
    const int base = addBase(u"0.6.1"_s);
    addSample(base);
    addProduct(base, 30, u"Кефир"_s, 1);
    TBaseFileHelper::ProductView view;
    // The filter matches one of the four products, and ProductCount() must report what was
    // exported, not what the base holds.
    view.filterText = u"Молоко"_s;
    ASSERT_TRUE(m_helper.ExportToJson(base, file(u"view.json"_s), view));
    EXPECT_EQ(m_helper.ProductCount(), 1);
    // Resetting the view drops the filter, so all four products come back and only the direction
    // differs. Code 30 is the highest and has to come first, which also shows that the default
    // order is by code.
    view = {};
    view.sortDesc = true;
    ASSERT_TRUE(m_helper.ExportToJson(base, file(u"desc.json"_s), view));
    const QJsonArray desc = QJsonDocument::fromJson(readAll(file(u"desc.json"_s))).object().value(u"base"_s).toArray();
    ASSERT_EQ(desc.size(), 4);
    EXPECT_EQ(desc.first().toObject().value(u"code"_s).toInt(), 30);

    // The rate check takes a list, a version and a day, so its cases need no database.
    const auto withTax = [](int taxCode) {
        TProductCollection list;
        TProduct p;
        p.TaxCode = taxCode;
        list.Add(p);
        return list;
    };
    const QString vat22Early = u"НДС 22% можно будет использовать начиная с 01.01.2026 г."_s;
    // An empty message means the rate is accepted. By the messages, codes 7 to 10 belong to the 5%
    // and 7% rates and codes 11 and 12 to the 22% rate. Support does not grow with the version
    // number: 0.3.1 takes code 8 while the higher 0.4 refuses code 9. The 22% rate also depends on
    // the day: with 0.6.1, code 11 is refused on 2025-12-31 and accepted on 2026-01-01.
    const struct {
        int taxCode;
        const char* version;
        QDate today;
        QString message;
    } cases[] = {
        {7, "0.5", QDate(2026, 6, 1), u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \"0.5\""_s},
        {10, "0.5.1", QDate(2026, 6, 1), {}},
        {8, "0.3.1", QDate(2026, 6, 1), {}},
        {9, "0.4", QDate(2026, 6, 1), u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \"0.4\""_s},
        {11, "0.5", QDate(2026, 6, 1), u"НДС 22% не поддерживается в версии базы товаров \"0.5\""_s},
        {12, "0.6.0", QDate(2026, 6, 1), u"НДС 22% не поддерживается в версии базы товаров \"0.6.0\""_s},
        {11, "0.6.1", QDate(2025, 12, 31), vat22Early},
        {12, "0.3.2", QDate(2025, 1, 1), vat22Early},
        {11, "0.3.1", QDate(2026, 6, 1), u"НДС 22% не поддерживается в версии базы товаров \"0.3.1\""_s},
        {11, "0.6.1", QDate(2026, 1, 1), {}},
        {6, "0.1", QDate(2025, 1, 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.taxCode) + " " + c.version);
        EXPECT_EQ(TBaseFileHelper::RateCheckText(withTax(c.taxCode), QString::fromUtf8(c.version), c.today), c.message);
    }
    // The check stops the export before anything is written.
    addProduct(base, 40, u"Товар 22"_s, 11);
    // The version 0.6.1 knows the rate of the product just added, so the day before its start is
    // the one reason left for the refusal.
    m_helper.Today = QDate(2025, 12, 31);
    const auto outcome3 = m_helper.ExportToJson(base, file(u"vat.json"_s));
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), vat22Early);
    EXPECT_FALSE(QFileInfo::exists(file(u"vat.json"_s)));
}

// A product comes out the same whether it came in from a CSV file or through the base's JSON file: what neither
// file carries takes the values of a new product both ways.
TEST_F(BaseFiles, TheSameProductThroughCsvAndJsonComesOutEqual)
{
    const int viaCsv = addBase(u"0.6.1"_s);
    const int viaJson = addBase(u"0.6.1"_s);
    const QString csv = file(u"same.csv"_s);
    writeAll(csv, "5;4600000000015;Кефир 1%;89,90;3\r\n");
    QStringList errors;
    // Columns are matched to the field list by position: 5 is the code, 4600000000015 the barcode,
    // then the name, the price and section 3. The price 89,90 has a decimal comma and becomes 8990
    // kopecks.
    const Result<int> stored = m_db.ImportFromCSV(
        viaCsv, csv, {u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s, u"PROD_SECTION"_s}, u";"_s,
        false, 2, true, false, true, 1, errors);
    ASSERT_TRUE(succeeded(stored));
    ASSERT_EQ(*stored, 1) << errors.join(u'\n').toStdString();

    const QString json = file(u"same.json"_s);
    ASSERT_TRUE(succeeded(m_helper.ExportToJson(viaCsv, json)));
    ASSERT_TRUE(succeeded(m_helper.ImportFromJson(viaJson, json)));

    const TProductCollection fromCsv = products(viaCsv);
    const TProductCollection fromJson = products(viaJson);
    ASSERT_EQ(fromCsv.Count(), 1);
    ASSERT_EQ(fromJson.Count(), 1);
    // Starts from the values of a new product and sets only the ID and the five fields in the CSV
    // file, so any other field that an import fills differently breaks the comparison.
    TProduct expected = newProduct(viaCsv);
    expected.ID = fromCsv.Items(0).ID;
    expected.Code = 5;
    expected.Barcode = u"4600000000015"_s;
    expected.Name = u"Кефир 1%"_s;
    expected.Price = Currency::fromKopecks(8990);
    expected.Section = 3;
    EXPECT_EQ(fromCsv.Items(0), expected);
    TProduct throughJson = fromJson.Items(0);
    // The two products lie in different bases and have their own IDs, so both are aligned before
    // the whole records are compared.
    throughJson.BaseID = expected.BaseID;
    throughJson.ID = expected.ID;
    EXPECT_EQ(throughJson, expected);
    // The comparison above takes its defaults from newProduct() and would not notice a changed
    // default, so this one is checked by its value.
    EXPECT_EQ(throughJson.ProdUnitUZ, 1);  // "штука", as on the card
}

TEST_F(BaseFiles, ProposedFileNameDropsWhatPathsCannotHold)
{
    // Forbidden characters are dropped, not replaced, so "1/2" becomes "12"; spaces and Cyrillic
    // letters stay.
    EXPECT_EQ(TBaseFileHelper::ProposedFileName(u"Магазин 1/2"_s), u"Магазин 12");
    EXPECT_EQ(TBaseFileHelper::ProposedFileName(u"a\\b:c*d?e\"f<g>h|i"_s), u"abcdefghi");
}

TEST_F(BaseFiles, CfgRoundTripThroughTheDriver)
{
    // One emulator serves all versions, so its request log can be counted as a whole after the
    // loop.
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    useEmulator(emulator);
    for (const QString& version : BaseVersionList()) {
        SCOPED_TRACE(version.toStdString());
        const int from = addBase(version);
        const int to = addBase(version);
        addSample(from);
        // Tax code 11 goes only into the 0.6.1 base, because versions such as 0.6.0 refuse the 22%
        // rate. That is why 4 products are expected there and 3 elsewhere.
        if (version == u"0.6.1")
            addProduct(from, 40, u"Товар 22"_s, 11);
        addProduct(to, 99, u"будет заменён"_s);

        const QString cfg = file(u"base-%1.cfg"_s.arg(version));
        ASSERT_TRUE(succeeded(m_helper.ExportToCfg(from, cfg)));
        EXPECT_EQ(m_helper.ProductCount(), version == u"0.6.1" ? 4 : 3);
        EXPECT_TRUE(readAll(cfg).startsWith("KVXCFG"));
        ASSERT_TRUE(succeeded(m_helper.ImportFromCfg(to, cfg)));
        // What the version carries survives the trip: the JSON of both bases is the same.
        ASSERT_TRUE(m_helper.ExportToJson(from, file(u"from.json"_s)));
        ASSERT_TRUE(m_helper.ExportToJson(to, file(u"to.json"_s)));
        EXPECT_EQ(readAll(file(u"to.json"_s)), readAll(file(u"from.json"_s)));
    }
    // Each version makes one export and one import through the driver, and each of the two also
    // asks for GetDriverInfo, hence the factor 2. The JSON exports add no such requests. The log
    // is read before the refused import below, which could add more.
    const QStringList commands = emulator.loggedCommands();
    EXPECT_EQ(commands.count(u"ConvertBaseToBin"_s), BaseVersionList().size());
    EXPECT_EQ(commands.count(u"ConvertBaseFromBin"_s), BaseVersionList().size());
    EXPECT_EQ(commands.count(u"GetDriverInfo"_s), 2 * BaseVersionList().size());

    // A base of another version refuses the file and keeps its products.
    const int old = addBase(u"0.5"_s);
    addProduct(old, 7, u"Старый"_s);
    // This file was written by the loop above, so the check depends on 0.6.1 being among the
    // listed versions.
    const auto outcome4 = m_helper.ImportFromCfg(old, file(u"base-0.6.1.cfg"_s));
    EXPECT_FALSE(outcome4);
    EXPECT_EQ(outcome4.error(),
              u"Не удается прочитать базу товаров из CFG файла\r\n\r\nВерсия базы товаров в CFG файле (0.6.1) не "
              u"совпадает\r\nс версией базы в параметрах ККТ программы (0.5)"_s);
    EXPECT_EQ(products(old).Count(), 1);
}

TEST_F(BaseFiles, CfgFailuresEndWithTheirMessage)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    useEmulator(emulator);
    const int base = addBase(u"0.6.1"_s);
    addSample(base);

    const QString junk = file(u"junk.cfg"_s);
    writeAll(junk, "not a base file at all");
    const auto outcome5 = m_helper.ImportFromCfg(base, junk);
    EXPECT_FALSE(outcome5);
    EXPECT_TRUE(outcome5.error().startsWith(u"Не удается прочитать базу товаров из CFG файла\r\n\r\n"_s));
    // The heading with its two line ends is 50 characters long, so a longer message shows that a
    // reason follows it.
    EXPECT_GT(outcome5.error().size(), 52);
    EXPECT_EQ(products(base).Count(), 3);

    const auto outcome6 = m_helper.ImportFromCfg(base, file(u"missing.cfg"_s));
    EXPECT_FALSE(outcome6);
    EXPECT_TRUE(outcome6.error().contains(u"missing.cfg"_s));

    // The folder does not exist, so the file cannot be created. Both exports must name the path,
    // each under its own heading.
    const QString unwritable = file(u"no-such-folder/base.cfg"_s);
    const auto outcome7 = m_helper.ExportToCfg(base, unwritable);
    EXPECT_FALSE(outcome7);
    EXPECT_TRUE(outcome7.error().startsWith(u"Не удается записать базу товаров в CFG файл\r\n\r\n"_s + unwritable));
    const auto outcome8 = m_helper.ExportToJson(base, unwritable);
    EXPECT_FALSE(outcome8);
    EXPECT_TRUE(outcome8.error().startsWith(u"Не удается выполнить операцию\r\n\r\n"_s + unwritable));

    const int empty = addBase(u"0.6.1"_s);
    const auto outcome9 = m_helper.ExportToCfg(empty, file(u"empty.cfg"_s));
    EXPECT_FALSE(outcome9);
    EXPECT_EQ(outcome9.error(), u"Нет товаров для экспорта");

    // A file of an older version may hold a code twice; the database guards codes only once they are mended.
    m_db.connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);
    addProduct(base, 17, u"Повтор кода"_s);
    const auto outcome10 = m_helper.ExportToCfg(base, file(u"dup.cfg"_s));
    EXPECT_FALSE(outcome10);
    EXPECT_EQ(outcome10.error(),
              u"Для загрузки базы требуется\r\nуникальность кодов товаров\r\n\r\nКод товара 17 не уникален"_s);
    // The codes are checked before the file is created, so a refused export leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(file(u"dup.cfg"_s)));
}

TEST_F(BaseFiles, DriverChecksOfBaseFiles)
{
    const int base = addBase(u"0.6.1"_s);
    addSample(base);
    const QString cfg = file(u"base.cfg"_s);

    // Listening for a moment yields a port number that was free; once closed, nothing is expected
    // to answer there. The address is not set in this test, so the message also shows that the
    // helper's default is 127.0.0.1.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closedPort = probe.serverPort();
    probe.close();
    m_helper.DriverPort = closedPort;
    const auto outcome11 = m_helper.ExportToCfg(base, cfg);
    EXPECT_FALSE(outcome11);
    EXPECT_EQ(outcome11.error(), u"Не удается выполнить операцию\r\n\r\nДрайвер ККТ по адресу 127.0.0.1:"_s +
                                     QString::number(closedPort) +
                                     u" не отвечает\r\n\r\nПроверьте, что на указанном ПК установлен\r\n\"Драйвер "
                                     u"ККТ Кварион\" (установлена и запущена\r\nслужба \"PQ_korvanex\")."_s);

    const struct {
        const char* name;
        QJsonObject driver;
        QJsonObject faults;
        QString message;
    } cases[] = {
        {"English driver",
         {{u"locale"_s, u"en"_s}},
         {},
         u"Необходима установка Российской версии\r\nдрайвера ККТ (служба \"PQ_korvanex\")"_s},
        {"old driver",
         {{u"driverVer"_s, u"1.11.0.1"_s}},
         {},
         u"Необходимо обновить \"Драйвер ККТ Кварион\" до версии 1.12.0.699 или выше"_s},
        {"old base version", {{u"driverBaseVer"_s, u"0.6.0"_s}}, {}, u"Необходимо обновить \"Драйвер ККТ Кварион\""_s},
        {"old protocol", {{u"protocolVer"_s, u"2.5"_s}}, {}, u"Необходимо обновить \"Драйвер ККТ Кварион\""_s},
        {"newer protocol", {{u"protocolVer"_s, u"4.0"_s}}, {}, u"Необходимо обновить программу \"Vestrola\""_s},
        {"no GetDriverInfo",
         {},
         {{u"unknownCommands"_s, u"GetDriverInfo"_s}},
         u"Необходимо обновить \"Драйвер ККТ Кварион\""_s},
        {"22 % with an older driver",
         {{u"driverVer"_s, u"1.13.0.700"_s}},
         {},
         u"Для работы с НДС 22% необходимо обновить \"Драйвер\r\nККТ Кварион\" до версии 1.14.0.719 или выше"_s},
    };
    addProduct(base, 40, u"Товар 22"_s, 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject config{{u"driver"_s, c.driver},
                           {u"registers"_s, QJsonArray{QJsonObject{{u"ports"_s, QJsonArray{u"ttyUSB0"_s}}}}}};
        if (!c.faults.isEmpty())
            config.insert(u"faults"_s, c.faults);
        // Created anew in each pass: the destructor stops the emulator at the end of the pass, and
        // the next one starts with its own configuration and port.
        EmulatorProcess emulator;
        ASSERT_TRUE(emulator.start(config)) << emulator.error().toStdString();
        useEmulator(emulator);
        const auto outcome12 = m_helper.ExportToCfg(base, cfg);
        EXPECT_FALSE(outcome12);
        EXPECT_EQ(outcome12.error(), c.message);
        // All cases share one path, so a file written by any of them would also fail the passes
        // after it.
        EXPECT_FALSE(QFileInfo::exists(cfg));
    }
}
