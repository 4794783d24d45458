#include "cli/cli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestrola-cli"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orbelix"));
    return cli::runCli(QCoreApplication::arguments());
}
