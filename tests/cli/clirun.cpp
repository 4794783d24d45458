#include "clirun.h"

#include <QProcess>

namespace vestrola::test {

QStringList CliRun::outLines() const
{
    QStringList lines = out.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

CliRun runCliProcess(const QStringList& arguments)
{
    CliRun run;
    QProcess process;
    process.start(QStringLiteral(VESTROLA_CLI_PATH), arguments);
    if (!process.waitForStarted(30'000))
        return run;
    process.closeWriteChannel();
    run.finished = process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace vestrola::test
