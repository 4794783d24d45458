#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace vestrola::test {

// Outcome of one run of a program.
struct CliRun {
    int exitCode = -1;             // -1 when it crashed or did not end within the time limit
    bool finished = false;         // false: it crashed or did not end within the time limit
    QString out;                   // stdout as UTF-8
    QString err;                   // stderr as UTF-8
    QStringList outLines() const;  // stdout split at line ends, without the empty piece after the last one
};

struct RunOptions {
    QList<std::pair<QString, QString>> environment;  // added to the test's own environment
    int timeoutMs = 90'000;
    QByteArray input;  // the standard input (empty: none)
};

// Runs `program` with `arguments` (passed as they are, no shell, stdin `options.input`) and waits up to the time limit.
CliRun runProcess(const QString& program, const QStringList& arguments, const RunOptions& options = {});

// The same for the built vestrola-cli.
CliRun runCliProcess(const QStringList& arguments, const RunOptions& options = {});

}  // namespace vestrola::test
