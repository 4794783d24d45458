#pragma once

#include <QString>
#include <QStringList>

namespace vestrola::test {

// Outcome of one run of vestrola-cli.
struct CliRun {
    int exitCode = -1;
    bool finished = false;         // false: it crashed or did not end within the time limit
    QString out;                   // stdout as UTF-8
    QString err;                   // stderr as UTF-8
    QStringList outLines() const;  // stdout split at line ends, without the empty piece after the last one
};

// Runs the built vestrola-cli with `arguments` (passed as they are, no shell) and waits up to 30 s.
CliRun runCliProcess(const QStringList& arguments);

}  // namespace vestrola::test
