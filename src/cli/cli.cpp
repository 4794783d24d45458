/*
 * Turns one command line into a call of one command handler and an exit code. A first tolerant
 * parse only finds the leading command words, and runCli picks the longest registered command that
 * they start with. The handler then adds its own options to the same Invocation and calls parse(),
 * which reads the raw arguments again, this time strictly. The option objects are shared between
 * registration and lookup, so both use the same names.
 */
#include "cli/cli.h"

#include "util/version.h"

#include <cstdio>

namespace cli {

namespace {

const QCommandLineOption& dbOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("db")},
                                           QStringLiteral("Файл базы данных (по умолчанию: база пользователя)."),
                                           QStringLiteral("path"));
    return option;
}

const QCommandLineOption& dbUserOption()
{
    static const QCommandLineOption option(
        QStringList{QStringLiteral("db-user")},
        QStringLiteral("Имя пользователя базы данных (по умолчанию: из настроек, SYSDBA). Пароль берется из "
                       "переменной окружения VESTROLA_DB_PASSWORD или из настроек."),
        QStringLiteral("user"));
    return option;
}

const QCommandLineOption& jsonOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("json")},
                                           QStringLiteral("Вывод в формате JSON."));
    return option;
}

const QCommandLineOption& driverOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("driver")},
                                           QStringLiteral("Адрес службы драйвера ККТ, HOST:PORT."),
                                           QStringLiteral("host:port"));
    return option;
}

const QCommandLineOption& versionOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("version")},
                                           QStringLiteral("Показать версию программы."));
    return option;
}

const QCommandLineOption& helpOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("Показать справку."));
    return option;
}

// Help is added as an ordinary option, so the parser only records it and parse() decides what to
// print and which code to return.
void addGlobalOptions(QCommandLineParser& parser)
{
    parser.addOption(helpOption());
    parser.addOption(dbOption());
    parser.addOption(dbUserOption());
    parser.addOption(jsonOption());
    parser.addOption(driverOption());
}

}  // namespace

Invocation::Invocation(const QStringList& arguments) : m_rawArguments(arguments), m_out(stdout), m_err(stderr)
{
    // Makes a single dash work like two: -json means --json, not a row of one-letter options.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addGlobalOptions(m_parser);
}

// Must run before commandWords() and versionRequested() are read. An option of a command is still
// unknown here, so its value counts as positional: with "--name foo" ahead of the command, foo
// would be taken for the first command word.
void Invocation::preparse()
{
    // --version is known only to a parser of its own, so that a command may have an option of that name.
    QCommandLineParser first;
    first.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addGlobalOptions(first);
    first.addOption(versionOption());
    first.parse(m_rawArguments);
    m_versionRequested = first.isSet(versionOption());
    // Unknown options are fine at this point: the command adds its own before the real parse.
    m_parser.parse(m_rawArguments);
    m_words.clear();
    const QStringList positional = m_parser.positionalArguments();
    // Command words are the leading positional arguments that are plain lower-case words.
    for (const QString& p : positional) {
        // "base delete 7" stops at 7 and gives {base, delete}. A lower-case argument does get in,
        // as in "base add shop" giving three words; runCli compares only prefixes, so the extra
        // word does no harm.
        if (p.isEmpty() || !p.front().isLetter() || p != p.toLower())
            break;
        m_words.append(p);
        if (m_words.size() == 3)
            break;
    }
}

// Replaces the guessed words with those of the matched command. Their count tells arguments() how
// many positionals to skip.
void Invocation::setCommandWords(const QStringList& words)
{
    m_words = words;
    m_wordCount = int(words.size());
}

std::optional<int> Invocation::parse(const QString& description)
{
    m_parser.setApplicationDescription(description);
    const QString commandSyntax = QStringLiteral("vestrola-cli ") + m_words.join(u' ');
    // The result is kept aside until help is handled, so --help works even when the rest of the
    // line is wrong or incomplete.
    const bool ok = m_parser.parse(m_rawArguments);
    if (m_parser.isSet(helpOption())) {
        QString help = m_parser.helpText();
        // Show the command words in the usage line.
        const qsizetype optionsAt = help.indexOf(QStringLiteral("[options]"));
        if (optionsAt >= 0) {
            // Searching from two characters before "[options]" skips the space in front of it and
            // finds the one before the program name. In "Usage: vestrola-cli [options]" the marker
            // is at 20 and the space found at 6, so the 13 characters from 7 are replaced by the
            // command syntax. Without the marker the help stays as Qt wrote it.
            const qsizetype lineStart = help.lastIndexOf(u' ', optionsAt - 2) + 1;
            help.replace(lineStart, optionsAt - lineStart, commandSyntax + u' ');
        }
        m_out << help;
        m_out.flush();
        return ExitOk;
    }
    if (!ok)
        return usageError(m_parser.errorText());
    return std::nullopt;
}

