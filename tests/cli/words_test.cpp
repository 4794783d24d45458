/*
 * Starts the command-line program as a separate process and checks the exit code and the exact
 * bytes of both output streams for the number-to-words commands, their help and the version. A
 * test passes a command line to one of the two runCli overloads; the text form splits it and hands
 * it to the list form, which converts the captured text to UTF-8. The tests first assert that the
 * process finished, since the other fields mean little without that. The last test starts no
 * process and calls versionText directly.
 */
#include "clirun.h"
#include "testsupport.h"
#include "util/version.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// runCli fills this by position, so the order of the fields must stay as it is there.
struct CliResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built vestrola-cli; stdout and stderr as bytes so that trailing blanks and line ends are compared exactly.
CliResult runCli(const QStringList& arguments)
{
    const vestrola::test::CliRun run = vestrola::test::runCliProcess(arguments);
    return {run.finished, run.exitCode, run.out.toUtf8(), run.err.toUtf8()};
}

// Cuts the line at blanks and knows no quoting, so an argument that itself holds a blank needs the
// list overload. "words int 21" becomes three arguments.
CliResult runCli(const char* commandLine)
{
    return runCli(QString::fromUtf8(commandLine).split(u' ', Qt::SkipEmptyParts));
}

TEST(CliWords, PrintsTheWordsExactlyWithANewline)
{
    // The blank before the line end belongs to the expected output: it follows a text that ends in
    // a converted number or its unit, but not the plain "ноль" or a kopeck count in digits. 0,125
    // must give 12 kopecks, so rounding half up to 13 would fail. 9223372036854775807 is the
    // largest qint64; the next number is among the refused values below.
    const struct {
        const char* commandLine;
        const char* out;
    } cases[] = {
        {"words int 21", "двадцать один \n"},
        {"words int 0", "ноль\n"},
        {"words int 11", "одиннадцать \n"},
        {"words int 2000005", "два миллиона пять \n"},
        {"words int +7", "семь \n"},
        {"words int 9223372036854775807",
         "девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два триллиона тридцать шесть "
         "миллиардов восемьсот пятьдесят четыре миллиона семьсот семьдесят пять тысяч восемьсот семь \n"},
        {"words int -- -21000", "минус двадцать одна тысяча \n"},
        {"words money 1234.56", "одна тысяча двести тридцать четыре рубля 56 копеек\n"},
        {"words money 1234,56", "одна тысяча двести тридцать четыре рубля 56 копеек\n"},
        {"words money 0.05", "ноль рублей 05 копеек\n"},
        {"words money 0,125", "ноль рублей 12 копеек\n"},
        {"words money 1000000", "один миллион рублей 00 копеек\n"},
        {"words money -- -1.5", "минус один рубль 50 копеек\n"},
        {"words all-money 1234.56", "одна тысяча двести тридцать четыре рубля пятьдесят шесть копеек \n"},
        {"words all-money 2,02", "два рубля две копейки \n"},
        {"words all-money 0", "ноль рублей ноль копеек \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const CliResult r = runCli(c.commandLine);
        // ASSERT leaves the whole test, so the remaining cases are not tried after a hang; a
        // failed EXPECT lets the loop go on.
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, QByteArray(c.out));
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }
}

TEST(CliWords, BadValuesAreUsageErrors)
{
    // The cases cover malformed numbers, values out of range, a missing or surplus value and a
    // minus sign without "--". A comma is fine for money but not for int.
    const char* cases[] = {
        "words int 1.5",
        "words int 1,5",
        "words int abc",
        "words int 9223372036854775808",  // beyond qint64
        "words int",
        "words int 1 2",
        "words int -5",  // a negative value must follow "--"
        "words money abc",
        "words money 1.2.3",
        "words money 1e3",
        "words money 1000000000000000",  // beyond the money type
        "words money -1,5",
        "words all-money",
        "words all-money 12руб",
        "words",
    };
    for (const char* commandLine : cases) {
        SCOPED_TRACE(commandLine);
        const CliResult r = runCli(commandLine);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        // The complaint must go to stderr, with stdout left empty for scripts that read the
        // result.
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST(CliWords, NegativeValueWithoutSeparatorSaysHowToWriteIt)
{
    const CliResult r = runCli("words money -1,5");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2);
    // The hint is a fixed example: it names "words int" and -5 although the call was for money
    // with -1,5.
    EXPECT_TRUE(r.err.contains("words int -- -5")) << r.err.constData();
}

TEST(CliWords, HelpOfEachCommand)
{
    for (const char* command : {"words int", "words money", "words all-money"}) {
        SCOPED_TRACE(command);
        const CliResult r = runCli(QString::fromUtf8(command).split(u' ') << QStringLiteral("--help"));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        // Help that was asked for is a success and goes to stdout, unlike the usage errors.
        EXPECT_TRUE(r.out.contains(QByteArray("vestrola-cli ") + command)) << r.out.constData();
        EXPECT_TRUE(r.out.contains("VALUE"));
    }
}

TEST(CliVersion, PrintsTheProgramVersion)
{
    const CliResult r = runCli("--version");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, (GetProgramVersion() + u'\n').toUtf8());
    // The optional third number may not start with 0, so "2.7 RU" and "2.7.3 RU" match but "2.7.0
    // RU" does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+(\\.[1-9][0-9]*)? RU$"))
                    .match(GetProgramVersion())
                    .hasMatch())
        << GetProgramVersion().toStdString();
}

TEST(CliVersion, VersionTextShowsThePatchOnlyWhenAboveZero)
{
    // A zero patch is dropped but a zero minor number stays: 1, 0, 0 gives "1.0 RU".
    const struct {
        int major, minor, patch;
        const char* text;
    } cases[] = {
        {2, 7, 0, "2.7 RU"},
        {2, 7, 3, "2.7.3 RU"},
        {1, 0, 0, "1.0 RU"},
        {10, 12, 1, "10.12.1 RU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(versionText(c.major, c.minor, c.patch), QString::fromLatin1(c.text));
    }
}

}  // namespace
