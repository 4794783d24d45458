/*
 * Tests what report templates can reach in the program. AddUserFunctions registers functions and
 * variables in an Evaluator, and these answer from a ReportHost, which carries the context values,
 * the ini callbacks and the script query. The first two tests join an Evaluator and a ReportHost
 * by hand; the last two take the host from a TReportDataModule, which builds reports from template
 * files and runs the script query on a database connection.
 */
#include "reports/engine/reportformat.h"
#include "reports/reportdatamodule.h"
#include "reports/reportfunctions.h"

#include "db/dbtestutil.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Templates call these functions by name and with fixed parameters, so a changed signature breaks
// templates already in use. The table holds the exact signature and description, and a function
// added to the program's category needs a row here too.
TEST(ReportFunctions, RegistersTheProgramFunctionsAsTemplatesKnowThem)
{
    const struct {
        const char16_t* signature;
        const char16_t* description;
    } table[] = {
        {u"function MinutesBetween(const ANow, AThen: TDateTime): Int64",
         u"Возвращает разницу в минутах между двумя значениями TDateTime"},
        {u"function IntToWord(Value: integer): string", u"Целое число в словарное представление"},
        {u"function MoneyToWord(Value: currency): string", u"Полный формат (копейки числом)"},
        {u"function AllMoneyToWord(Value: currency): string", u"Полный формат (все словами)"},
        {u"function ClassicRound(Value: currency; Digits: integer): currency", u"Округление по правилам арифметики"},
        {u"function SQLExecute: boolean", u""},
        {u"function SQLClose: boolean", u""},
        {u"function SQLStartTransaction: boolean", u""},
        {u"function SQLCommitTransaction: boolean", u""},
        {u"function SQLRollBackTransaction: boolean", u""},
        {u"function SQLFieldByName(FieldName: string): Variant", u""},
        {u"function SQLParamByName(ParamName: string): Variant", u""},
        {u"function SQLSetParamValue(ParamName: string; Value: Variant): Variant", u""},
        {u"function SQLSetText(Text: string): boolean", u""},
        {u"function TryStrToInt64(Value: string): boolean", u""},
        {u"function GetSubjectTypeName(Code: integer): string", u""},
        {u"function GetTaxSystemName(Code: integer): string", u""},
        {u"function GetTaxName(Code: integer): string", u""},
        {u"function GetCheckTypeName(CheckType: integer): string", u""},
        {u"function GetMeasureUnitName(MeasureUnit: integer): string", u""},
        {u"function GetPaymentFormName(PaymentForm: integer): string", u""},
        {u"procedure DBDataSet1_Open", u""},
        {u"function DBDataSet1_OpenSQL(SQLText: string): boolean", u""},
        {u"procedure DBDataSet1_Close", u""},
        {u"procedure DBDataSet1_FetchAll", u""},
        {u"function DBDataSet1_Active: boolean", u""},
        {u"function DBDataSet1_RecordCount: integer", u""},
        {u"procedure DBDataSet1_SetParamByName(ParamName: string; ParamValue: Variant)", u""},
        {u"procedure DBDataSet1_SetSelectSQL(SQLText: string)", u""},
        {u"function IniFile_ReadInteger(Section: string; Param: string; Value: integer): integer",
         u"Чтение из ini-файла программы числового параметра"},
        {u"function IniFile_ReadString(Section: string; Param: string; Value: string): string",
         u"Чтение из ini-файла программы строкового параметра"},
        {u"function IniFile_ReadBool(Section: string; Param: string; Value: boolean): boolean",
         u"Чтение из ini-файла программы параметра типа Boolean"},
        {u"function IniFile_ReadFloat(Section: string; Param: string; Value: float): float",
         u"Чтение из ini-файла программы параметра типа Float"},
        {u"function IniFile_ReadDate(Section: string; Param: string; Value: TDateTime): TDateTime",
         u"Чтение из ini-файла программы параметра типа TDateTime"},
        {u"function IniFile_WriteInteger(Section: string; Param: string; Value: integer): integer",
         u"Запись в ini-файл программы числового параметра"},
        {u"function IniFile_WriteString(Section: string; Param: string; Value: string): string",
         u"Запись в ini-файл программы строкового параметра"},
        {u"function IniFile_WriteBool(Section: string; Param: string; Value: boolean): boolean",
         u"Запись в ini-файл программы параметра типа Boolean"},
        {u"function IniFile_WriteFloat(Section: string; Param: string; Value: float): float",
         u"Запись в ini-файл программы параметра типа Float"},
        {u"function IniFile_WriteDate(Section: string; Param: string; Value: TDateTime): TDateTime",
         u"Запись в ini-файл программы параметра типа TDateTime"},
        {u"function IniFile_ValueExists(Section: string; Param: string): boolean",
         u"Проверка на существование в ini-файле программы указанного параметра"},
        {u"function ProductIsSelected(ProductID: integer): boolean", u""},
    };
    reports::Evaluator ev;
    ReportHost host;
    AddUserFunctions(ev, host);
    // The evaluator's list may hold functions of other categories, so only those of the program's
    // category are counted. The count catches an added function without a row, which the loop over
    // the table can't notice.
    int own = 0;
    for (const reports::ReportFunction& f : ev.functions())
        own += f.category == ReportFunctionCategory;
    EXPECT_EQ(own, int(std::size(table)));
    for (const auto& row : table) {
        const QString signature = QString::fromUtf16(row.signature);
        SCOPED_TRACE(signature.toStdString());
        // Cuts the bare name out of the signature: the second word, then the part before a
        // bracket, then the part before a colon. "function SQLExecute: boolean" gives
        // "SQLExecute:" and then "SQLExecute", while "procedure DBDataSet1_Open" needs no further
        // cut.
        const QString name = signature.section(u' ', 1, 1).section(u'(', 0, 0).section(u':', 0, 0);
        const reports::ReportFunction* f = ev.function(name.toLower());  // found without regard to case
        // Stops the test here on an unknown name, as the next lines read through the pointer.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->signature, signature);
        EXPECT_EQ(f->category, u"Vestrola"_s);
        EXPECT_EQ(f->description, QString::fromUtf16(row.description));
    }
}

