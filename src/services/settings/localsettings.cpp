/*
 * Keeps one INI document in memory and reads and writes it as typed values with defaults. Getters
 * go through value() and the read functions, which fall back to a default when a key is missing or
 * does not convert. Changes go through setValue(), deleteKey() and eraseSection(), which raise
 * m_modified, and reach the file only with save(); the password file used outside Windows is the
 * exception and is written at once. load() has to come before save(): a fresh object counts as
 * read, so saving it would replace the file with just the keys set so far.
 */
#include "services/settings/localsettings.h"

#include "db/files/datadir.h"
#include "db/firebird/fbapi.h"
#include "db/store/productcolumns.h"
#include "services/settings/databaselogin.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

namespace {

const QString common = u"Common"_s;
const QString confirmSection = u"Confirm"_s;

// These texts are the keys in the file. Changing one makes an answer the user already gave
// unreachable, and the question is asked again because confirm() defaults to true.
QString confirmKey(Confirm which)
{
    switch (which) {
        case Confirm::QueryScannerDisable:
            return u"QueryScannerDisable"_s;
        case Confirm::ReplaceOnRead:
            return u"ReplaceOnRead"_s;
    }
    return {};
}

// Offsets are counted from a screen corner at 0,0, and windowState stays 0. A window larger than
// the screen gets a negative top or left.
WindowBounds centred(QSize screen, int width, int height)
{
    WindowBounds b;
    b.width = width;
    b.height = height;
    b.top = screen.height() / 2 - height / 2;
    b.left = screen.width() / 2 - width / 2;
    return b;
}

}  // namespace

LocalSettings::LocalSettings(const QString& dataDir)
    : m_dataDir(dataDir), m_path(vestrola::db::localSettingsPath(dataDir))
{}

LocalSettings LocalSettings::forUser()
{
    return LocalSettings(vestrola::db::dataDir());
}

Result<> LocalSettings::load()
{
    // Both outcomes below replace the document, so changes not yet saved are dropped and there is
    // nothing left to write.
    m_modified = false;
    Result<IniFile> read = IniFile::load(m_path);
    if (read) {
        m_ini = std::move(read).value();
        m_loaded = {};
    } else {
        // Values of an earlier load must not pass for the content of a file that could not be
        // read. The kept failure is what makes save() refuse later.
        m_ini = IniFile();
        m_loaded = failureOf(read);
    }
    return m_loaded;
}

Result<> LocalSettings::save()
{
    // A file that could not be read is not replaced by the few keys set since: the user's settings would be lost.
    if (!m_loaded)
        return m_loaded;
    if (Result<> written = m_ini.save(m_path); !written)
        return written;
    // Cleared only after a successful write, so after a failure isModified() still tells callers
    // that a save is due.
    m_modified = false;
    return {};
}

// ---- Keys of the program

QString LocalSettings::defaultDatabasePath() const
{
    // Joined without a separator, so the data folder has to end with one.
    return m_dataDir + u"Vestrola.fdb"_s;
}

QString LocalSettings::databasePath() const
{
    // An empty stored path counts as none, so setDatabasePath() with an empty text brings the
    // default back.
    const QString path = readString(common, u"Database"_s, QString());
    return path.isEmpty() ? defaultDatabasePath() : path;
}

void LocalSettings::setDatabasePath(const QString& path)
{
    setValue(common, u"Database"_s, path);
}

QString LocalSettings::databaseUser() const
{
    const QString user = readString(common, u"DatabaseUser"_s, QString()).trimmed();
    return user.isEmpty() ? u"SYSDBA"_s : user;
}

void LocalSettings::setDatabaseUser(const QString& user)
{
    setValue(common, u"DatabaseUser"_s, user.trimmed());
}

// Tries the protected store first, then the plain key, then the default. On Windows a protected
// value that cannot be decrypted, or decrypts to an empty text, falls through to the next source.
// Elsewhere a password obtained from the file is returned as it is, without a test for empty.
QString LocalSettings::databasePassword() const
{
#ifdef Q_OS_WIN
    const QString stored = readString(common, u"DatabasePasswordProtected"_s, QString());
    if (!stored.isEmpty()) {
        if (const std::optional<QString> password = unprotectPassword(stored); password && !password->isEmpty())
            return *password;
    }
#else
    if (const std::optional<QString> password = readPasswordFile(storedPasswordFilePath(m_dataDir)))
        return *password;
#endif
    const QString password = readString(common, u"DatabasePassword"_s, QString());
    return password.isEmpty() ? vestrola::db::FbApi::defaultPassword() : password;
}

