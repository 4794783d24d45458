/*
 * Decides what the settings, CSV layout and grid setup windows show and store, without touching a
 * widget. Limits come from the key table of the database settings through settingRange(), which
 * the font and scanner port rules share. On OK, storeSettingsWindow() runs the checks, then writes
 * the database settings, then the local file. The grid setup functions work on LocalSettings in
 * memory and leave the saving to their caller.
 */
#include "services/settings/settingsrules.h"

#include "services/products/scannerinput.h"

#include "db/csv/csvformat.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/localsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace services {

// Works on a copy, so a caller that compares the window's values with `stored` sees uniqueCode as
// changed if it was off.
DbSettings settingsWindowStart(const DbSettings& stored)
{
    DbSettings s = stored;
    s.prodBase.uniqueCode = true;
    return s;
}

QString fontDisplayText(const FontSettings& font)
{
    QString text = font.name + u", "_s + QString::number(font.size);
    if (font.bold)
        text += u", Bold"_s;
    return text;
}

// A blank family keeps the default name of FontSettings. The size is clamped because Qt reports a
// point size of -1 for a font set in pixels, which becomes the minimum here.
FontSettings chosenFont(const QString& family, int pointSize, bool bold, bool italic)
{
    FontSettings f;
    if (!family.trimmed().isEmpty())
        f.name = family;
    const IntRange range = settingRange(u"ProdBase"_s, u"Font.Size"_s);
    f.size = std::clamp(pointSize, range.minimum, range.maximum);
    f.bold = bold && !italic;
    return f;
}

// An unknown key, or one that is not an integer, gives the range 0..0. Clamping to it yields 0, so
// the section and key passed in have to match the key table.
IntRange settingRange(const QString& section, const QString& key)
{
    const std::optional<DbSettingKey> k = findDbSettingKey(section, key);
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
    // Set by the installation that ships the driver (VESTROLA_DRIVER_SUPPORT_URL); no address is guessed.
    return QStringLiteral(VESTROLA_DRIVER_SUPPORT_URL);
}

QString driverSupportLinkText()
{
    return u"Драйвер ККТ KORVANEX"_s;
}

QString traceLogFolder(const QString& dataDir)
{
    return QDir(dataDir).filePath(u"TraceLog"_s);
}

QString traceLogFileName()
{
    return u"Vestrola.log"_s;
}

QString logFolderToOpen(const QString& dataDir)
{
    const QString logs = traceLogFolder(dataDir);
    // A plain file named like the folder also leads to the data folder, which is returned without
    // a check that it exists.
    return QFileInfo(logs).isDir() ? logs : dataDir;
}

namespace {}  // namespace

// Entries are numbered from 1 by their place in the scanner order and stop at the setting's
// maximum. With two ports present and 5 stored, the box offers 1, 2 and then 5 marked as missing.
QList<ScannerPortChoice> scannerPortChoices(const QStringList& computerPorts, int storedPort)
{
    // Port N is the device the scanner reader opens for N: the N-th port of the scanner order.
    const IntRange range = settingRange(u"COMScaner"_s, u"Port"_s);
    const QStringList order = scannerPortOrder(computerPorts);
    QList<ScannerPortChoice> choices;
    for (qsizetype i = 0; i < order.size() && i < range.maximum; ++i)
        choices.append({int(i + 1), QString::number(i + 1) + u" ("_s + order[i] + u')'});
    // A stored number up to order.size() is in the list already. A higher one is added, if in
    // range, so that the box can show the current choice instead of silently moving to another
    // port.
    if (storedPort > order.size() && storedPort >= range.minimum && storedPort <= range.maximum) {
        const QString device = QFileInfo(scannerDevicePath(storedPort, computerPorts)).fileName();
        choices.append({storedPort, QString::number(storedPort) + u" ("_s + device + u", нет в системе)"_s});
    }
    return choices;
}

Result<> checkDatabasePathField(const QString& path)
{
    if (!path.trimmed().isEmpty())
        return {};
    return Failure(u"Не указан файл базы данных программы"_s);
}

// Stops at the first problem. The fields the user types come first, so their own messages win over
// the general ones of the settings store. `page` is written only on a refusal and may be null.
Result<> checkSettingsWindow(const DbSettings& settings, const QString& databasePath, SettingsPage* page)
{
    const auto refuse = [&](SettingsPage where, const QString& message) {
        if (page)
            *page = where;
        return Result<>(Failure(message));
    };
    if (Result<> given = checkDatabasePathField(databasePath); !given)
        return refuse(SettingsPage::Database, given.error());
    if (settings.driver.ip.trimmed().isEmpty())
        return refuse(SettingsPage::Driver, u"Не указан IP-адрес драйвера ККТ"_s);
    // Tested without trimming, so a single space or a tab counts as a given separator.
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
    // The order of the table decides which refusal is reported when several groups fail. Both
    // export parts lead to the same page.
    for (const auto& g : groups) {
        if (Result<> fits = checkDbSettings(settings, g.part); !fits)
            return refuse(g.page, fits.error());
    }
    return {};
}

// The local file comes last: if the database refuses the settings, the path is not changed even in
// memory. If local.save() fails, the database settings are already written; the local changes stay
// marked as modified, so another OK tries them again. A failure to write leaves `page` as it was.
Result<> storeSettingsWindow(TDBHelper& db, const DbSettings& settings, LocalSettings& local,
                             const QString& databasePath, SettingsPage* page)
{
    if (Result<> checked = checkSettingsWindow(settings, databasePath, page); !checked)
        return checked;
    if (Result<> saved = saveDbSettings(db, settings, settingsWindowParts); !saved)
        return saved;
    local.setDatabasePath(databasePath.trimmed());
    // Covers changes made to `local` earlier as well, not just the path; they are saved along with
    // it.
    if (!local.isModified())
        return {};
    return local.save();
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
    // Negative arguments count as zero, so the height never falls below 130. Ten lines of 20
    // pixels give 330.
    return std::max(lineHeight, 0) * std::max(entries, 0) + 130;
}

// The list is taken by value and returned changed; order and titles stay as given.
QList<GridSetupEntry> gridSetupEntries(QList<GridSetupEntry> columns, const LocalSettings& local)
{
    for (GridSetupEntry& e : columns) {
        if (const std::optional<bool> stored = local.productColumnVisible(e.field))
            e.visible = *stored;
    }
    return columns;
}

// Changes the document in memory only, so local.save() has to follow. If no flag differs from the
// stored one, isModified() is not raised.
void storeGridSetup(LocalSettings& local, const QList<GridSetupEntry>& entries)
{
    for (const GridSetupEntry& e : entries)
        local.setProductColumnVisible(e.field, e.visible);
}

}  // namespace services