// Evaluates expressions as a template would write them and compares the displayed text, then
// checks what the write functions store. A map stands in for the settings file.
TEST(ReportFunctions, VariablesAndCalls)
{
    // Keys are "section/parameter". The callbacks below hold this map by reference, so it must
    // live as long as host is used.
    QHash<QString, QString> ini{{u"Main/Count"_s, u"12"_s},
                                {u"Main/Name"_s, u"Склад"_s},
                                {u"Main/Flag"_s, u"1"_s},
                                {u"Main/Rate"_s, u"2.5"_s},
                                {u"Main/Day"_s, u"2026-11-30"_s}};
    ReportHost host;
    host.context.baseId = 7;
    host.context.baseName = u"Основная"_s;
    host.context.kktName = u"Касса 1"_s;
    // Midnight, so the value is shown as a date alone, and adding 0.5 to it gives the 720 minutes
    // expected below.
    host.context.salesBeginDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    host.context.selectedProducts = {3, 5};
    // A missing parameter gives nullopt, not an empty text. That lets the read functions fall back
    // to the default in the call: 'Nope' with default 3 reads as 3.
    host.ini.read = [&](const QString& s, const QString& k) -> std::optional<QString> {
        auto it = ini.constFind(s + u'/' + k);  // the settings file matches names without regard to case
        // Second try with the first letter of the section in upper case: "main/Name" isn't in the
        // map, "Main/Name" is. The parameter name must still match exactly.
        if (it == ini.constEnd())
            it = ini.constFind(s.left(1).toUpper() + s.mid(1) + u'/' + k);
        return it == ini.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    host.ini.write = [&](const QString& s, const QString& k, const QString& v) {
        ini.insert(s + u'/' + k, v);
        return true;
    };
    // The ids of both KKT variables aren't set above, so their rows show the context's initial
    // values, -1 and 0. The host gets no query in this test either, and the SQL and data set
    // functions must then answer False or 0 without failing the evaluation.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"<PRODBASE.ID>", "7"},
        {"<prodbase.name>", "Основная"},
        {"<KKT.ID>", "-1"},
        {"<KKT.Name>", "Касса 1"},
        {"<Sales.KKT.ID>", "0"},
        {"<Sales.BeginDate>", "01.12.2026"},
        {"<SQLLASTERRORMESSAGE>", ""},
        {"<SQLTRANSACTIONACTIVE>", "False"},
        {"IntToWord(21)", "двадцать один "},
        {"inttoword(0)", "ноль"},
        {"MoneyToWord(1234.56)", "одна тысяча двести тридцать четыре рубля 56 копеек"},
        {"AllMoneyToWord(2.02)", "два рубля две копейки "},
        {"ClassicRound(2.345, 2)", "2,35"},
        {"MinutesBetween(<Sales.BeginDate>, <Sales.BeginDate> + 0.5)", "720"},
        {"TryStrToInt64('9223372036854775807')", "True"},
        {"TryStrToInt64('12a')", "False"},
        {"GetTaxName(99)", "Без НДС"},
        {"ProductIsSelected(5)", "True"},
        {"ProductIsSelected(4)", "False"},
        {"IniFile_ReadInteger('Main', 'Count', 1)", "12"},
        {"IniFile_ReadInteger('Main', 'Nope', 3)", "3"},
        {"IniFile_ReadString('main', 'Name', '')", "Склад"},
        {"IniFile_ReadBool('Main', 'Flag', False)", "True"},
        {"IniFile_ReadFloat('Main', 'Rate', 0)", "2,5"},
        {"IniFile_ReadFloat('Main', 'Nope', 1.23456)", "1,2346"},
        {"IniFile_ReadDate('Main', 'Day', Date)", "30.11.2026"},
        {"IniFile_ValueExists('Main', 'Name')", "True"},
        {"IniFile_ValueExists('Main', 'Other')", "False"},
        {"SQLExecute", "False"},
        {"DBDataSet1_Active", "False"},
        {"DBDataSet1_RecordCount", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Each expression gets a new evaluator, so no state or error of one row reaches the next.
        // The host is shared, which works because these rows write nothing to the ini map.
        reports::Evaluator ev;
        AddUserFunctions(ev, host);
        QVariant v;
        ASSERT_TRUE(ev.evaluateText(QString::fromUtf8(c.expression), v)) << ev.error().toStdString();
        // The comparison is on display text, which has a decimal comma: the stored "2.5" is shown
        // as "2,5", and the default 1.23456 is rounded to four decimals as "1,2346".
        EXPECT_EQ(reports::valueText(v), QString::fromUtf8(c.text));
    }
    // The writes come after the table because they replace Main/Rate and Main/Day, which rows
    // above read.
    reports::Evaluator ev;
    AddUserFunctions(ev, host);
    QVariant v;
    ASSERT_TRUE(ev.evaluateText(u"IniFile_WriteFloat('Main', 'Rate', 1.234567)"_s, v));
    // The stored form has a decimal point, unlike the displayed one, and is rounded to four
    // decimals: 1.234567 becomes 1.2346.
    EXPECT_EQ(ini.value(u"Main/Rate"_s), u"1.2346"_s);
    ASSERT_TRUE(ev.evaluateText(u"IniFile_WriteBool('Main', 'On', True)"_s, v));
    // A Boolean is stored as a digit, the same form that IniFile_ReadBool reads from Main/Flag
    // above.
    EXPECT_EQ(ini.value(u"Main/On"_s), u"1"_s);
    ASSERT_TRUE(ev.evaluateText(u"IniFile_WriteDate('Main', 'Day', <Sales.BeginDate>)"_s, v));
    // Dates are stored year first, though templates show them as 01.12.2026.
    EXPECT_EQ(ini.value(u"Main/Day"_s), u"2026-12-01"_s);
}

// Covers the path from a directory of templates to a prepared report, and the message for each way
// it can fail: no templates, a file that doesn't load and a file that doesn't exist.
TEST(ReportDataModule, BuildErrorsAndTemplateLists)
{
    const QString dir = QDir(vestrola::test::testRootDir()).filePath(u"forms"_s);
    QDir().mkpath(dir);
    // The ASSERT inside leaves only this lambda, not the test. It also requires the lambda to
    // return nothing.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The smallest useful template: one page, one title band and one memo, whose bracketed text is
    // an expression to be replaced by its value.
    write(u"b.fr3"_s,
          "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
          "<TfrxMemoView Name=\"M\" Width=\"100\" Height=\"20\" Text=\"[PRODBASE.NAME]\"/>"
          "</TfrxReportTitle></TfrxReportPage></TfrxReport>");
    write(u"A.fr3"_s, "not a template");
    write(u"c.txt"_s, "");
    // The list goes by the file extension and doesn't look inside: A.fr3 is listed although it
    // can't be loaded, and c.txt is left out.
    EXPECT_EQ(ListReportTemplates(dir), (QStringList{u"A.fr3"_s, u"b.fr3"_s}));
    // A missing directory counts as one without templates, not as an error.
    EXPECT_EQ(ListReportTemplates(dir + u"/none"_s), QStringList());
    EXPECT_EQ(NoReportTemplatesMessage(u"/opt/v/ReportsSales"_s),
              u"В каталоге\r\n\r\n/opt/v/ReportsSales\r\n\r\nне найдено печатных форм формата fr3"_s);
    // An index inside the list of two stays; one past the end or below zero becomes 0, the first
    // entry.
    EXPECT_EQ(ReportListIndex(1, 2), 1);
    EXPECT_EQ(ReportListIndex(5, 2), 0);
    EXPECT_EQ(ReportListIndex(-1, 2), 0);
    EXPECT_EQ(ReportCaption(u"/x/Ценник 58x40.fr3"_s), u"Ценник 58x40"_s);

    // No database connection is needed as long as the template uses only context values.
    TReportDataModule dm(nullptr);
    dm.Host().context.baseName = u"Склад"_s;
    reports::PreparedReport out;
    QString error;
    const QString good = QDir(dir).filePath(u"b.fr3"_s);
    ASSERT_TRUE(dm.BuildReport(good, out, error)) << error.toStdString();
    // Ends the test before pages[0] is read if no page came out.
    ASSERT_EQ(out.pages.size(), 1);
    // The memo's [PRODBASE.NAME] was evaluated from the base name set in the host before the
    // build.
    EXPECT_EQ(out.pages[0].items[0].object.text, u"Склад"_s);
    const QString bad = QDir(dir).filePath(u"A.fr3"_s);
    // Same module and same output variables as the successful build, so the failure must show in
    // the result and in a new error text that names the file.
    EXPECT_FALSE(dm.BuildReport(bad, out, error));
    EXPECT_EQ(error, u"Не удается загрузить файл отчета \"%1\""_s.arg(bad));
    const QString gone = QDir(dir).filePath(u"gone.fr3"_s);
    EXPECT_FALSE(dm.BuildReport(gone, out, error));
    EXPECT_EQ(error, u"Не найден файл отчета \"%1\""_s.arg(gone));
}

// Runs the query that report scripts use against a test database, through the same host pointer
// the script functions get.
TEST(ReportDataModule, ScriptQueryReadsTheDatabase)
{
    auto db = vestrola::test::newConnectedDb(u"reportquery"_s);
    // The module works on the connection that db holds, so db is declared first and outlives it.
    TReportDataModule dm(&db->connection());
    ReportScriptQuery& q = *dm.Host().query;
    // The initial text is a valid query that selects no product with a real number, so opening it
    // untouched succeeds with zero rows.
    EXPECT_EQ(q.text(), u"SELECT * FROM PRODUCTS WHERE PROD_ID=-1"_s);
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();
    EXPECT_EQ(q.rowCount(), 0);
    q.setText(u"SELECT PBL_NAME FROM PROD_BASE_LIST WHERE PBL_ID > :ID ORDER BY PBL_ID"_s);
    // Parameters belong to the current text, so they are set after setText. The name matches
    // without regard to case, "id" for :ID, and a name the text doesn't contain gives false.
    EXPECT_TRUE(q.setParam(u"id"_s, 0));
    EXPECT_FALSE(q.setParam(u"OTHER"_s, 0));
    ASSERT_TRUE(q.open()) << q.lastError().toStdString();
    EXPECT_TRUE(q.active());
    q.close();
    EXPECT_FALSE(q.active());
    q.setText(u"SELECT * FROM NO_TABLE"_s);
    // A bad query makes open() return false and leaves the database's message, with the table
    // name, in lastError().
    EXPECT_FALSE(q.open());
    EXPECT_TRUE(q.lastError().contains(u"NO_TABLE"_s));
}
