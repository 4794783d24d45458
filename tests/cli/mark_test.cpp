/*
 * Runs the mark command as a separate program and checks the JSON line it prints for each text
 * given as an argument. The tests share no state and need no files: a table of inputs goes through
 * runCliProcess(), and the exit code and both output streams are compared with what is expected.
 * One test fixes the exact bytes of the line, one the handling of awkward texts, one the refusals.
 */
#include "clirun.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vestrola::test::runCliProcess;

TEST(CliMark, PrintsOneJsonLinePerTextWithTheFieldsInOrder)
{
    // In the second text "01" is followed by the 14 digits of the GTIN, "21" by the serial "ABC"
    // up to the separator, and "93" by "XYZ1". The tobacco text has no such prefixes and is cut by
    // length: 14 + 7 + 4 + 4 = 29 characters.
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {u"4600000000015"_s,
         uR"({"MarkCode":"4600000000015","MarkType":2,"MarkSubType":0,"GTIN":"4600000000015","SerialNumber":"",)"
         uR"("PricePerUnit":"","ControlCode":"","AI01":"","AI17":"","AI21":"","AI91":"","AI92":"","AI93":"",)"
         uR"("AI240":"","AI7003":"","AI8005":"","MRC":0,"IdentCode":"4600000000015","AISeparatorIsPresent":true})"_s},
        // "~" is the group separator; it is printed escaped.
        {u"010460000000001521ABC~93XYZ1"_s,
         uR"({"MarkCode":"010460000000001521ABC\u001d93XYZ1","MarkType":4,"MarkSubType":0,)"
         uR"("GTIN":"04600000000015","SerialNumber":"ABC","PricePerUnit":"","ControlCode":"XYZ1",)"
         uR"("AI01":"04600000000015","AI17":"","AI21":"ABC","AI91":"","AI92":"","AI93":"XYZ1","AI240":"",)"
         uR"("AI7003":"","AI8005":"","MRC":0,"IdentCode":"010460000000001521ABC","AISeparatorIsPresent":true})"_s},
        // Tobacco pack with the price "AAAD" = 3 kopecks.
        {u"04600000000015ABC1234AAAD-mq8"_s,
         uR"({"MarkCode":"04600000000015ABC1234AAAD-mq8","MarkType":4,"MarkSubType":1,"GTIN":"04600000000015",)"
         uR"("SerialNumber":"ABC1234","PricePerUnit":"AAAD","ControlCode":"-mq8","AI01":"","AI17":"","AI21":"",)"
         uR"("AI91":"","AI92":"","AI93":"","AI240":"","AI7003":"","AI8005":"","MRC":0.03,)"
         uR"("IdentCode":"04600000000015ABC1234","AISeparatorIsPresent":true})"_s},
        // GS1 price 8005 = "012345" kopecks.
        {u"0104600000000015"_s + u"8005012345"_s + u"21SN"_s,
         uR"({"MarkCode":"0104600000000015800501234521SN","MarkType":4,"MarkSubType":0,"GTIN":"04600000000015",)"
         uR"("SerialNumber":"SN","PricePerUnit":"012345","ControlCode":"","AI01":"04600000000015","AI17":"",)"
         uR"("AI21":"SN","AI91":"","AI92":"","AI93":"","AI240":"","AI7003":"","AI8005":"012345","MRC":123.45,)"
         uR"("IdentCode":"010460000000001521SN","AISeparatorIsPresent":false})"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto run = runCliProcess({u"mark"_s, c.text});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // Compared as text and not as parsed JSON, so the order of the fields and the form of the
        // numbers count as well. The single element also rules out any further line.
        EXPECT_EQ(run.outLines(), QStringList{c.line});
    }
}

TEST(CliMark, TextsAreTakenAsTheyAre)
{
    const QString texts[] = {u"ЙЦУ"_s, u"-AB-123456-ABCDEFGHIJ"_s, u"a\"b\\c"_s + QChar(1) + QChar(29), u"--"_s,
                             u"mark"_s};
    // Only the first text changes: Й, Ц and У share their keys with Q, W and E, so a code typed in
    // the Russian layout is put right.
    const QString repaired[] = {u"QWE"_s, u"-AB-123456-ABCDEFGHIJ"_s, u"a\"b\\c"_s + QChar(1) + QChar(29), u"--"_s,
                                u"mark"_s};
    // The first "--" ends the options. After it "-AB-...", a second "--" and the word "mark" are
    // plain texts, each with its own line of output.
    QStringList arguments{u"mark"_s, u"--"_s};
    for (const QString& t : texts)
        arguments += t;
    const auto run = runCliProcess(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), qsizetype(std::size(texts)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i].toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(doc.object().value(u"MarkCode"_s).toString(), repaired[i]);
        EXPECT_EQ(doc.object().size(), 19);
    }
    // The 21-character short code keeps its leading "-".
    EXPECT_TRUE(lines[1].contains(uR"("MarkType":5,)"_s));
    // Looks at the raw line, because parsing would turn the escapes back into characters.
    EXPECT_TRUE(lines[2].contains(uR"("MarkCode":"a\"b\\c\u0001\u001d")"_s));
}

// Without a preceding "--" a text such as "-x" is taken for an option. Standard output has to stay
// empty on an error, so that a reader of the JSON lines gets none.
TEST(CliMark, UsageErrors)
{
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"no text", {u"mark"_s}, 2},
        {"nothing after --", {u"mark"_s, u"--"_s}, 2},
        {"text looks like an option", {u"mark"_s, u"-x"_s}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runCliProcess(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.isEmpty());
    }
    // Help that was asked for is no error: code 0, and the text goes to standard output.
    const auto help = runCliProcess({u"mark"_s, u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"mark"_s));
}
