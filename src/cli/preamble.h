#pragma once

// The start that the database commands share: the command line parsed with the command's description, the
// positional arguments counted, a numeric ID read, the database opened and a product base found.

#include "cli/cli.h"
#include "util/result.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDBHelper;

namespace cli {

// The database of the command line (--db, else "Common"/"Database" of the user's Vestrola.ini), connected with
// the password of Vestrola.ini; nullptr after the failure has been reported (exitCode set).
std::unique_ptr<TDBHelper> openDatabase(Invocation& inv, int& exitCode);

// Prints `value` (an object or an array) as indented JSON.
void printJson(Invocation& inv, const QJsonValue& value);

// Line breaks of a message as the terminal shows them.
QString forTerminal(QString text);

// Each step returns false once the run ends (help shown, usage error or failure reported); exitCode() is then the
// exit code of the command.
class Preamble {
public:
    explicit Preamble(Invocation& inv) : m_inv(inv) {}
    ~Preamble();
    Preamble(const Preamble&) = delete;
    Preamble& operator=(const Preamble&) = delete;

    // Parses the command line; exactly `count` positional arguments are wanted, otherwise `countError` is the usage
    // error. A negative count accepts any number.
    bool parse(const QString& description, qsizetype count = -1, const QString& countError = {});
    // As parse(), and no positional arguments at all ("Лишние аргументы: …").
    bool parseNoArguments(const QString& description);

    // Positional argument `index` as a number > 0; otherwise the usage error `errorPrefix` + the text.
    std::optional<int> positiveId(qsizetype index, const QString& errorPrefix);
    // Positional argument `index` (trimmed) as any number; otherwise the usage error `error`.
    std::optional<int> number(qsizetype index, const QString& error);
    // Positional argument `index` as a product base number ("Неверный номер базы товаров: …").
    std::optional<int> baseId(qsizetype index = 0);

    // Opens the database.
    bool open();
    // Opens the database and checks that product base `baseId` exists ("База товаров N не найдена").
    bool openBase(int baseId);

    const QStringList& args() const { return m_args; }
    TDBHelper& db() { return *m_db; }
    int exitCode() const { return m_exitCode; }
    int usageError(const QString& message) { return m_inv.usageError(message); }
    // Ends the run with exit code `code`: returns false for the caller to pass on.
    bool end(int code)
    {
        m_exitCode = code;
        return false;
    }

private:
    Invocation& m_inv;
    QStringList m_args;
    std::unique_ptr<TDBHelper> m_db;
    int m_exitCode = ExitOk;
};

}  // namespace cli
