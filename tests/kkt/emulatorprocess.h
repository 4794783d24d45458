#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The driver emulator started as a child process on a free loopback port, stopped when the object goes.
class EmulatorProcess {
public:
    // Path of the emulator program in the build tree (empty when it was not built).
    static QString program();

    EmulatorProcess() = default;
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // Starts with the given configuration (an empty object: the built-in demonstration). False with error().
    bool start(const QJsonObject& config = {}, const QStringList& extraArguments = {});
    void stop();

    quint16 port() const { return m_port; }
    const QString& error() const { return m_error; }
    QString workDir() const { return m_dir.path(); }
    // Output of a finished one-shot run (e.g. --make-sales-bin).
    static bool runOnce(const QStringList& arguments, QString* output = nullptr);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
