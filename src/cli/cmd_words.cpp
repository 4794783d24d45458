#include "cli/cli.h"

namespace cli {

void addWordsCommands(QList<Command>& commands)
{
    Q_UNUSED(commands);
}

}  // namespace cli
