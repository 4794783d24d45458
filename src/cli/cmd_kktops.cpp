// vestrola-cli kkt write-base | read-base | read-sales: the register workflows with the checks, questions and
// messages of the main window's register operations.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"

#include "db/files/datadir.h"
#include "db/store/tdbhelper.h"
#include "kkt/flows/tkkthelper.h"
#include "services/registers/groupwrite.h"
#include "services/registers/registerpreflight.h"
#include "services/registers/registerwindow.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Runs the exchanges with registers: runOperation handles one register for writing or reading a
// base or reading sales, and runGroupWrite writes to several. A single run goes from parsing
// through the register lookup and a plan to the questions, and only then to TKKTHelper. During an
// exchange InterruptScope turns Ctrl+C into the flag g_stopRequested; the progress callbacks poll
// it and pass the stop on. ProgressPrinter shows the progress on inv.err(), leaving inv.out() for
// results. The group run uses the same pieces around GroupWriteRunner and reads the outcome from
// its rows.
enum class Operation { WriteBase, ReadBase, ReadSales };

// Builds for other than Unix always report false, so there the size question in runOperation fails
// unless --first-10000 is given.
bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDIN_FILENO) == 1;
#else
    return false;
#endif
}

// A false answer selects plain lines, which keeps escape sequences out of redirected output and
// out of builds without isatty.
bool stderrIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}

// Ctrl+C while a workflow runs asks it to stop (the workflow then breaks the driver's operation and closes the
// session). The database layer's own SIGINT/SIGTERM handling (it shuts the engine down and ends the process) is
// set aside for that time and put back afterwards, so a Ctrl+C outside a workflow still ends the program cleanly.
std::atomic<bool> g_stopRequested{false};

#ifdef Q_OS_UNIX
// Only stores the flag, because very little is allowed inside a signal handler. The stop itself
// happens later, when a progress callback reads the flag.
extern "C" void onInterrupt(int)
{
    g_stopRequested.store(true);
}

// Installs the handler for its own lifetime and restores the previous one in the destructor,
// however the block is left. Only SIGINT is replaced.
class InterruptScope {
public:
    InterruptScope()
    {
        // Clears a request left from an earlier scope, which would otherwise stop this run at its
        // first progress report.
        g_stopRequested.store(false);
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by the signal are restarted where possible instead of failing
        // with EINTR, so Ctrl+C arrives through the flag and not as a stray input or output error.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &m_previous);
    }
    ~InterruptScope() { ::sigaction(SIGINT, &m_previous, nullptr); }
    // A copy would restore the old handler when it is destroyed, while the original scope is still
    // in use.
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_previous {};
};
#else
class InterruptScope {};
#endif

// A Yes/No question on the terminal; anything but yes is No.
bool askYesNo(Invocation& inv, const QString& question)
{
    inv.err() << forTerminal(question) << u" [д/н]: "_s;
    // The prompt has no line end, so without the flush it could stay in the buffer while fgets
    // already waits for the answer.
    inv.err().flush();
    char buffer[64] = {};
    // End of input or a read error counts as No, so a closed input never confirms anything.
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return false;
    // Decoding with the local encoding makes the Cyrillic answers work, trimming removes the line
    // end, and lower case lets "ДА" match "да".
    const QString answer = QString::fromLocal8Bit(buffer).trimmed().toLower();
    return answer == u"д" || answer == u"да" || answer == u"y" || answer == u"yes";
}

// Progress on stderr: a bar on a terminal, plain lines otherwise (one per new text).
class ProgressPrinter {
public:
    explicit ProgressPrinter(Invocation& inv) : m_inv(inv), m_terminal(stderrIsTerminal()) {}
    // Ends an open bar line on early returns too. A second call after an explicit finish() does
    // nothing, since m_open is already false.
    ~ProgressPrinter() { finish(); }

