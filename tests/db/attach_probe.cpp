// Opens the database file named on the command line and reports the result: exit code 0 when it opened,
// 1 with the message on stdout when it did not.
#include "db/fbapi.h"
#include "db/tdbhelper.h"

#include <QCoreApplication>
#include <QTextStream>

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
        if (db.DBConnect(args[1])) {
            out << "OK" << Qt::endl;
        } else {
            out << db.ErrorMessage() << Qt::endl;
            rc = 1;
        }
    }
    vestrola::db::FbApi::shutdown();
    return rc;
}