// The new password is stored before the plain key is dropped: a failure returns early and leaves
// the old key readable. On Windows an empty password removes both keys, so databasePassword()
// reaches its default.
Result<> LocalSettings::setDatabasePassword(const QString& password)
{
#ifdef Q_OS_WIN
    if (password.isEmpty()) {
        deleteKey(common, u"DatabasePasswordProtected"_s);
    } else {
        const std::optional<QString> stored = protectPassword(password);
        if (!stored)
            return Failure(u"Не удается зашифровать пароль базы данных"_s);
        setValue(common, u"DatabasePasswordProtected"_s, *stored);
    }
#else
    if (Result<> written = writePasswordFile(storedPasswordFilePath(m_dataDir), password); !written)
        return written;
#endif
    // Removed in memory only; the plain text stays in the settings file until save().
    deleteKey(common, u"DatabasePassword"_s);
    return {};
}

bool LocalSettings::readSalesSupported() const
{
    return readBool(common, u"ReadSalesSupported"_s, false);
}

void LocalSettings::setReadSalesSupported(bool on)
{
    writeBool(common, u"ReadSalesSupported"_s, on);
}

bool LocalSettings::confirm(Confirm which) const
{
    return readBool(confirmSection, confirmKey(which), true);
}

void LocalSettings::setConfirm(Confirm which, bool on)
{
    writeBool(confirmSection, confirmKey(which), on);
}

WindowBounds LocalSettings::windowBounds(const QString& section, const WindowBounds& defaults) const
{
    WindowBounds b;
    b.width = readInteger(section, u"Width"_s, defaults.width);
    b.height = readInteger(section, u"Height"_s, defaults.height);
    b.top = readInteger(section, u"Top"_s, defaults.top);
    b.left = readInteger(section, u"Left"_s, defaults.left);
    b.windowState = readInteger(section, u"WindowState"_s, defaults.windowState);
    return b;
}

// `keys` is a set of WindowKeys bits, and keys of groups left out keep their stored values. With
// WindowStateKey alone, for instance, a maximised window records its state and the stored normal
// size and position survive.
void LocalSettings::setWindowBounds(const QString& section, const WindowBounds& bounds, int keys)
{
    if (keys & WindowSize) {
        writeInteger(section, u"Width"_s, bounds.width);
        writeInteger(section, u"Height"_s, bounds.height);
    }
    if (keys & WindowPosition) {
        writeInteger(section, u"Top"_s, bounds.top);
        writeInteger(section, u"Left"_s, bounds.left);
    }
    if (keys & WindowStateKey)
        writeInteger(section, u"WindowState"_s, bounds.windowState);
}

// The division comes first and drops the remainder: a width of 1366 gives 273 * 3 = 819. A
// 1920x1080 screen gives 1152x864 at left 960 - 576 = 384 and top 540 - 432 = 108.
WindowBounds LocalSettings::mainFormDefaultBounds(QSize screen)
{
    return centred(screen, screen.width() / 5 * 3, screen.height() / 5 * 4);
}

// A 1920x1080 screen gives 960x720 at left 480, top 180. As above, dividing first rounds down:
// 1366 gives 227 * 3 = 681, not 683.
WindowBounds LocalSettings::salesFormDefaultBounds(QSize screen)
{
    return centred(screen, screen.width() / 6 * 3, screen.height() / 6 * 4);
}

// Each key of the section is a field name. Entries are collected with their stored index, sorted
// by it, and the index is then dropped because the list order carries it. "A=2,50,1" and
// "B=0,80,0" give B hidden, then A shown; gaps between indexes do not matter.
QList<GridColumn> LocalSettings::gridColumns(const QString& section) const
{
    struct Stored {
        int index;
        GridColumn column;
    };
    QList<Stored> stored;
    for (const QString& field : m_ini.keys(section)) {
        const QStringList parts = m_ini.value(section, field).value_or(QString()).split(u',');
        // Empty parts are kept by split(), so "1,,1" passes this test and is skipped below, where
        // the empty width does not convert.
        if (parts.size() != 3)
            continue;
        bool okIndex = false, okWidth = false, okVisible = false;
        const int index = parts[0].trimmed().toInt(&okIndex);
        const int width = parts[1].trimmed().toInt(&okWidth);
        const int visible = parts[2].trimmed().toInt(&okVisible);
        if (okIndex && okWidth && okVisible && width >= 0)
            stored.append({index, {field, width, visible != 0}});
    }
    // Entries with the same index keep their file order, so a layout with duplicates reads the
    // same way each time.
    std::stable_sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.index < b.index; });
    QList<GridColumn> columns;
    for (const Stored& s : stored)
        columns.append(s.column);
    return columns;
}

void LocalSettings::setGridColumns(const QString& section, const QList<GridColumn>& columns)
{
    // Without this, fields no longer in the list would keep their old index and mix into the new
    // order. An empty list therefore leaves no section at all.
    eraseSection(section);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const GridColumn& c = columns[i];
        // The second column, 120 pixels wide and shown, is stored as "1,120,1".
        setValue(section, c.field, u"%1,%2,%3"_s.arg(i).arg(c.width).arg(c.visible ? 1 : 0));
    }
}