    // A maxValue of 0 means the total is unknown: only the text is shown, without a bar or a
    // percentage.
    void show(int value, int maxValue, const QString& message)
    {
        // A line break inside the message would spread the bar over two lines, and the redraw
        // could clear only the last of them.
        const QString text = QString(message).replace(u"\r\n"_s, u" "_s).trimmed();
        if (m_terminal) {
            QString bar;
            if (maxValue > 0) {
                // For 50 of 200 this gives 50 * 30 / 200 = 7 marks and 23 dots, shown with 25%.
                // The bound also keeps 30 - filled from going negative when value exceeds
                // maxValue.
                const int filled = qBound(0, value * 30 / maxValue, 30);
                bar = u"["_s + QString(filled, u'#') + QString(30 - filled, u'.') + u"] "_s +
                      QString::number(qBound(0, value * 100 / maxValue, 100)).rightJustified(3) + u"% "_s;
            }
            // Returns to the start of the line and clears it, so a shorter text leaves no remains
            // of a longer one. No line end is written, which is why m_open is set.
            m_inv.err() << u"\r\x1b[K"_s << bar << text;
            m_inv.err().flush();
            m_open = true;
        } else if (text != m_last || (maxValue > 0 && value != m_lastValue && value == maxValue)) {
            // Prints when the text changes, and once more when the same text reaches its maximum.
            // With one text, 10/200 prints 5%, 20/200 prints nothing, 200/200 prints 100%, and a
            // repeated 200/200 is silent.
            m_inv.err() << text << (maxValue > 0 ? u" %1%"_s.arg(value * 100 / maxValue) : QString()) << Qt::endl;
        }
        m_last = text;
        m_lastValue = value;
    }
    void finish()
    {
        if (m_open)
            m_inv.err() << Qt::endl;
        m_open = false;
    }

private:
    Invocation& m_inv;
    bool m_terminal;
    // True while the cursor stands at the end of a bar, so that finish() adds a line end only when
    // one is needed.
    bool m_open = false;
    QString m_last;
    int m_lastValue = -1;
};

