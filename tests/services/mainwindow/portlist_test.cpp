// The port box: this computer's ports, the register's own port, "Файл" and "FTP-сервер", and the entry selected.

#include "services/mainwindow/portlist.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

TEST(PortList, EntriesAndSelection)
{
    const QStringList computer{u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s};
    // Builds a register with just the three fields that decide its entry. Type and number are
    // joined to form the port name, so "COM" and 7 give COM7.
    const auto kktOf = [](int interfaceType, const QString& type, int num) {
        TQuarKKT k;
        k.InterfaceType = interfaceType;
        k.PortType = type;
        k.PortNum = num;
        return k;
    };
    struct Row {
        const char* name;
        std::optional<TQuarKKT> kkt;
        QStringList computerPorts;
        QStringList entries;
        int selected;
    };
    const QString file = u"Файл"_s;
    const QString ftp = u"FTP-сервер"_s;
    // The register's port is matched without regard to case, so "ttyusb" with 0 selects ttyUSB0. A
    // port this computer lacks goes after the real ones and before the two fixed entries. A file
    // register adds its port too unless it is a COM port: rfcomm1 takes index 3 and moves the file
    // entry to 4, while COM9 is left out. Repeated computer ports collapse into one. Selection -1
    // means nothing is selected, either for want of a register or because its interface is
    // unknown.
    const QList<Row> rows = {
        {"no register", std::nullopt, computer, {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, file, ftp}, -1},
        {"own port present, other case",
         kktOf(kitSerialPort, u"ttyusb"_s, 0),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, file, ftp},
         1},
        {"own port missing from this computer",
         kktOf(kitSerialPort, u"COM"_s, 7),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, u"COM7"_s, file, ftp},
         3},
        {"a type the card does not list is kept",
         kktOf(kitSerialPort, u"USB"_s, 2),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, u"USB2"_s, file, ftp},
         3},
        {"no type stored counts as COM",
         kktOf(kitSerialPort, {}, 3),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, file, ftp},
         2},
        {"computer without ports", kktOf(kitSerialPort, u"ttyACM"_s, 1), {}, {u"ttyACM1"_s, file, ftp}, 0},
        {"file register with a COM port",
         kktOf(kitFile, u"COM"_s, 9),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, file, ftp},
         3},
        {"file register with another port type",
         kktOf(kitFile, u"rfcomm"_s, 1),
         computer,
         {u"ttyS0"_s, u"ttyUSB0"_s, u"COM3"_s, u"rfcomm1"_s, file, ftp},
         4},
        {"ftp register", kktOf(kitFtp, u"COM"_s, 1), {u"COM1"_s, u"COM1"_s}, {u"COM1"_s, file, ftp}, 2},
        {"unknown interface", kktOf(5, u"COM"_s, 1), {u"COM1"_s}, {u"COM1"_s, file, ftp}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null pointer stands for "no register chosen".
        const PortList list = registerPortList(row.kkt ? &*row.kkt : nullptr, row.computerPorts);
        EXPECT_EQ(list.entries, row.entries);
        EXPECT_EQ(list.selected, row.selected);
    }
}

TEST(PortList, ThisComputersPortsAreListedOnce)
{
    const QStringList ports = computerSerialPorts();
    // A set drops duplicates, so equal sizes prove that no name occurs twice. This also holds on a
    // machine with no ports.
    EXPECT_EQ(ports.size(), QSet<QString>(ports.begin(), ports.end()).size());
    // the list always ends with the two targets of their own, whatever this computer has
    const PortList list = registerPortList(nullptr, ports);
    // Must stop the test on failure, because the next line counts back two entries from the end.
    ASSERT_GE(list.entries.size(), 2);
    EXPECT_EQ(list.entries.mid(list.entries.size() - 2), (QStringList{u"Файл"_s, u"FTP-сервер"_s}));
}
