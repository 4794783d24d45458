// vestrola-cli products update / mark and the group set's refusal of fields that are not group parameters, run as
// separate programs on the three products of the fixture.

#include "productsclifixture.h"

#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using vestrola::test::CliResult;
using vestrola::test::ProductsCliTest;

namespace {

// Command arguments are text, so the integer identities in m_ids pass through here before they
// reach run().
QString id(int value)
{
    return QString::number(value);
}

}  // namespace

// Every refusal ends with exit 1, its message and nothing stored, also for the valid fields given beside it.
TEST_F(ProductsCliTest, UpdateRefusesAndStoresNothing)
{
    // Read straight from the database rather than through the program, so a fault in the program's
    // own output can't hide a change.
    const QList<TProduct> before = stored();
    // The second product has code 2 and no barcode, so code 1 and barcode 2000000000015 in the
    // cases belong to other products and count as repeats.
    const QString second = id(m_ids[1]);
    const struct {
        // A QByteArray and not a plain literal, because the case for a too long name is put
        // together at run time: 251 characters, one over the limit of 250.
        QByteArray json;
        // The whole error output. A value that breaks a rule is reported as "Field: message", one
        // line for each such field, so Price -1 with Section 17 gives two lines. Input that fails
        // earlier, such as a wrong JSON type, text that is no number or an unknown field, gives a
        // line without that prefix.
        QString err;
    } cases[] = {
        {R"({"Name":"Кефир","Code":1})", u"Code: Данный код уже назначен другому товару\n"_s},
        {R"({"Code":1000000})", u"Code: Код товара должен быть в диапазоне 1..999999\n"_s},
        {R"({"Code":"abc"})", u"Код товара должно быть числовым\n"_s},
        {R"({"Barcode":"2000000000015"})", u"Barcode: Данный штрих-код уже назначен другому товару\n"_s},
        {R"({"Barcode":"46000A"})", u"Barcode: Штрих-код должен быть числовым\n"_s},
        {R"({"Barcode":"1234567890123456789"})", u"Barcode: Штрих-код должен быть размером не более 18 символов\n"_s},
        {R"({"TaxCode":11})", u"TaxCode: НДС 22% не поддерживается в версии базы товаров \"\"\n"_s},
        {R"({"TaxCode":99})", u"TaxCode: Некорректное значение кода налоговой ставки\n"_s},
        {R"({"TypeCode":99})", u"TypeCode: Некорректное значение кода ППР\n"_s},
        {R"({"TaxSystem":9})", u"TaxSystem: Некорректное значение кода СНО\n"_s},
        {R"({"UnitOfMeasure":9999})", u"UnitOfMeasure: Некорректное значение меры количества\n"_s},
        {R"({"Price":-1,"Section":17})",
         u"Price: Некорректное значение цены\nSection: Номер отдела должен быть в диапазоне 0..16\n"_s},
        {R"({"ExcizeValue":"-0,01"})", u"ExcizeValue: Некорректное значение суммы акциза\n"_s},
        {R"({"PartPrice":-5})", u"PartPrice: Некорректное значение цены одной части\n"_s},
        {R"({"Agent":21})", u"Agent: Номер агента должен быть в диапазоне 0..20\n"_s},
        {R"({"CountryOfOrigin":"6A"})", u"CountryOfOrigin: Код страны происхождения должен быть цифровым\n"_s},
        {R"({"Name":")" + QByteArray(251, 'x') + R"("})",
         u"Name: Наименование должно быть размером не более 250 символов\n"_s},
        {R"({"Price":"12р"})", u"Некорректное значение цены\n"_s},
        {R"({"Price":true})", u"Некорректное значение поля \"Price\"\n"_s},
        {R"({"Name":null})", u"Некорректное значение поля \"Name\"\n"_s},
        {R"({"Name":"Кефир","Colour":"red"})", u"Неизвестное поле товара: Colour\n"_s},
        {R"({"ID":99})", u"Поле \"ID\" товара изменить нельзя\n"_s},
        {R"({"BaseID":99})", u"Поле \"BaseID\" товара изменить нельзя\n"_s},
        {R"([{"Name":"Кефир"}])", u"Нужен объект JSON одного товара\n"_s},
    };
    // The cases run one after another on the same file with no reset between them, which works
    // only as long as none of them stores anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        // Without --file the JSON is read from standard input.
        const CliResult r = run({u"products"_s, u"update"_s, second}, c.json);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // One comparison covers all the cases: had the name "Кефир" been stored although code 1 beside
    // it was refused, the second product would differ here.
    EXPECT_EQ(stored(), before);

    // --json: the refusals as the add command gives them.
    CliResult r = run({u"--json"_s, u"products"_s, u"update"_s, second}, R"({"Code":3})");
    // Code 3 belongs to the third product. With --json the refusal moves to standard output, while
    // the exit code stays 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              u"{\"ok\":false,\"refusals\":[{\"field\":\"Code\",\"message\":\"Данный код уже назначен другому "
              u"товару\"}]}\n"_s);

    // A well-formed identity that no product has is a failure of the command, exit 1; the 0 in the
    // next run can't be an identity at all and is a usage error, exit 2.
    r = run({u"products"_s, u"update"_s, u"99999"_s}, R"({"Name":"Кефир"})");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, u"Товар 99999 не найден\n"_s);
    r = run({u"products"_s, u"update"_s, u"0"_s}, R"({"Name":"Кефир"})");
    EXPECT_EQ(r.exitCode, 2);
    // The arguments are in order and only reading the file fails, hence exit 1 and not 2.
    r = run({u"products"_s, u"update"_s, second, u"--file"_s, m_dbPath + u".missing"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(u"Не удается прочитать файл "_s)) << r.err.toStdString();
    EXPECT_EQ(stored(), before);
}

