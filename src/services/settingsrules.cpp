/*
 * Supplies the settings window with its display texts, choice lists and checks, and stores what
 * the user entered. Storing runs the checks first, then writes the database settings, then the
 * local settings file, and stops at the first failure. Limits of numeric fields come from one
 * lookup in the table of database keys, which the font and scanner port code both use. The
 * functions work on their arguments alone; errors go out through optional pointers together with
 * the page that needs attention.
 */
#include "services/settingsrules.h"

#include "db/csvformat.h"
#include "services/localsettings.h"
#include "services/shellrules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace services {

// Works on a copy, so the caller's settings stay as they are; uniqueCode comes out true whatever
// was stored.
DbSettings settingsWindowStart(const DbSettings& stored)
{
    DbSettings s = stored;
    s.prodBase.uniqueCode = true;
    return s;
}

QString fontDisplayText(const FontSettings& font)
{
    // Name "Arial", size 10 and bold set give "Arial, 10, Bold"; without bold the text ends after
    // the size.
    QString text = font.name + u", "_s + QString::number(font.size);
    if (font.bold)
        text += u", Bold"_s;
    return text;
}

FontSettings chosenFont(const QString& family, int pointSize, bool bold, bool italic)
{
    // A blank family keeps the name that a default-constructed FontSettings carries.
    FontSettings f;
    if (!family.trimmed().isEmpty())
        f.name = family;
    // The size is forced into the range of the stored key, so a picked size outside it becomes the
    // nearest limit. std::clamp requires that the minimum does not exceed the maximum.
    const IntRange range = settingRange(u"ProdBase"_s, u"Font.Size"_s);
    f.size = std::clamp(pointSize, range.minimum, range.maximum);
    // Bold survives only without italic: a bold italic choice gives false here.
    f.bold = bold && !italic;
    return f;
}

IntRange settingRange(const QString& section, const QString& key)
{
    const std::optional<DbSettingKey> k = findDbSettingKey(section, key);
    // An unknown key and a key that is not an integer both give a default IntRange, with no
    // separate error signal for the caller.
    if (!k || k->type != DbSettingType::Integer)
        return {};
    return {k->minimum, k->maximum};
}

QStringList codePageNames()
{
    return {csv::codePageName(csv::CodePageWindows1251), csv::codePageName(csv::CodePageCp866),
            csv::codePageName(csv::CodePageUtf8)};
}

QString driverWebPage(const QString& ip, int port)
{
    return u"http://"_s + ip.trimmed() + u':' + QString::number(port);
}

QString driverSupportPage()
{
    return u"https://orbelix.ru/support/korvanex/"_s;
}

QString driverSupportLinkText()
{
    return u"Драйвер ККТ KORVANEX"_s;
}

QString traceLogFolder(const QString& dataDir)
{
    return QDir(dataDir).filePath(u"TraceLog"_s);
}

QString logFolderToOpen(const QString& dataDir)
{
    const QString logs = traceLogFolder(dataDir);
    // The data folder is opened instead when the log folder does not exist or when a plain file
    // bears its name.
    return QFileInfo(logs).isDir() ? logs : dataDir;
}

