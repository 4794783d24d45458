#include "cli/cli.h"

namespace cli {

void addMarkCommands(QList<Command>& commands)
{
    Q_UNUSED(commands);
}

}  // namespace cli