int runOperation(Invocation& inv, Operation op)
{
    const QCommandLineOption port(QStringList{u"port"_s}, u"Порт ККТ (по умолчанию порт из параметров ККТ)."_s,
                                  u"name"_s);
    // The same option names an output file when writing a base and an input file when reading.
    const QCommandLineOption fileOpt(
        QStringList{u"file"_s}, op == Operation::WriteBase ? u"Записать базу в CFG файл."_s : u"Прочитать из файла."_s,
        u"path"_s);
    const QCommandLineOption ftp(QStringList{u"ftp"_s}, u"Загрузить базу на FTP-сервер ККТ."_s);
    const QCommandLineOption first(QStringList{u"first-10000"_s},
                                   u"Загрузить только первые 10000 товаров большой базы."_s);
    const QCommandLineOption yes(QStringList{u"yes"_s}, u"Не задавать вопрос подтверждения."_s);
    inv.parser().addOptions({port, fileOpt, yes});
    // Registered only for writing, so the parser rejects --ftp and --first-10000 as unknown in the
    // two reading commands.
    if (op == Operation::WriteBase)
        inv.parser().addOptions({ftp, first});
    inv.parser().addPositionalArgument(u"kkt"_s, u"Номер ККТ в справочнике касс."_s);
    const QString description = op == Operation::WriteBase ? u"Загрузка базы товаров в ККТ (в файл, на FTP-сервер)."_s
                                : op == Operation::ReadBase ? u"Чтение базы товаров из ККТ (из CFG файла)."_s
                                                            : u"Чтение журнала продаж из ККТ (из файла)."_s;
    Preamble pre(inv);
    if (!pre.parse(description, 1, u"Нужен номер ККТ."_s))
        return pre.exitCode();
    const auto kktId = pre.positiveId(0, u"Неверный номер ККТ: "_s);
    if (!kktId)
        return pre.exitCode();
    // The operation is tested first so that the parser is not asked about an option the reading
    // commands never registered.
    const bool useFtp = op == Operation::WriteBase && inv.parser().isSet(ftp);
    if (int(inv.parser().isSet(port)) + int(inv.parser().isSet(fileOpt)) + int(useFtp) > 1)
        return inv.usageError(u"Укажите только одно из --port, --file и --ftp."_s);

    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    // settingsWithDriver puts the exit code here when it returns no settings.
    int exitCode = ExitOk;
    const auto settings = settingsWithDriver(inv, *db, exitCode);
    if (!settings)
        return exitCode;
    const Result<std::optional<TQuarKKT>> lookup = db->GetKkt(*kktId);
    if (!lookup)
        return inv.fail(forTerminal(operationFailed(lookup.error())));
    // A missing register is not refused here: the empty value goes into the request with an empty
    // port name, and the plan gives the verdict.
    const std::optional<TQuarKKT>& found = *lookup;

    services::RegisterOpRequest request;
    request.operation = op == Operation::WriteBase  ? services::RegisterOperation::WriteBase
                        : op == Operation::ReadBase ? services::RegisterOperation::ReadBase
                                                    : services::RegisterOperation::ReadSales;
    request.kkt = found;
    // Starts from the register's own port, which stays if none of the three options is set. At
    // most one of them can be set by now, so the order of the branches below does not matter.
    request.portName = found ? services::ownPortName(*found) : QString();
    if (inv.parser().isSet(port))
        request.portName = inv.parser().value(port);
    else if (inv.parser().isSet(fileOpt))
        request.portName = TKKTHelper::filePortName();
    else if (useFtp)
        request.portName = TKKTHelper::ftpPortName();
    if (inv.parser().isSet(fileOpt))
        request.chosenFile = inv.parser().value(fileOpt);
    const services::RegisterOpPlan plan =
        services::planRegisterOperation(*db, request, services::registerOpSettings(*settings));
    if (plan.refused)
        return inv.fail(forTerminal(plan.refusal));

    // The questions on the terminal: --yes answers the confirmations, --first-10000 the size question; without a
    // terminal a question nobody answered ends the operation.
    for (const services::PreflightStep& step : plan.steps) {
        // There is no file dialog on the command line, so a plan that still wants a file chosen
        // ends with a hint to use --file.
        if (step.kind == services::PreflightStep::ChooseFile)
            return inv.usageError(op == Operation::WriteBase ? u"Укажите файл: --file OUT"_s
                                                             : u"Укажите файл: --file IN"_s);
        const services::PreflightQuestion& q = step.question;
        // Loading only part of a base needs its own consent: --yes alone makes this question fail
        // instead of answering it, while --first-10000 passes it with or without --yes.
        if (q.id == u"limit") {
            if (inv.parser().isSet(first))
                continue;
            if (!stdinIsTerminal() || inv.parser().isSet(yes))
                return inv.fail(forTerminal(q.text) + u"\n(--first-10000: загрузить первые 10000 товаров)"_s);
            if (!askYesNo(inv, q.text))
                return ExitFailed;
            continue;
        }
        if (inv.parser().isSet(yes) || !stdinIsTerminal())
            continue;
        if (!askYesNo(inv, q.text))
            return ExitFailed;
    }
    // From here on the register, port and file are those the plan settled on, not those of the
    // request.
    const TQuarKKT kkt = plan.kkt;
    const QString portName = plan.portName;
    const QString fileName = plan.fileName;

    TKKTHelper helper;
    // The register-exchange object as the main window sets it up, with the driver address of --driver.
    services::configureKktHelper(helper, db, vestrola::db::dataDir(), *settings, services::GridSort{});

    ProgressPrinter printer(inv);
    // Stop is only ever set to true here, and a Ctrl+C takes effect at the next progress report,
    // not at once.
    helper.setOnProgress([&](const TQuarKKT&, int value, int maxValue, const QString& message, bool& stop) {
        printer.show(value, maxValue, message);
        if (g_stopRequested.load())
            stop = true;
    });
    if (op == Operation::WriteBase) {
        // This callback answers the other way round: true goes on and false stops. Sizes are
        // 64-bit and show() takes int, so a percentage is passed instead: 3000 of 4000 bytes
        // becomes 75 of 100.
        helper.setFtpWriteBaseOnPregress([&](qint64 value, qint64 maxValue) {
            if (maxValue > 0)
                printer.show(int(value * 100 / maxValue), 100, u"Загрузка файла на FTP-сервер"_s);
            return !g_stopRequested.load();
        });
    }
    Result<> done;
    {
        // The block covers just the exchange, so the previous Ctrl+C handling is back before the
        // outcome is printed.
        InterruptScope interrupt;
        switch (op) {
            case Operation::WriteBase:
                done = helper.WriteBaseThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
            case Operation::ReadBase:
                done = helper.ReadBaseThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
            case Operation::ReadSales:
                done = helper.ReadSalesThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
        }
    }
    // Must come before the messages below, or they would continue on the line of the bar.
    printer.finish();
    if (!done)
        return inv.fail(forTerminal(done.error()));
    inv.out() << u"Операция успешно завершена"_s << Qt::endl;
    return ExitOk;
}