namespace {

// COM N of a port of this computer: ttyS<k> is COM k+1 (the device the scanner opens), COM<n> is n.
int comNumber(const QString& portName)
{
    // "ttyS0" gives 1, "com3" gives 3 and "ttyUSB0" gives 0. The limit of three digits also keeps
    // toInt() from overflowing.
    static const QRegularExpression pattern(u"^(?:ttyS|COM)(\\d{1,3})$"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(portName);
    if (!m.hasMatch())
        return 0;
    const int n = m.captured(1).toInt();
    return portName.startsWith(u"ttyS"_s, Qt::CaseInsensitive) ? n + 1 : n;
}

}  // namespace

QList<ScannerPortChoice> scannerPortChoices(const QStringList& computerPorts, int storedPort)
{
    const IntRange range = settingRange(u"COMScaner"_s, u"Port"_s);
    QList<ScannerPortChoice> choices;
    for (const QString& name : computerPorts) {
        const int n = comNumber(name);
        // Names that comNumber() does not recognise arrive as 0, so a range that starts above 0
        // drops them here.
        if (n < range.minimum || n > range.maximum)
            continue;
        // "ttyS0" and "COM1" both mean port 1; the name listed first is kept.
        if (std::any_of(choices.cbegin(), choices.cend(), [n](const ScannerPortChoice& c) { return c.port == n; }))
            continue;
        choices.append({n, QString::number(n) + u" ("_s + name + u')'});
    }
    // A stored port that the computer does not list is still offered, marked as absent, so the
    // window can show the value in use.
    if (storedPort >= range.minimum && storedPort <= range.maximum &&
        std::none_of(choices.cbegin(), choices.cend(),
                     [storedPort](const ScannerPortChoice& c) { return c.port == storedPort; })) {
        const QString device = QFileInfo(scannerDeviceName(storedPort)).fileName();
        choices.append({storedPort, QString::number(storedPort) + u" ("_s + device + u", нет в системе)"_s});
    }
    // Sorting comes after the stored port is appended, so that port takes its place by number.
    // Port numbers are unique by now, so equal elements cannot occur.
    std::sort(choices.begin(), choices.end(),
              [](const ScannerPortChoice& a, const ScannerPortChoice& b) { return a.port < b.port; });
    return choices;
}

bool checkDatabasePathField(const QString& path, QString* error)
{
    if (!path.trimmed().isEmpty())
        return true;
    if (error)
        *error = u"Не указан файл базы данных программы"_s;
    return false;
}

bool checkSettingsWindow(const DbSettings& settings, const QString& databasePath, QString* error, SettingsPage* page)
{
    // Fills whichever pointers the caller gave and returns false, so each check can report and
    // leave in one statement. Only the first failure is reported.
    const auto refuse = [&](SettingsPage where, const QString& message) {
        if (error)
            *error = message;
        if (page)
            *page = where;
        return false;
    };
    // A local text gives the checks a valid target even when the caller passes no error pointer.
    QString message;
    if (!checkDatabasePathField(databasePath, &message))
        return refuse(SettingsPage::Database, message);
    if (settings.driver.ip.trimmed().isEmpty())
        return refuse(SettingsPage::Driver, u"Не указан IP-адрес драйвера ККТ"_s);
    // The separator is not trimmed, unlike the address above, because a blank or a tab can be a
    // separator.
    if (settings.csvImport.separator.isEmpty())
        return refuse(SettingsPage::Import, u"Не указан разделитель между полями для импорта из файла"_s);
    if (settings.csvExport.separator.isEmpty())
        return refuse(SettingsPage::Export, u"Не указан разделитель между полями для экспорта в файл"_s);
    // What the fields cannot hold anyway (ranges, layouts), in the words of the settings store.
    const struct {
        DbSettingsPart part;
        SettingsPage page;
    } groups[] = {
        {DbSettingsPart::Driver, SettingsPage::Driver},        {DbSettingsPart::ProdBase, SettingsPage::Products},
        {DbSettingsPart::Sales, SettingsPage::View},           {DbSettingsPart::Scanner, SettingsPage::Scanner},
        {DbSettingsPart::CsvImport, SettingsPage::Import},     {DbSettingsPart::CsvExport, SettingsPage::Export},
        {DbSettingsPart::CsvExportLines, SettingsPage::Export}};
    // Groups are checked in table order, so that order decides which page is named when several
    // are wrong. Both export groups lead to the same page.
    for (const auto& g : groups) {
        if (!checkDbSettings(settings, g.part, &message))
            return refuse(g.page, message);
    }
    return true;
}

bool storeSettingsWindow(TDBHelper& db, const DbSettings& settings, LocalSettings& local, const QString& databasePath,
                         QString* error, SettingsPage* page)
{
    if (!checkSettingsWindow(settings, databasePath, error, page))
        return false;
    // The database comes before the local file: if it refuses, the local path stays unchanged.
    if (!saveDbSettings(db, settings, settingsWindowParts, error))
        return false;
    local.setDatabasePath(databasePath.trimmed());
    // An unmodified local file counts as success and is not written.
    return !local.isModified() || local.save(error);
}

QString addedLayoutKey()
{
    return u"PROD_NAME"_s;
}

QString defaultLayoutQuestion()
{
    return u"Установить список полей по умолчанию?"_s;
}

QString markColumnSetupTitle()
{
    return u"Отметка"_s;
}

int gridSetupHeight(int lineHeight, int entries)
{
    // A line height of 20 and 5 entries give 230. Negative arguments count as 0, so the result
    // does not fall below 130.
    return std::max(lineHeight, 0) * std::max(entries, 0) + 130;
}

QList<GridSetupEntry> gridSetupEntries(QList<GridSetupEntry> columns, const LocalSettings& local)
{
    for (GridSetupEntry& e : columns) {
        // A column without a stored choice keeps the visibility it came with.
        if (const std::optional<bool> stored = local.productColumnVisible(e.field))
            e.visible = *stored;
    }
    return columns;
}

void storeGridSetup(LocalSettings& local, const QList<GridSetupEntry>& entries)
{
    // Only sets the values in `local`; saving them is left to the caller.
    for (const GridSetupEntry& e : entries)
        local.setProductColumnVisible(e.field, e.visible);
}

}  // namespace services
