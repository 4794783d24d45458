#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A pyftpdlib server (ftpserver.py beside this file) on 127.0.0.1 at a port the system picks, serving one folder.
// It ends when this object closes its standard input, and by itself when the test program dies. The Python it runs
// is VESTROLA_FTP_PYTHON of the environment, else the one the build found.
class FtpServer {
public:
    FtpServer() = default;
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;
    ~FtpServer() { stop(); }

    // `arguments`: the accounts ("--account", NAME, PASSWORD, PERMISSIONS, ...) and the options of ftpserver.py.
    bool start(const QString& root, const QStringList& arguments);
    // One account with every right.
    bool start(const QString& root, const QString& user, const QString& password);
    void stop();

    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};