// kkt group-write ID...: the group writing over the given registers (ticked), in the directory's order.
int runGroupWrite(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"kkt"_s, u"Номера ККТ в справочнике касс."_s, u"ID..."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Групповая загрузка базы товаров в несколько ККТ: каждая ККТ получает свою базу товаров; итог "
                   u"по каждой ККТ."_s))
        return pre.exitCode();
    if (pre.args().isEmpty())
        return inv.usageError(u"Нужны номера ККТ."_s);
    // A set drops duplicates, so a register named twice is written once. The IDs are all checked
    // before the database is opened.
    QSet<int> ids;
    for (qsizetype i = 0; i < pre.args().size(); ++i) {
        const auto id = pre.positiveId(i, u"Неверный номер ККТ: "_s);
        if (!id)
            return pre.exitCode();
        ids.insert(*id);
    }
    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    int exitCode = ExitOk;
    const auto settings = settingsWithDriver(inv, *db, exitCode);
    if (!settings)
        return exitCode;
    TKKTHelper helper;
    // The register-exchange object as the main window sets it up, with the driver address of --driver.
    services::configureKktHelper(helper, db, vestrola::db::dataDir(), *settings, services::GridSort{});
    services::GroupWriteRunner runner(*db, helper);
    // The predicate marks which registers take part; rows it turned down may still be in the list,
    // hence the tests of `selected` further down.
    if (Result<> loaded = runner.load([&](int id) { return ids.contains(id); }); !loaded)
        return inv.fail(forTerminal(operationFailed(loaded.error())));
    // One unknown ID ends the command before any writing: with 1, 2 and a missing 99, neither 1
    // nor 2 is written.
    for (int id : std::as_const(ids)) {
        const bool known = std::any_of(runner.rows().begin(), runner.rows().end(),
                                       [&](const services::GroupWriteRow& row) { return row.kktID == id; });
        if (!known)
            return inv.fail(u"ККТ "_s + QString::number(id) + u" не найдена в справочнике касс"_s);
    }
    runner.setUniqueBarCode(settings->prodBase.uniqueBarCode);
    runner.setWaitMode(TKktWaitMode::Plain);

    ProgressPrinter printer(inv);
    // Remembers the row the runner last announced, so that onRowChanged prints only that row's
    // status. It is -1 until the first announcement and then matches no row.
    int current = -1;
    runner.onCurrentRow = [&](int row) { current = row; };
    runner.onRowChanged = [&](int row) {
        const services::GroupWriteRow& r = runner.rows().at(row);
        if (r.selected && !r.statusText.isEmpty() && row == current)
            printer.show(0, 0, r.displayName() + u": "_s + r.statusText);
        // These callbacks have no stop argument, so the request goes to the runner itself.
        if (g_stopRequested.load())
            runner.requestStop();
    };
    // The detail text is not shown; the callback is only one more point at which a Ctrl+C is
    // noticed.
    runner.onDetail = [&](const QString&) {
        if (g_stopRequested.load())
            runner.requestStop();
    };
    {
        InterruptScope interrupt;
        runner.run();
    }
    printer.finish();

    bool allDone = true;
    QJsonArray results;
    for (const services::GroupWriteRow& row : runner.rows()) {
        if (!row.selected)
            continue;
        // One selected row that is not Done makes the whole command return ExitFailed, even if the
        // others succeeded.
        allDone = allDone && row.status == services::GroupWriteRow::Done;
        if (inv.json()) {
            results.append(QJsonObject{{u"id"_s, row.kktID},
                                       {u"name"_s, row.displayName()},
                                       {u"status"_s, row.status},
                                       {u"text"_s, row.statusText}});
        } else {
            // A row the run did not get to, for example after a stop, is still NotDone with no
            // text, so the table gets a readable phrase. The JSON keeps the bare status and the
            // empty text.
            const QString text = row.status == services::GroupWriteRow::NotDone && row.statusText.isEmpty()
                                     ? u"Не выполнялось"_s
                                     : row.statusText;
            // Line breaks and repeated spaces in the status are collapsed so that they cannot
            // split a register's tab-separated line.
            inv.out() << row.kktID << u'\t' << row.displayName() << u'\t'
                      << QString(text).replace(u"\r\n"_s, u" "_s).simplified() << Qt::endl;
        }
    }
    // The JSON is one compact document written after the loop, whereas the table lines are written
    // row by row inside it.
    if (inv.json())
        inv.out() << QJsonDocument(results).toJson(QJsonDocument::Compact) << Qt::endl;
    return allDone ? ExitOk : ExitFailed;
}

}  // namespace

// The three single-register commands differ only in the Operation their lambda passes to
// runOperation; group-write has a handler of its own.
void addKktOperationCommands(QList<Command>& commands)
{
    commands.append({{u"kkt"_s, u"write-base"_s},
                     u"загрузить базу товаров в ККТ, в CFG файл или на FTP-сервер"_s,
                     [](Invocation& inv) { return runOperation(inv, Operation::WriteBase); }});
    commands.append({{u"kkt"_s, u"read-base"_s}, u"прочитать базу товаров из ККТ или CFG файла"_s, [](Invocation& inv) {
                         return runOperation(inv, Operation::ReadBase);
                     }});
    commands.append(
        {{u"kkt"_s, u"group-write"_s}, u"групповая загрузка базы товаров в несколько ККТ: ID..."_s, runGroupWrite});
    commands.append({{u"kkt"_s, u"read-sales"_s}, u"прочитать журнал продаж из ККТ или файла"_s, [](Invocation& inv) {
                         return runOperation(inv, Operation::ReadSales);
                     }});
}

}  // namespace cli
