/*
 * Prints a number from the command line in words: a whole number, or a sum of money with the
 * kopecks in digits or in words. The three commands share one routine, and the kind passed by each
 * lambda selects the parser and the converter. Unknown options that look numeric are examined
 * before the normal parse, so a bare negative value gets a hint on how to write it. Text that
 * cannot be read as a value ends in a usage error.
 */
#include "cli/cli.h"

#include "reports/numberwords.h"
#include "util/currency.h"

#include <QRegularExpression>

namespace cli {

namespace {

enum class WordsKind { Int, Money, AllMoney };

const QString kNegativeHint =
    QStringLiteral("Отрицательное значение пишется после \"--\", например: vestrola-cli words int -- -5");

// Whole number with an optional sign: the range is that of qint64.
std::optional<qint64> parseInteger(const QString& text)
{
    // The pattern settles the form, an optional sign and digits, and rejects empty text. Range is
    // left to toLongLong(): 9223372036854775808 matches the pattern but clears ok, so the result
    // is empty.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

int runWords(Invocation& inv, WordsKind kind, const QString& description)
{
    inv.parser().addPositionalArgument(QStringLiteral("VALUE"),
                                       kind == WordsKind::Int
                                           ? QStringLiteral("Целое число.")
                                           : QStringLiteral("Сумма; десятичный разделитель \".\" или \",\"."));
    // "-5" looks like an option to the parser; say how to write it instead of "unknown option".
    static const QRegularExpression number(QStringLiteral("^[0-9]+([.,][0-9]*)?$"));
    // Has to run before inv.parse(). Names come without the dash, so -5 yields 5 and gets the
    // hint, while -x yields x and is left to the normal parse.
    for (const QString& name : inv.parser().unknownOptionNames()) {
        if (number.match(name).hasMatch())
            return inv.usageError(kNegativeHint);
    }
    // A value here means the command is already finished, and it is the exit code to return; an
    // empty result means carry on.
    if (const std::optional<int> done = inv.parse(description + u'\n' + kNegativeHint))
        return *done;
    const QStringList args = inv.arguments();
    if (args.size() != 1)
        return inv.usageError(QStringLiteral("Нужно одно значение VALUE."));
    const QString& text = args.front();

    QString words;
    if (kind == WordsKind::Int) {
        const std::optional<qint64> value = parseInteger(text);
        if (!value)
            return inv.usageError(QStringLiteral("Значение должно быть целым числом от -9223372036854775808 до "
                                                 "9223372036854775807: ") +
                                  text);
        words = IntToWord(*value);
    } else {
        const std::optional<Currency> value = Currency::parse(text);
        if (!value)
            return inv.usageError(QStringLiteral("Неверная сумма: ") + text);
        words = kind == WordsKind::Money ? MoneyToWord(*value) : AllMoneyToWord(*value);
    }
    // The words exactly as print forms get them, trailing blank included.
    inv.out() << words << u'\n';
    inv.out().flush();
    return ExitOk;
}

}  // namespace

void addWordsCommands(QList<Command>& commands)
{
    const QString intSummary = QStringLiteral("целое число прописью");
    const QString moneySummary = QStringLiteral("сумма прописью, копейки цифрами");
    const QString allMoneySummary = QStringLiteral("сумма и копейки прописью");
    // The summary is captured by value because the handler runs after this function has returned
    // and its locals are gone. The same text serves as the command list entry and, in a sentence,
    // as the description.
    commands.append({{QStringLiteral("words"), QStringLiteral("int")}, intSummary, [intSummary](Invocation& inv) {
                         return runWords(inv, WordsKind::Int, QStringLiteral("Выводит ") + intSummary + u'.');
                     }});
    commands.append({{QStringLiteral("words"), QStringLiteral("money")}, moneySummary, [moneySummary](Invocation& inv) {
                         return runWords(inv, WordsKind::Money, QStringLiteral("Выводит ") + moneySummary + u'.');
                     }});
    commands.append(
        {{QStringLiteral("words"), QStringLiteral("all-money")}, allMoneySummary, [allMoneySummary](Invocation& inv) {
             return runWords(inv, WordsKind::AllMoney, QStringLiteral("Выводит ") + allMoneySummary + u'.');
         }});
}

}  // namespace cli