std::optional<bool> LocalSettings::productColumnVisible(const QString& field) const
{
    // Presence is tested apart from the value, as readBool() alone cannot tell a missing key from
    // a stored true. A stored text that does not convert counts as shown.
    if (!valueExists(ProductGridVisible, field))
        return std::nullopt;
    return readBool(ProductGridVisible, field, true);
}

void LocalSettings::setProductColumnVisible(const QString& field, bool visible)
{
    writeBool(ProductGridVisible, field, visible);
}

bool LocalSettings::hasProductColumnVisibility() const
{
    return sectionExists(ProductGridVisible);
}

// Starts from the defaults of GridSort. The direction is read even when the field is refused, so
// an unknown field with "SortDir=1" gives PROD_CODE descending.
GridSort LocalSettings::productGridSort() const
{
    GridSort sort;
    const QString section = ProductGridSort;
    const QString field = readString(section, u"SortField"_s, sort.field);
    // The sort field becomes part of the product query: only a column of the table is taken.
    if (productColumnFromName(field))
        sort.field = field;
    sort.descending = readBool(section, u"SortDir"_s, false);
    return sort;
}

void LocalSettings::setProductGridSort(const GridSort& sort)
{
    const QString section = ProductGridSort;
    setValue(section, u"SortField"_s, sort.field);
    writeBool(section, u"SortDir"_s, sort.descending);
}

// Each register has its own key in the section: ID 7 uses "KKT_7.Checked".
bool LocalSettings::groupWriteChecked(int kktId) const
{
    return readBool(GroupWriteBaseForm, u"KKT_%1.Checked"_s.arg(kktId), true);
}

void LocalSettings::setGroupWriteChecked(int kktId, bool checked)
{
    writeBool(GroupWriteBaseForm, u"KKT_%1.Checked"_s.arg(kktId), checked);
}

// ---- Any key

std::optional<QString> LocalSettings::value(const QString& section, const QString& key) const
{
    return m_ini.value(section, key);
}

// The default stands in for a missing key only; a key stored with an empty value gives an empty
// text. Callers that treat both alike test for empty themselves.
QString LocalSettings::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

int LocalSettings::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    // The whole text has to be a decimal number within int: "12px", "1.5" and an overflowing value
    // all give the default.
    const int v = text->trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// The words are tried before the number, without regard to case or outer blanks. " TRUE " and "2"
// are true, "0" is false, and "yes" or an empty text gives the default.
bool LocalSettings::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    const QString t = text->trimmed().toLower();
    if (t == u"true")
        return true;
    if (t == u"false")
        return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v != 0 : defaultValue;
}

double LocalSettings::readFloat(const QString& section, const QString& key, double defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    bool ok = false;
    const double v = text->trimmed().replace(u',', u'.').toDouble(&ok);
    return ok && std::isfinite(v) ? v : defaultValue;
}

QDate LocalSettings::readDate(const QString& section, const QString& key, const QDate& defaultValue) const
{
    const auto text = value(section, key);
    if (!text)
        return defaultValue;
    // The two formats use different separators, so a text can match only one of them and the order
    // of trying cannot change the result.
    QDate d = QDate::fromString(text->trimmed(), u"yyyy-MM-dd"_s);
    if (!d.isValid())
        d = QDate::fromString(text->trimmed(), u"dd.MM.yyyy"_s);
    return d.isValid() ? d : defaultValue;
}

bool LocalSettings::setValue(const QString& section, const QString& key, const QString& value)
{
    // Writing the value already held does not raise m_modified, which spares a needless save. A
    // missing key differs even from an empty text, so an empty value is still stored.
    if (m_ini.value(section, key) == value)
        return true;
    if (!m_ini.setValue(section, key, value))
        return false;
    m_modified = true;
    return true;
}

bool LocalSettings::writeInteger(const QString& section, const QString& key, int value)
{
    return setValue(section, key, QString::number(value));
}

bool LocalSettings::writeBool(const QString& section, const QString& key, bool value)
{
    return setValue(section, key, value ? u"1"_s : u"0"_s);
}

bool LocalSettings::writeFloat(const QString& section, const QString& key, double value)
{
    // A value that is not finite is refused and the stored one stays. Fifteen digits keep the text
    // short (0.1 stays "0.1") at the cost of the last bits: 0.1 + 0.2 is written as 0.3.
    return std::isfinite(value) && setValue(section, key, QString::number(value, 'g', 15));
}

bool LocalSettings::writeDate(const QString& section, const QString& key, const QDate& value)
{
    return value.isValid() && setValue(section, key, value.toString(u"yyyy-MM-dd"_s));
}

void LocalSettings::deleteKey(const QString& section, const QString& key)
{
    // m_modified follows the result of removeKey(), so a call that removes nothing does not ask
    // for a save.
    if (m_ini.removeKey(section, key))
        m_modified = true;
}

void LocalSettings::eraseSection(const QString& section)
{
    if (m_ini.removeSection(section))
        m_modified = true;
}

}  // namespace services
