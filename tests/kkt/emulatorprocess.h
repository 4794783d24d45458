#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A sales journal for a register of the emulator's configuration (its "sales"): shift 7 with check 1 of
// 2026-02-01 10:00, one line of 50.00 named `lineName`.
QJsonObject emulatorSalesJournal(const QString& lineName = QStringLiteral("Хлеб"));

// korvanex-emulator started as a child process on 127.0.0.1 with a free port, in a private folder that holds its
// configuration, its request log and its standard error; stopped when the object goes. Shared by every test
// program that talks to the emulator.
class EmulatorProcess {
public:
    // Path of the emulator program in the build tree (empty when it was not built).
    static QString program();

    EmulatorProcess() = default;
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Starts with the given configuration (an empty object: the built-in demonstration) plus `extraArgs`. False
    // with error() when it did not come up.
    bool start(const QJsonObject& config = {}, const QStringList& extraArgs = {});
    // Starts with these arguments besides the address and the request log.
    bool startWithArgs(const QStringList& args);
    // Stops the emulator with SIGTERM (it shuts down in order: connections closed, everything freed) and returns
    // its exit code; -1 when it crashed, had to be killed or was not running.
    int stop();

    quint16 port() const { return m_port; }
    const QString& error() const { return m_error; }
    QString dir() const { return m_dir.path(); }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }

    // Every request the emulator received, one JSON object a line ("command", "request", ...).
    QString requestLogPath() const { return m_dir.filePath(QStringLiteral("requests.jsonl")); }
    QList<QJsonObject> requestLog() const;
    QStringList loggedCommands() const;
    // What the emulator wrote on its standard error so far.
    QByteArray stderrText() const;

    // A one-shot run (e.g. --make-sales-bin) that must end with exit code 0; its merged output in `output`.
    static bool runOnce(const QStringList& arguments, QString* output = nullptr);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
