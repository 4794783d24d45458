/*
 * Tests the script language of the reports and the formatting of values, without any template or
 * page. Expressions go through evaluateText on an Evaluator whose callbacks supply fields and
 * variables; scripts are first parsed by parseScript, then attached with setScript and run by
 * runMain or runRoutine. Failures are reported as a false result plus an error text, and the tests
 * look for the telling part of it. Most checks are tables of input and expected text, with a new
 * evaluator for each case so that no variable or error carries over.
 */
#include "reports/engine/reportscript.h"
#include "reports/engine/reportformat.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace reports;

namespace {

// An evaluator with one data set row and a few variables.
void prepare(Evaluator& ev)
{
    // Returning false means "no such field", which the evaluator turns into its unknown field
    // message. The data set name is compared without regard to case, the field name exactly.
    ev.fieldValue = [](const QString& ds, const QString& field, QVariant& v) {
        if (ds.compare(u"Goods", Qt::CaseInsensitive) != 0)
            return false;
        if (field == u"PRICE")
            v = 1234.5;
        else if (field == u"NAME")
            v = QStringLiteral("  Молоко 3,2% ");
        else if (field == u"QTY")
            v = qint64(3);
        else if (field == u"SOLD")
            v = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7));
        else
            return false;
        return true;
    };
    // Supplies a name that contains a dot and is not a field; the cases read it both with and
    // without angle brackets.
    ev.variableValue = [](const QString& name, QVariant& v) {
        if (name.compare(u"PRODBASE.NAME", Qt::CaseInsensitive) == 0) {
            v = QStringLiteral("Основная");
            return true;
        }
        return false;
    };
    // The value of a template variable is itself an expression, evaluated when the name is used:
    // 1234.5 * 2 gives the 2469 expected for Markup.
    ev.setTemplateVariable(QStringLiteral("Markup"), QStringLiteral("<Goods.\"PRICE\"> * 2"));
}

}  // namespace

// Results are compared as printed text, so the cases also fix the decimal comma and the words for
// logical values.
TEST(ReportScript, EvaluatesExpressions)
{
    const struct {
        const char* expression;
        // Some results are less obvious. Round takes halves to the even neighbour: 2.5 gives 2,
        // 3.5 gives 4. Copy and Pos count from 1, so Copy('Вестрола', 2, 3) is "ест". In a date
        // format mm is the month, but after hh it means minutes. A negative number that rounds to
        // zero loses its sign, so -0.004 prints as 0,00.
        const char* text;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"7 mod 2", "1"},
        {"7 / 2", "3,5"},
        {"'a' + 'b' + IntToStr(5)", "ab5"},
        {"'it''s'", "it's"},
        {"'a'#13#10'b'", "a\r\nb"},
        {"<Goods.\"PRICE\">", "1234,5"},
        {"Goods.\"QTY\" * 2", "6"},
        {"<Goods.\"QTY\"> > 2", "True"},
        {"not (1 = 1) or (2 <> 3)", "True"},
        {"(1 < 2) and ('b' > 'a')", "True"},
        {"IIF(<Goods.\"QTY\"> > 5, 'много', 'мало')", "мало"},
        {"FormatFloat(',0.00', <Goods.\"PRICE\">)", "1 234,50"},
        {"FormatFloat('0.##', 2.5)", "2,5"},
        {"FormatFloat('0.00', -0.004)", "0,00"},
        {"FormatFloat('#,##0.00 руб', 1234567.891)", "1 234 567,89 руб"},
        {"FormatFloat('0.00;(0.00)', -5)", "(5,00)"},
        {"FormatFloat('000', 7)", "007"},
        {"FormatDateTime('dd.mm.yyyy hh:nn:ss', <Goods.\"SOLD\">)", "16.12.2026 09:05:07"},
        {"FormatDateTime('d mmmm yyyy', <Goods.\"SOLD\">)", "16 Декабрь 2026"},
        {"FormatDateTime('hh:mm', <Goods.\"SOLD\">)", "09:05"},
        {"Copy('Вестрола', 2, 3)", "ест"},
        {"Trim(<Goods.\"NAME\">)", "Молоко 3,2%"},
        {"UpperCase(Trim(<Goods.\"NAME\">))", "МОЛОКО 3,2%"},
        {"Round(2.5)", "2"},
        {"Round(3.5)", "4"},
        {"Length('абв')", "3"},
        {"Pos('ко', 'Молоко')", "5"},
        {"<PRODBASE.NAME>", "Основная"},
        {"PRODBASE.NAME", "Основная"},
        {"<Markup>", "2469"},
        {"Markup + 1", "2470"},
        {"-<Goods.\"QTY\">", "-3"},
        {"$FF", "255"},
        {"1.5e2", "150"},
        // numbers beyond the whole-number range: clamped or carried on as fractions, never undefined
        {"Copy('abc', 25555555555555555555555555, 1)", ""},
        {"Copy('abc', -1e300, 2)", "ab"},
        {"IntToStr(1e300)", "9223372036854775807"},
        {"Trunc(-1e300)", "-9223372036854775808"},
        {"Length(Chr(1e20))", "1"},
        {"9223372036854775807 + 1", "9223372036854775808"},
        {"(-9223372036854775807 - 1) div -1", "9223372036854775808"},
        {"(-9223372036854775807 - 1) mod -1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Evaluator ev;
        prepare(ev);
        QVariant v;
        // Stops the test when evaluation fails, since v would hold no result to compare.
        ASSERT_TRUE(ev.evaluateText(QString::fromUtf8(c.expression), v)) << ev.error().toStdString();
        EXPECT_EQ(valueText(v), QString::fromUtf8(c.text));
    }
}