// Only the given fields change, from the standard input or a file; the answer is the product as stored.
TEST_F(ProductsCliTest, UpdateChangesOnlyTheGivenFields)
{
    const QList<TProduct> before = stored();
    // The name comes with blanks around it and the price as text with a decimal comma; both forms
    // are accepted and stored in their normal form.
    CliResult r = run({u"products"_s, u"update"_s, id(m_ids[1])}, R"({"Name":" Кефир ","Price":"99,90"})");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This list is carried through the whole test. Each step edits in it just what it sent and
    // then compares all three products, so a change to another field or product fails as well.
    QList<TProduct> expected = before;
    expected[1].Name = u"Кефир"_s;
    // The raw value counts ten-thousandths: 99.90 × 10000 = 999000.
    expected[1].Price = Currency::fromRaw(999'000);
    EXPECT_EQ(stored(), expected);
    // Taken before r is overwritten by the next run. Parsed objects are compared, so layout and
    // key order don't matter.
    const QJsonObject answer = QJsonDocument::fromJson(r.out.toUtf8()).object();
    r = run({u"products"_s, u"get"_s, id(m_ids[1])});
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), answer);

    // A file; the barcode cleaned as the table cleans it; the mark is a field like the others.
    const QString file = vestrola::test::testRootDir() + u"/cli/update.json"_s;
    // The fixture's SetUp has already made the cli folder, and Truncate replaces what an earlier
    // run left in the file.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"Barcode":"004600000000029","Marked":true,"Section":0})");
    // The file must be closed before the program starts: until then the text may still sit in
    // QFile's buffer, and the other process would read an incomplete file.
    f.close();
    r = run({u"products"_s, u"update"_s, id(m_ids[2]), u"--file"_s, file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The leading zeros go: the 15 digits 004600000000029 become the 13 digits 4600000000029.
    expected[2].Barcode = u"4600000000029"_s;
    expected[2].Marked = true;
    expected[2].Section = 0;
    EXPECT_EQ(stored(), expected);

    // What get prints goes back in unchanged: identity and base given with their own values change nothing.
    r = run({u"products"_s, u"get"_s, id(m_ids[0])});
    QJsonObject object = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // insert() replaces the value already there. Code 7 is free, as the base holds 1, 2 and 3, and
    // it shows that the update was really carried out and not skipped.
    object.insert(u"Code"_s, 7);
    r = run({u"products"_s, u"update"_s, id(m_ids[0])}, QJsonDocument(object).toJson());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    expected[0].Code = 7;
    EXPECT_EQ(stored(), expected);
}

TEST_F(ProductsCliTest, MarkAllListedOrNone)
{
    // Reads the database anew at each call. The products come in the order of their identities, so
    // position i in the result belongs to m_ids[i].
    const auto marks = [this] {
        QList<bool> out;
        for (const TProduct& p : stored())
            out.append(p.Marked);
        return out;
    };
    CliResult r = run({u"products"_s, u"mark"_s, m_base, u"--ids"_s, id(m_ids[0]) + u","_s + id(m_ids[2])});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Отмечено товаров: 2\n"_s);
    // The parentheses around the list are needed: the preprocessor would otherwise take the commas
    // inside the braces as separators of macro arguments.
    EXPECT_EQ(marks(), (QList<bool>{true, false, true}));
    r = run({u"products"_s, u"mark"_s, m_base, u"--ids"_s, id(m_ids[1])});  // the others keep their marks
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(marks(), (QList<bool>{true, true, true}));
    r = run({u"--json"_s, u"products"_s, u"mark"_s, m_base, u"--none"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // All three products were marked before this run, so three are changed.
    EXPECT_EQ(r.out, u"{\"changed\":3,\"ok\":true}\n"_s);
    EXPECT_EQ(marks(), (QList<bool>{false, false, false}));
    r = run({u"products"_s, u"mark"_s, m_base, u"--all"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Отмечено товаров: 3\n"_s);
    EXPECT_EQ(marks(), (QList<bool>{true, true, true}));

    // Usage errors: no choice at all, two choices that exclude each other, the identity 0, and a
    // list with one entry that is no number. The last one shows that the valid 1 before the x
    // isn't marked on its own.
    for (const QStringList& wrong : {QStringList{}, QStringList{u"--all"_s, u"--none"_s},
                                     QStringList{u"--ids"_s, u"0"_s}, QStringList{u"--ids"_s, u"1,x"_s}}) {
        SCOPED_TRACE(wrong.join(u' ').toStdString());
        r = run(QStringList{u"products"_s, u"mark"_s, m_base} + wrong);
        EXPECT_EQ(r.exitCode, 2);
    }
    // The fixture makes a single base, so 99 names none: exit 1, since the arguments themselves
    // are well formed.
    r = run({u"products"_s, u"mark"_s, u"99"_s, u"--all"_s});
    EXPECT_EQ(r.exitCode, 1);
    // Everything was marked before the wrong calls, so a --none that got through would show here.
    EXPECT_EQ(marks(), (QList<bool>{true, true, true}));
}

// The group set refuses a field of the version that it does not offer as such, and a field the version lacks as
// absent.
TEST_F(ProductsCliTest, SetFieldRefusalsNameTheirReason)
{
    const struct {
        const char16_t* field;
        QString err;
    } cases[] = {
        {u"PROD_CODE", u"Параметр PROD_CODE нельзя установить групповой обработкой\n"_s},
        {u"PROD_MARKED", u"Параметр PROD_MARKED нельзя установить групповой обработкой\n"_s},
        {u"PROD_ID", u"Параметр PROD_ID не используется в версии базы товаров \"\"\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.field).toStdString());
        // Base and value are the same in each case, so the field name alone decides which refusal
        // comes back.
        const CliResult r = run({u"products"_s, u"set-field"_s, m_base, QString::fromUtf16(c.field), u"1"_s});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
    }
}
