#pragma once

// The per-user settings file "Vestrola.ini" in the data folder: the database path, per-user switches, window
// bounds and grid layouts. Reads work on the document held in memory; save() writes it back as a whole.

#include "services/settings/inifile.h"
#include "util/result.h"

#include <QDate>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace services {

// Bounds of a window in its normal state and its state (2: maximised).
struct WindowBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int windowState = 0;

    static constexpr int Maximized = 2;
    bool maximized() const { return windowState == Maximized; }

    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// Which keys of a window section are written.
enum WindowKeys { WindowSize = 0x1, WindowPosition = 0x2, WindowStateKey = 0x4, AllWindowKeys = 0x7 };

// One column of a grid: its field, width in pixels and whether it is shown. A grid's columns are kept in their
// display order.
struct GridColumn {
    QString field;
    int width = 0;
    bool visible = true;

    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// Sort order of the product table.
struct GridSort {
    QString field = QStringLiteral("PROD_CODE");
    bool descending = false;

    friend bool operator==(const GridSort&, const GridSort&) = default;
};

// "Confirm" switches: questions the user may turn off with the box against asking again.
enum class Confirm {
    QueryScannerDisable,  // offer to switch the scanner off when its port fails
    ReplaceOnRead,        // warn before a base read from a register replaces the table
};

class LocalSettings {
public:
    // Window and grid sections the windows keep here.
    static inline const QString MainForm = QStringLiteral("MainForm");
    static inline const QString SalesForm = QStringLiteral("SalesForm");
    static inline const QString ProdPropForm = QStringLiteral("ProdPropForm");
    static inline const QString KktListForm = QStringLiteral("KktListForm");
    static inline const QString SelectKktForm = QStringLiteral("SelectKktForm");
    static inline const QString GroupWriteBaseForm = QStringLiteral("GroupWriteBaseForm");
    static inline const QString ProdBaseListForm = QStringLiteral("ProdBaseListForm");
    static inline const QString ReportListForm = QStringLiteral("ReportListForm");
    static inline const QString SettingsForm = QStringLiteral("SettingsForm");
    static inline const QString CsvImpFieldsSetupForm = QStringLiteral("CsvImpFieldsSetupForm");
    static inline const QString CsvExpFieldsSetupForm = QStringLiteral("CsvExpFieldsSetupForm");
    static inline const QString ProductGrid = QStringLiteral("DBGridCols");  // product table: order and widths
    static inline const QString ProductGridVisible =
        QStringLiteral("DBGridColsVisible");                                 // product table: field -> shown
    static inline const QString ProductGridSort = QStringLiteral("DBGrid");  // product table: sort
    static inline const QString KktListGrid = QStringLiteral("KktListForm.DBGridCols");  // register directory
    static inline const QString ChecksGrid = QStringLiteral("ChecksDBGrid");             // sales journal: checks
    static inline const QString SalesGrid = QStringLiteral("SalesDBGrid");               // sales journal: sale lines

    // The file of a data folder (DataDir + "Vestrola.ini"); nothing is read yet.
    explicit LocalSettings(const QString& dataDir);
    // The user's file: the data folder of vestrola::db::dataDir().
    static LocalSettings forUser();

    const QString& dataDir() const { return m_dataDir; }
    const QString& filePath() const { return m_path; }

    // Reads the file (a missing file is an empty one). A failure when it exists but cannot be read; the settings
    // are then empty, every key gives its default and save() refuses to replace the unread file.
    Result<> load();
    // Replaces the file as a whole (through a temporary file).
    Result<> save();
    bool isModified() const { return m_modified; }

    // ---- Keys of the program

    // "Common"/"Database": the database file, by default DataDir + "Vestrola.fdb".
    QString databasePath() const;
    void setDatabasePath(const QString& path);
    QString defaultDatabasePath() const;
    // "Common"/"DatabaseUser": the user name of the database (default "SYSDBA").
    QString databaseUser() const;
    void setDatabaseUser(const QString& user);
    // The password of the database, by default the server's usual one: the one kept out of plain text (see
    // databaselogin.h: Windows "Common"/"DatabasePasswordProtected", elsewhere the owner-only file
    // "DatabasePassword" in the data folder), else an older plain "Common"/"DatabasePassword" key.
    QString databasePassword() const;
    // Keeps the password out of plain text and drops the plain key (save() writes the settings file; elsewhere than
    // Windows the password file is written at once). An empty password returns to the default. A failure when it
    // cannot be kept.
    Result<> setDatabasePassword(const QString& password);
    // "Common"/"ReadSalesSupported" (default false): the sales journal functions are shown.
    bool readSalesSupported() const;
    void setReadSalesSupported(bool on);
    // "Confirm"/...: default true.
    bool confirm(Confirm which) const;
    void setConfirm(Confirm which, bool on);

    // "Width", "Height", "Top", "Left", "WindowState" of a window section; each missing or unreadable key gives
    // the one of `defaults`.
    WindowBounds windowBounds(const QString& section, const WindowBounds& defaults) const;
    void setWindowBounds(const QString& section, const WindowBounds& bounds, int keys = AllWindowKeys);
    // Defaults of the main window for a screen size: 3/5 of the width, 4/5 of the height, centred.
    static WindowBounds mainFormDefaultBounds(QSize screen);
    // Defaults of the sales journal window: 3/6 of the width, 4/6 of the height, centred.
    static WindowBounds salesFormDefaultBounds(QSize screen);

    // Column order, widths and visibility of a grid section (one key per field: "index,width,visible"), in
    // display order; malformed entries are skipped. Writing replaces the section.
    QList<GridColumn> gridColumns(const QString& section) const;
    void setGridColumns(const QString& section, const QList<GridColumn>& columns);

    // "DBGridColsVisible"/field of the product table; nullopt when not stored.
    std::optional<bool> productColumnVisible(const QString& field) const;
    void setProductColumnVisible(const QString& field, bool visible);
    bool hasProductColumnVisibility() const;
    // "DBGrid"/"SortField" (default "PROD_CODE"; a name that is not a product column reads as the default) and
    // "SortDir" (default false: ascending).
    GridSort productGridSort() const;
    void setProductGridSort(const GridSort& sort);

    // "GroupWriteBaseForm"/"KKT_" + ID + ".Checked" (default true): the register takes part in group writing.
    bool groupWriteChecked(int kktId) const;
    void setGroupWriteChecked(int kktId, bool checked);

    // ---- Any key (reads give the default when the key is missing or does not convert)

    std::optional<QString> value(const QString& section, const QString& key) const;
    bool valueExists(const QString& section, const QString& key) const { return value(section, key).has_value(); }
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // "1"/"0" as written here; "true"/"false" and other integers (non-zero: true) are read too.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    // Written with "." as decimal point; "," is read too.
    double readFloat(const QString& section, const QString& key, double defaultValue) const;
    // Written as yyyy-MM-dd; dd.MM.yyyy is read too.
    QDate readDate(const QString& section, const QString& key, const QDate& defaultValue) const;

    // False when the section or key cannot be written to an INI file, or the value holds a line break.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeFloat(const QString& section, const QString& key, double value);
    bool writeDate(const QString& section, const QString& key, const QDate& value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);
    bool sectionExists(const QString& section) const { return m_ini.hasSection(section); }
    QStringList sectionKeys(const QString& section) const { return m_ini.keys(section); }

private:
    QString m_dataDir;
    QString m_path;
    IniFile m_ini;
    bool m_modified = false;
    Result<> m_loaded;  // the outcome of the last load: why the file could not be read
};

}  // namespace services
