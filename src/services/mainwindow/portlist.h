#pragma once

// The port box of the main window: where a register operation goes.

#include "model/records.h"

#include <QString>
#include <QStringList>

namespace services {

struct PortList {
    QStringList entries;
    int selected = -1;  // index into entries; -1: nothing selected
};

// The serial ports of this computer ("ttyUSB0", "COM3"), in the system's order.
QStringList computerSerialPorts();

// The ports of this computer, then the register's own port when it is not among them (a register whose port is
// missing here keeps its entry; a port type the card does not list is shown as stored), then "Файл" and
// "FTP-сервер". Selected: the register's own port for interface 0 (compared without regard to case), "Файл" for
// 1, "FTP-сервер" for 2. `kkt` null: no register selected (nothing of its own, nothing selected).
PortList registerPortList(const TQuarKKT* kkt, const QStringList& computerPorts);

}  // namespace services
