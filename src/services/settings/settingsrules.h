#pragma once

// Rules of the settings window, the CSV layout windows and the grid setup window: what they start from, how a
// font is shown and taken from the font dialog, where the driver's page and logs are, which scanner ports are
// offered and what OK stores.

#include "services/settings/dbsettings.h"
#include "util/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace services {

class LocalSettings;

// The values the settings window opens with: the stored ones, with "Уникальность кода товара" ticked (product codes
// are unique whatever the box shows).
DbSettings settingsWindowStart(const DbSettings& stored);

// Name, ", " and size, then ", Bold" for a bold font: "Tahoma, 10, Bold".
QString fontDisplayText(const FontSettings& font);

// A font chosen in the font dialog: bold only when its style is exactly bold (bold italic is not bold); the size is
// brought into the range of the setting.
FontSettings chosenFont(const QString& family, int pointSize, bool bold, bool italic);

// Range of an integer key of the settings ("DriverKKT"/"Port": 1..65535).
struct IntRange {
    int minimum = 0;
    int maximum = 0;
};
IntRange settingRange(const QString& section, const QString& key);

// Names of the CSV code pages in the order of their numbers.
QStringList codePageNames();

// The driver service's own web page: "http://" + address + ":" + port.
QString driverWebPage(const QString& ip, int port);
// Page of the driver service at its maker's support site (empty when the installation names none: the driver is
// then named without a link), and the text of the link to it.
QString driverSupportPage();
QString driverSupportLinkText();

// Folder of the exchange logs: DataDir + "TraceLog". The folder to open for the user: that one, or the data folder
// when it does not exist.
QString traceLogFolder(const QString& dataDir);
// The base name of the exchange log in that folder (the date goes before the extension).
QString traceLogFileName();
QString logFolderToOpen(const QString& dataDir);

// One entry of the scanner port box.
struct ScannerPortChoice {
    int port = 1;  // the stored "COMScaner"/"Port" number
    QString text;  // "1 (ttyS0)"
};
// The serial ports of this computer that the scanner can be told by number (the device of COM N), in number order,
// and the stored port when it is not among them (kept, marked as missing here).
QList<ScannerPortChoice> scannerPortChoices(const QStringList& computerPorts, int storedPort);

// Pages of the settings window, in the order of its tree.
enum class SettingsPage { Database, Driver, View, Products, Scanner, Import, Export };

// Checks the database file field: a failure with the message for an empty one.
Result<> checkDatabasePathField(const QString& path);

// Checks what the settings window lets the user type (the database file, the driver's address, the separators)
// and then every value against its range. A failure with a Russian message naming the field and, in `page`, the
// page that shows it.
Result<> checkSettingsWindow(const DbSettings& settings, const QString& databasePath, SettingsPage* page = nullptr);

// OK of the settings window: checks as above, writes the database's settings of the window in one transaction,
// then the database file to Vestrola.ini (saved). A failure with a Russian message when a value is refused or
// something cannot be written; on a refusal nothing is written.
Result<> storeSettingsWindow(TDBHelper& db, const DbSettings& settings, LocalSettings& local,
                             const QString& databasePath, SettingsPage* page = nullptr);

// CSV layout windows: the key of a row "Добавить" appends, and the question of "По умолчанию".
QString addedLayoutKey();
QString defaultLayoutQuestion();

// Grid setup window: the title of the product table's mark column in the list, and the window's height for a list
// of `entries` lines of `lineHeight` pixels.
QString markColumnSetupTitle();
int gridSetupHeight(int lineHeight, int entries);

// One entry of the grid setup list: a column of the product table bound to a field.
struct GridSetupEntry {
    QString field;
    QString title;
    bool visible = true;

    friend bool operator==(const GridSetupEntry&, const GridSetupEntry&) = default;
};
// The entries ticked from "DBGridColsVisible"/field; an entry that is not stored keeps its flag (shown now).
QList<GridSetupEntry> gridSetupEntries(QList<GridSetupEntry> columns, const LocalSettings& local);
// OK of the grid setup: "DBGridColsVisible"/field := ticked, for every entry.
void storeGridSetup(LocalSettings& local, const QList<GridSetupEntry>& entries);

}  // namespace services
