// Opens the database file named on the command line and reports the result: exit code 0 when it opened,
// 1 with the message on stdout when it did not. With a second argument "sigint" it then sends itself SIGINT
// while attached and waits (bounded): the engine closes its attachments and the process must end.
#include "db/firebird/fbapi.h"
#include "db/store/tdbhelper.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    int rc = 0;
    {
        TDBHelper db;
        QTextStream out(stdout);
        if (const Result<> connected = db.DBConnect(args[1]); connected) {
            out << "OK" << Qt::endl;
            if (args.size() > 2 && args[2] == QStringLiteral("sigint")) {
                std::raise(SIGINT);
                for (int i = 0; i < 600; ++i)  // at most a minute
                    QThread::msleep(100);
                out << "still running" << Qt::endl;
                return 3;
            }
        } else {
            out << connected.error() << Qt::endl;
            rc = 1;
        }
    }
    vestrola::db::FbApi::shutdown();
    return rc;
}