QStringList Invocation::arguments() const
{
    // For "base delete 7" the count is 2, which leaves {7}. Before setCommandWords() the count is
    // 0 and the command words would be included.
    return m_parser.positionalArguments().mid(m_wordCount);
}

bool Invocation::json() const
{
    return m_parser.isSet(jsonOption());
}

QString Invocation::dbPath() const
{
    return m_parser.value(dbOption());
}

QString Invocation::dbUser() const
{
    return m_parser.value(dbUserOption());
}

QString Invocation::driverAddress() const
{
    return m_parser.value(driverOption());
}

void Invocation::writeOut(const QByteArray& bytes)
{
    // The text stream has a buffer of its own; without this flush the raw bytes could overtake
    // text written earlier.
    m_out.flush();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int Invocation::fail(const QString& message)
{
    // Normal output goes first, so that on a terminal the message follows the results it belongs
    // to.
    m_out.flush();
    m_err << message << Qt::endl;
    return ExitFailed;
}

int Invocation::usageError(const QString& message)
{
    m_out.flush();
    m_err << message << u'\n' << QStringLiteral("Справка: vestrola-cli --help") << Qt::endl;
    return ExitUsage;
}

namespace {

// The order of these calls is the order of the commands in the help overview.
QList<Command> allCommands()
{
    QList<Command> commands;
    addMarkCommands(commands);
    addWordsCommands(commands);
    addDbInfoCommands(commands);
    addBaseCommands(commands);
    addKktCommands(commands);
    addSettingsCommands(commands);
    addProductsCommands(commands);
    addDriverCommands(commands);
    addBaseFileCommands(commands);
    addSalesCommands(commands);
    addPrintCommands(commands);
    addKktOperationCommands(commands);
    return commands;
}

QString overview(const QList<Command>& commands)
{
    QString text = QStringLiteral(
        "Использование: vestrola-cli [--db PATH] [--json] КОМАНДА [аргументы]\n"
        "Vestrola: базы товаров контрольно-кассовой техники из командной строки.\n\n"
        "Общие параметры:\n"
        "  --db PATH          файл базы данных или база на сервере (сервер[/порт]:путь)\n"
        "  --db-user USER     имя пользователя базы данных (пароль: переменная VESTROLA_DB_PASSWORD)\n"
        "  --json             вывод в формате JSON\n"
        "  --driver HOST:PORT адрес службы драйвера ККТ\n"
        "  --version          версия программы\n"
        "  -h, --help         справка (после команды: справка по команде)\n\n"
        "Команды:\n");
    // Summaries line up two columns after the longest command: if that is "base update" with 11
    // characters, each name is padded to 13.
    int width = 0;
    for (const Command& c : commands)
        width = std::max(width, int(c.words.join(u' ').size()));
    for (const Command& c : commands)
        text += QStringLiteral("  ") + c.words.join(u' ').leftJustified(width + 2) + c.summary + u'\n';
    return text;
}

}  // namespace

int runCli(const QStringList& arguments)
{
    Invocation inv(arguments);
    inv.preparse();
    const QList<Command> commands = allCommands();
    const QStringList words = inv.commandWords();

    // The longest command whose words start the command line.
    const Command* match = nullptr;
    // On equal length the command registered first stays. The pointer refers into the local list,
    // which must therefore live until the handler returns.
    for (const Command& c : commands) {
        if (words.size() >= c.words.size() && words.mid(0, c.words.size()) == c.words &&
            (!match || c.words.size() > match->words.size()))
            match = &c;
    }
    if (!match) {
        // Counts only without command words; after a command, --version belongs to that command,
        // as in "base update 5 --version V".
        if (inv.versionRequested() && words.isEmpty()) {
            inv.out() << GetProgramVersion() << Qt::endl;
            return ExitOk;
        }
        if (words.isEmpty()) {
            inv.out() << overview(commands);
            inv.out().flush();
            // The same overview is a success when asked for with --help and a usage error when the
            // command was left out.
            return inv.parser().isSet(helpOption()) ? ExitOk : ExitUsage;
        }
        return inv.usageError(QStringLiteral("Неизвестная команда: ") + words.join(u' '));
    }
    // Has to come before the handler, whose usage line and arguments() depend on these words.
    inv.setCommandWords(match->words);
    return match->run(inv);
}

}  // namespace cli
