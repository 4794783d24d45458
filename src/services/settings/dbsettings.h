#pragma once

// services/settings: the settings (in the database and per user), their checks, the login to the database.

// The settings that travel with the database file (table CONFIG through TDBIniFile), typed, with their defaults
// and ranges. The defaults are the member initialisers below; a stored value that does not convert or lies outside
// its range reads as the default. Loading reads the whole table in one query; saving writes the chosen groups in
// one transaction.

#include "db/csv/csvformat.h"
#include "db/store/tdbinifile.h"
#include "kkt/protocol/drivermessages.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDBHelper;

namespace services {

struct FontSettings {
    QString name = QStringLiteral("Tahoma");  // never empty
    int size = 10;                            // 6..72
    bool bold = false;

    friend bool operator==(const FontSettings&, const FontSettings&) = default;
};

// "DriverKKT": where the register driver service listens.
struct DriverKktSettings {
    QString ip = QString::fromUtf16(kkt::DefaultDriverIP);  // "IP", never empty
    int port = kkt::DefaultDriverPort;                      // "Port", 1..65535
    bool logFileEnabled = false;                            // "LogFileEnabled"

    friend bool operator==(const DriverKktSettings&, const DriverKktSettings&) = default;
};

// "ProdBase": rules and look of the product table.
struct ProdBaseSettings {
    bool uniqueCode = true;     // "UniqueCode": written by the settings window; codes are unique whatever it says
    bool uniqueBarCode = true;  // "UniqueBarCode"
    bool confirmDeleteProduct = true;  // "ConfirmDeleteProduct"
    bool confirmWriteBase = true;      // "ConfirmWriteBase"
    bool confirmReadBase = true;       // "ConfirmReadBase"
    int bcPref = 20;                   // "BCPref", 20..29: prefix of generated barcodes
    FontSettings font;                 // "Font.Name", "Font.Size", "Font.Bold"

    friend bool operator==(const ProdBaseSettings&, const ProdBaseSettings&) = default;
};

// "Sales": the font of the sales journal tables.
struct SalesSettings {
    FontSettings font;

    friend bool operator==(const SalesSettings&, const SalesSettings&) = default;
};

// "COMScaner": the barcode scanner on a serial port.
struct ScannerSettings {
    bool enabled = false;  // "Enabled"
    int port = 1;          // "Port", 1..99: COM1 for 1

    friend bool operator==(const ScannerSettings&, const ScannerSettings&) = default;
};

// "CsvExp" and "CsvExpExtStr".
struct CsvExportSettings {
    bool commaValues = true;                       // "CommaValues": values in quotes
    QString separator = QStringLiteral(",");       // "Separator", never empty
    int codePage = csv::CodePageWindows1251;       // "CodePage", 0..2
    QStringList fields = csv::defaultFieldList();  // "FieldCount", "Fields[i]" as loaded (count 0: the default)
    QStringList extraLines;                        // "CsvExpExtStr": "Count", "Items[i]"

    friend bool operator==(const CsvExportSettings&, const CsvExportSettings&) = default;
};

// "CsvImp".
struct CsvImportSettings {
    bool skipRecords = true;                       // "SkipRecords"
    bool commaValues = true;                       // "CommaValues"
    QString separator = QStringLiteral(",");       // "Separator", never empty
    int codePage = csv::CodePageWindows1251;       // "CodePage", 0..2
    int beginStr = 1;                              // "CsvImpBeginStr", 1..999999999: first line to read
    QStringList fields = csv::defaultFieldList();  // "FieldCount", "Fields[i]"

    friend bool operator==(const CsvImportSettings&, const CsvImportSettings&) = default;
};

// "Common": the state of the main window kept with the data.
struct CommonSettings {
    bool selectedMode = false;    // "SelectedMode"
    bool viewOnlyMarked = false;  // "ViewOnlyMarked"
    int selectedKktId = -1;       // "SelectedKktID"

    friend bool operator==(const CommonSettings&, const CommonSettings&) = default;
};

struct DbSettings {
    DriverKktSettings driver;
    ProdBaseSettings prodBase;
    SalesSettings sales;
    ScannerSettings scanner;
    CsvExportSettings csvExport;
    CsvImportSettings csvImport;
    CommonSettings common;

