/*
 * Builds the list of ports offered for a register and selects the one it uses now. The computer's
 * ports come first, without empty names or duplicates, then the register's own port if it is
 * missing, then the file and FTP entries. Those two must stay last and in this order, because the
 * selection finds them by counting from the end.
 */
#include "services/mainwindow/portlist.h"

#include "kkt/flows/tkkthelper.h"
#include "services/registers/registerpreflight.h"

#if __has_include(<QSerialPortInfo>)
#include <QSerialPortInfo>
#define VESTROLA_HAS_SERIALPORT 1
#endif

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Ignores case, so "com1" and "COM1" count as one port; -1 means not found.
int indexOf(const QStringList& list, const QString& entry)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].compare(entry, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

}  // namespace

QStringList computerSerialPorts()
{
    QStringList ports;
#ifdef VESTROLA_HAS_SERIALPORT
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!ports.contains(info.portName()))
            ports.append(info.portName());
    }
#endif
    return ports;
}

PortList registerPortList(const TQuarKKT* kkt, const QStringList& computerPorts)
{
    PortList list;
    for (const QString& port : computerPorts) {
        if (!port.isEmpty() && indexOf(list.entries, port) < 0)
            list.entries.append(port);
    }
    QString own;
    if (kkt) {
        // ownPortName() is asked about a copy switched to the serial interface, which leaves the
        // caller's register as it was.
        const TQuarKKT serial = [&] {
            TQuarKKT k = *kkt;
            k.InterfaceType = kitSerialPort;
            return k;
        }();
        own = ownPortName(serial);
        // The own port of a file or FTP register matters only when its type is not the plain COM.
        const bool plainCom = kkt->PortType.isEmpty() || kkt->PortType.compare(u"COM"_s, Qt::CaseInsensitive) == 0;
        // A file register with port type "COM" adds nothing here; with another type its own port
        // is offered too.
        const bool listed = kkt->InterfaceType == kitSerialPort || !plainCom;
        if (listed && indexOf(list.entries, own) < 0)
            list.entries.append(own);
    }
    list.entries.append(TKKTHelper::filePortName());
    list.entries.append(TKKTHelper::ftpPortName());
    // Without a register `selected` keeps its default.
    if (!kkt)
        return list;
    switch (kkt->InterfaceType) {
        case kitSerialPort:
            list.selected = indexOf(list.entries, own);
            break;
        case kitFile:
            // With three ports before them, the list has five entries: file is index 3 and FTP
            // index 4.
            list.selected = int(list.entries.size()) - 2;
            break;
        case kitFtp:
            list.selected = int(list.entries.size()) - 1;
            break;
        default:
            break;
    }
    return list;
}

}  // namespace services
