/*
 * Starts a program directly, waits for it under a time limit and returns its exit code with its
 * decoded output. runCliProcess() only supplies the path of the built program, so waiting, killing
 * and reading are done in runProcess() alone. A program that cannot be started gives the default
 * result: code -1 and empty output.
 */
#include "clirun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace vestrola::test {

// "a\n\nb\n" gives "a", "" and "b"; empty output gives an empty list.
QStringList CliRun::outLines() const
{
    QStringList lines = out.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CliRun runProcess(const QString& program, const QStringList& arguments, const RunOptions& options)
{
    CliRun run;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : options.environment)
            env.insert(name, value);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(30'000))
        return run;
    run.finished = process.waitForFinished(options.timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    // Still running means the time ran out; what it printed until then is read below.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5'000);
    }
    run.exitCode = run.finished ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

CliRun runCliProcess(const QStringList& arguments, const RunOptions& options)
{
    return runProcess(QStringLiteral(VESTROLA_CLI_PATH), arguments, options);
}

}  // namespace vestrola::test