// The first cases are syntax errors, the later ones fail while names are looked up or values
// computed. Both kinds come back the same way, as false with a message quoting the offending text.
TEST(ReportScript, NamesWhatIsWrong)
{
    const struct {
        const char* expression;
        const char* message;
    } cases[] = {
        {"1 +", "неожиданное «конец текста»"},
        {"(1", "ожидается «)»"},
        {"1 2", "лишний текст «2»"},
        {"<Goods.\"NAME\"", "нет закрывающей «>»"},
        {"<Goods.\"NOPE\">", "неизвестное поле Goods.\"NOPE\""},
        {"Nothing(1)", "неизвестная функция Nothing"},
        {"Unknown", "неизвестное имя Unknown"},
        {"1 / 0", "деление на ноль"},
        {"StrToInt('x')", "«x» не целое число"},
        {"'a' * 2", "«a» не число"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Evaluator ev;
        prepare(ev);
        QVariant v;
        EXPECT_FALSE(ev.evaluateText(QString::fromUtf8(c.expression), v));
        EXPECT_TRUE(ev.error().contains(QString::fromUtf8(c.message))) << ev.error().toStdString();
    }
}

// One routine passes through each kind of loop, a function call, property assignment and exit. The
// main block has to run first: it sets Started, which is then read back from outside as an
// ordinary name.
TEST(ReportScript, RunsProceduresAndLoops)
{
    // The sum can be followed by hand: the first loop gives 10, while raises it to 15, repeat
    // lowers it to 12, and the downto loop adds 3 * 100 for 312. Twice makes it 624.
    const QString text = QStringLiteral(
        "var Total: Integer;\n"
        "function Twice(A: Integer): Integer;\n"
        "begin\n"
        "  Result := A * 2;\n"
        "end;\n"
        "procedure Fill(Sender: TfrxComponent);\n"
        "var i, s: Integer;\n"
        "begin\n"
        "  s := 0;\n"
        "  for i := 1 to 4 do s := s + i;   // 10\n"
        "  while s < 15 do s := s + 1;\n"
        "  repeat s := s - 1 until s <= 12;\n"
        "  for i := 3 downto 1 do s := s + 100;\n"
        "  Total := Twice(s);\n"
        "  Memo1.Text := 'Итого ' + IntToStr(Total);\n"
        "  Memo1.Visible := Total > 0;\n"
        "  if Total > 0 then exit;\n"
        "  Memo1.Visible := False;\n"
        "end;\n"
        "begin\n"
        "  Set('Started', True);\n"
        "end.\n"
        "text after the end is ignored");
    // Declared before the evaluator, which is given its address, so the script outlives it.
    Script script;
    QString error;
    ASSERT_TRUE(parseScript(text, script, error)) << error.toStdString();
    Evaluator ev;
    QHash<QString, QVariant> props;
    // Stands in for the report objects and records each assignment under "object.property".
    // Returning true tells the evaluator that the property was accepted.
    ev.setProperty = [&](const QString& object, const QString& prop, const QVariant& v) {
        props.insert(object + u'.' + prop, v);
        return true;
    };
    ev.setScript(&script);
    ASSERT_TRUE(ev.runMain()) << ev.error().toStdString();
    QVariant started;
    ASSERT_TRUE(ev.evaluateText(QStringLiteral("Started"), started));
    EXPECT_TRUE(started.toBool());
    // The argument is the name of the object that acts as Sender.
    ASSERT_TRUE(ev.runRoutine(QStringLiteral("Fill"), {QStringLiteral("Memo1")})) << ev.error().toStdString();
    EXPECT_EQ(props.value(QStringLiteral("Memo1.Text")).toString(), QStringLiteral("Итого 624"));
    // A later assignment replaces an earlier one in the hash, so this would be false if exit did
    // not leave the procedure before its last statement.
    EXPECT_EQ(props.value(QStringLiteral("Memo1.Visible")).toBool(), true);
}

// Loops at the edges of the whole numbers end: up to the largest value included, never past it (numbers beyond
// the range are clamped to it); one that would take longer than any form needs stops with a message.
TEST(ReportScript, LoopsAtTheEdgesOfTheNumbers)
{
    const struct {
        const char* loop;
        // Kept as text to match the printed counter. With both bounds at the largest value the
        // body runs once; a counter increased before the end check would overflow there and never
        // finish.
        const char* count;  // nullptr: stopped
    } cases[] = {
        {"for i := 9223372036854775807 to 9223372036854775807 do n := n + 1;", "1"},
        {"for i := 9223372036854775807 to 1e300 do n := n + 1;", "1"},
        {"for i := -9223372036854775807 - 1 downto -1e300 do n := n + 1;", "1"},
        {"for i := 1 to 1000 do n := n + 1;", "1000"},
        {"for i := 5 to 4 do n := n + 1;", "0"},
        {"for i := 1 to 9223372036854775807 do n := n + 1;", nullptr},
        {"while true do n := n + 1;", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        Script script;
        QString error;
        // The counter n is a global of the script, so it can still be read by evaluateText after
        // the main block has ended.
        const QString text =
            QStringLiteral("var n, i: Integer;\nbegin\n  n := 0;\n  %1\nend.").arg(QString::fromUtf8(c.loop));
        ASSERT_TRUE(parseScript(text, script, error)) << error.toStdString();
        Evaluator ev;
        ev.setScript(&script);
        const bool ran = ev.runMain();
        // A stopped loop makes the whole run fail with a message about the loop, so there is no
        // count to compare.
        if (!c.count) {
            EXPECT_FALSE(ran);
            EXPECT_TRUE(ev.error().contains(QStringLiteral("цикл"))) << ev.error().toStdString();
            continue;
        }
        ASSERT_TRUE(ran) << ev.error().toStdString();
        QVariant n;
        ASSERT_TRUE(ev.evaluateText(QStringLiteral("n"), n));
        EXPECT_EQ(n.toString(), QString::fromUtf8(c.count));
    }
}

// Unsupported constructs are rejected while parsing, before anything is executed, so a script
// never stops halfway because of one.
TEST(ReportScript, RefusesUnsupportedScriptsNamingTheLine)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"uses Classes;\nbegin end.", "строка 1: неподдерживаемая конструкция «uses»"},
        {"begin\n  x := 1;\n  case x of 1: y := 2; end;\nend.", "строка 3: неподдерживаемая конструкция «case»"},
        {"begin\n  try x := 1; except end;\nend.", "строка 2:"},
        {"procedure A;\nbegin\n  x := 1\n  y := 2;\nend;", "строка 4: ожидается «;»"},
        {"begin\n  x := 1;\nend", "ожидается «.»"},
        {"type T = class end;", "строка 1: неподдерживаемая конструкция «type»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Script s;
        QString error;
        EXPECT_FALSE(parseScript(QString::fromUtf8(c.script), s, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

// The parts alternate, beginning and ending with plain text: even positions hold text, odd ones
// expressions without their brackets. Empty strings keep that order when an expression touches the
// edge.
TEST(ReportScript, SplitsMemoTexts)
{
    EXPECT_EQ(splitMemoText(QStringLiteral("Цена: [<A.\"P\">] руб.")),
              (QStringList{QStringLiteral("Цена: "), QStringLiteral("<A.\"P\">"), QStringLiteral(" руб.")}));
    // Brackets inside a quoted string do not close the expression.
    EXPECT_EQ(splitMemoText(QStringLiteral("[IIF(1=1,'[x]','y')]")),
              (QStringList{QString(), QStringLiteral("IIF(1=1,'[x]','y')"), QString()}));
    // An opening bracket without its partner is ordinary text, so the memo stays in one piece.
    EXPECT_EQ(splitMemoText(QStringLiteral("no [closing")), (QStringList{QStringLiteral("no [closing")}));
}

// Numeric formats come in two styles, printf-like such as %2.2n and masks such as 0.###. The n
// form groups thousands, the f form does not.
TEST(ReportFormat, DisplayFormats)
{
    const struct {
        FormatKind kind;
        const char* format;
        // The type of the value need not match the format: the text "12,5" is read as a number and
        // printed as 12,50. A Boolean format lists the false word first, so true picks "Да". With
        // 0.### unneeded digits vanish together with the comma, and 2.0 prints as 2.
        QVariant value;
        const char* text;
    } cases[] = {
        {FormatKind::Numeric, "%2.2n", 1234.567, "1 234,57"},
        {FormatKind::Numeric, "%2.2f", 1234.5, "1234,50"},
        {FormatKind::Numeric, "%g", 0.5, "0,5"},
        {FormatKind::Numeric, "%d", 12.0, "12"},
        {FormatKind::Numeric, ",0.00", -1234567.5, "-1 234 567,50"},
        {FormatKind::Numeric, "0.###", 2.0, "2"},
        {FormatKind::Numeric, "0.###", 2.125, "2,125"},
        {FormatKind::DateTime, "dd.mm.yyyy", QDateTime(QDate(2026, 1, 2), QTime(3, 4)), "02.01.2026"},
        {FormatKind::DateTime, "hh:nn", QDateTime(QDate(2026, 1, 2), QTime(3, 4)), "03:04"},
        {FormatKind::Boolean, "Нет,Да", true, "Да"},
        {FormatKind::Text, "", 1234.5, "1234,5"},
        {FormatKind::Numeric, "%2.2n", QStringLiteral("12,5"), "12,50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        DisplayFormat f;
        f.kind = c.kind;
        f.format = QString::fromUtf8(c.format);
        EXPECT_EQ(applyDisplayFormat(f, c.value), QString::fromUtf8(c.text));
    }
}
