#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace cli {

enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One run of vestrola-cli: the parser with the global options, the command words and the output streams.
class Invocation {
public:
    explicit Invocation(const QStringList& arguments);

    // Command words given on the command line, e.g. {"words", "int"}.
    const QStringList& commandWords() const { return m_words; }

    QCommandLineParser& parser() { return m_parser; }

    // The words of the command that runs (set by the dispatcher).
    void setCommandWords(const QStringList& words);

    // Parses once more with the options and positional arguments the command added. Returns an exit code when
    // the run ends here (--help: 0, a usage error: 2), nullopt when the command goes on.
    std::optional<int> parse(const QString& description);

    // Positional arguments after the command words.
    QStringList arguments() const;

    bool json() const;
    QString dbPath() const;         // --db as given (empty: the default database)
    QString dbUser() const;         // --db-user as given (empty: the settings' user)
    QString driverAddress() const;  // --driver as given (empty: the database setting)

    QTextStream& out() { return m_out; }
    // Writes bytes to the standard output after what out() holds (large outputs skip the text stream).
    void writeOut(const QByteArray& bytes);
    QTextStream& err() { return m_err; }

    // The operation failed: the message goes to stderr, the exit code is 1.
    int fail(const QString& message);
    // The command line is wrong: the message and a pointer to --help go to stderr, the exit code is 2.
    int usageError(const QString& message);

    // First pass: read the command words (no options are known yet).
    void preparse();
    bool versionRequested() const { return m_versionRequested; }

private:
    QStringList m_rawArguments;
    QCommandLineParser m_parser;
    QStringList m_words;
    int m_wordCount = 0;
    bool m_versionRequested = false;
    QTextStream m_out;
    QTextStream m_err;
};

// A command: the words that call it, a one-line summary for the overview, the handler.
struct Command {
    QStringList words;
    QString summary;
    std::function<int(Invocation&)> run;
};

// Command groups; each lives in its own file and appends its commands.
void addMarkCommands(QList<Command>& commands);
void addWordsCommands(QList<Command>& commands);
void addDbInfoCommands(QList<Command>& commands);
void addBaseCommands(QList<Command>& commands);
void addKktCommands(QList<Command>& commands);
void addSettingsCommands(QList<Command>& commands);
void addProductsCommands(QList<Command>& commands);
void addDriverCommands(QList<Command>& commands);
void addBaseFileCommands(QList<Command>& commands);
void addSalesCommands(QList<Command>& commands);
void addPrintCommands(QList<Command>& commands);
void addKktOperationCommands(QList<Command>& commands);

// Entry point shared by main() and the tests: runs one command line and returns the exit code.
int runCli(const QStringList& arguments);

}  // namespace cli