    friend bool operator==(const DbSettings&, const DbSettings&) = default;
};

// Groups of keys that are saved together.
enum class DbSettingsPart {
    Driver = 0x01,          // "DriverKKT"
    ProdBase = 0x02,        // "ProdBase"
    Sales = 0x04,           // "Sales"
    Scanner = 0x08,         // "COMScaner"
    CsvImport = 0x10,       // "CsvImp" (the section is erased and written anew)
    CsvExport = 0x20,       // "CsvExp" (likewise)
    CsvExportLines = 0x40,  // "CsvExpExtStr" (likewise)
    Common = 0x80,          // "Common"
};
Q_DECLARE_FLAGS(DbSettingsParts, DbSettingsPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(DbSettingsParts)

// What the settings window stores on OK: everything but "Common".
inline constexpr DbSettingsParts settingsWindowParts =
    DbSettingsParts(DbSettingsPart::Driver) | DbSettingsPart::ProdBase | DbSettingsPart::Sales |
    DbSettingsPart::Scanner | DbSettingsPart::CsvImport | DbSettingsPart::CsvExport | DbSettingsPart::CsvExportLines;
inline constexpr DbSettingsParts allDbSettingsParts = settingsWindowParts | DbSettingsPart::Common;

// Most columns a stored CSV layout, and most lines the extra export lines, may have; a larger count reads as 0.
inline constexpr int maxStoredListCount = 100000;

// Reads every key with one query of the whole table. A failure when the store cannot be read; `settings` is then
// left as it was (never quietly filled with defaults).
Result<> loadDbSettings(TDBHelper& db, DbSettings& settings);
Result<> loadDbSettings(TDBIniFile& store, DbSettings& settings);

// The settings of already read rows (section -> key -> text), with defaults and ranges applied.
DbSettings dbSettingsFromValues(const TDBIniFile::Values& values);

// Checks the values of the chosen groups against their ranges. A failure with a Russian message naming the key.
Result<> checkDbSettings(const DbSettings& settings, DbSettingsParts parts);

// The rows the chosen groups are stored as (section, key, text), in the order they are written; with
// `eraseSections` the sections that are erased first.
QList<TDBIniFile::Entry> dbSettingsEntries(const DbSettings& settings, DbSettingsParts parts,
                                           QStringList* eraseSections = nullptr);

// Writes the chosen groups in one transaction: all of them or, on any failure, none (the old values stay).
// Values outside their range are refused before anything is written.
Result<> saveDbSettings(TDBHelper& db, const DbSettings& settings, DbSettingsParts parts);
Result<> saveDbSettings(TDBIniFile& store, const DbSettings& settings, DbSettingsParts parts);

// ---- Single keys, as the command line reads and writes them

enum class DbSettingType { Text, Integer, Boolean };

struct DbSettingKey {
    QString section;
    QString key;
    DbSettingType type = DbSettingType::Text;
    int minimum = 0;  // Integer only
    int maximum = 0;
    QString defaultText;  // the default in its stored form
};

// Every key the program knows, in the order of the groups above ("Fields[i]" and "Items[i]" as "Fields[0]" and
// "Items[0]").
QList<DbSettingKey> knownDbSettingKeys();

// The key of the table for a section and key ("Fields[12]" of "CsvExp" included); nullopt for a key the program
// does not know.
std::optional<DbSettingKey> findDbSettingKey(const QString& section, const QString& key);

// The text to store for a value of a known key: integers in decimal, Booleans as "1"/"0" (also given as "true" or
// "false"), layout entries checked against the CSV field list. A failure with a Russian message when the value
// is outside the key's range. Unknown keys keep their value unchanged (only the column width is checked).
Result<QString> dbSettingText(const QString& section, const QString& key, const QString& value);

// One stored value (nullopt when not stored), or the failure to read the store.
Result<std::optional<QString>> readDbSetting(TDBHelper& db, const QString& section, const QString& key);

// Checks the value with dbSettingText() and stores it. A failure when refused or not written.
Result<> writeDbSetting(TDBHelper& db, const QString& section, const QString& key, const QString& value);

}  // namespace services
