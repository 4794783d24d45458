/*
 * Supplies the fixed texts, start-up checks and path rules of the program's shell as free
 * functions that keep nothing between calls. Checks report in the form their caller shows: an
 * EngineCheck naming the file looked for, or an optional message that is empty when the path may
 * be used. Database paths are first sorted into server and local ones, and the file system is
 * asked only about local ones. Window bounds and the scanner panel are worked out from the values
 * passed in.
 */
#include "services/mainwindow/shellrules.h"

#include "db/firebird/dbpath.h"

#include "db/files/dbfiles.h"
#include "db/firebird/fbapi.h"
#include "db/store/tdbhelper.h"
#include "services/settings/localsettings.h"
#include "util/version.h"

#include <firebird/Interface.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace services {

QString appTitle()
{
    return u"Vestrola v"_s + GetProgramVersion();
}

QString startupCaption()
{
    return u"Vestrola"_s;
}

QString alreadyRunningText()
{
    return u"Одна копия программы уже запущена"_s;
}

QString anotherDatabaseQuestion()
{
    return u"Открыть другой файл базы данных?"_s;
}

QString registerSetupQuestion()
{
    return u"В справочнике касс необходимо задать параметры ККТ\r\n\r\nСделать это сейчас?"_s;
}

QString baseVersionMissingText()
{
    return u"В настройке программы в параметрах ККТ\r\nне указана версия базы товаров.\r\n\r\n"
           u"Версию базы можно узнать в меню ККТ: \r\n\r\n\"ПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ БД\"."_s;
}

QString restartNoticeText()
{
    return u"Для вступления изменений в силу\r\nпрограмма будет перезапущена"_s;
}

QString databaseFileFilter()
{
    return u"*.fdb (*.fdb);;*.* (*)"_s;
}

QString databaseOpenFileFilter()
{
    return u"*.fdb, *.fbk (*.fdb *.fbk);;*.fdb (*.fdb);;*.fbk (*.fbk);;*.* (*)"_s;
}

WindowBounds mainWindowBounds(const LocalSettings& ini, const QSize& screen)
{
    // The size has to be read first, because centring uses the height and width actually in force.
    // Each axis is treated apart: with a screen 1080 high, a height of 600 and no stored Top, top
    // becomes 540 - 300 = 240, while a stored Left stays as read.
    WindowBounds b = ini.windowBounds(LocalSettings::MainForm, LocalSettings::mainFormDefaultBounds(screen));
    if (!ini.valueExists(LocalSettings::MainForm, u"Top"_s))
        b.top = screen.height() / 2 - b.height / 2;
    if (!ini.valueExists(LocalSettings::MainForm, u"Left"_s))
        b.left = screen.width() / 2 - b.width / 2;
    return b;
}

ScannerPanelState scannerPanelState(bool enabled, int port, bool opened)
{
    // The port number and the opened flag count only while the scanner is enabled; a disabled one
    // gets no colour of its own.
    if (!enabled)
        return {u"Сканер ШК: отключен"_s, std::nullopt};
    return {u"Сканер ШК: COM"_s + QString::number(port), opened ? 0xC4FFC4u : 0xFFA6A6u};
}

QString scannerDisableQuestion(int port)
{
    return u"Порт COM"_s + QString::number(port) + u" сканера ШК недоступен               "_s + u"\r\n"_s + u"\r\n"_s +
           u"Отключить использование сканера?"_s;
}

EngineCheck checkDatabaseEngine()
{
    EngineCheck check;
    // The client library is linked; where it was loaded from tells the folder of the engine it belongs to.
    Dl_info info{};
    QString client;
    // dladdr maps the address of a function to the shared object that holds it and returns 0 when
    // it finds none. The path comes in the system's file name encoding, hence decodeName.
    if (dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) != 0 && info.dli_fname)
        client = QFile::decodeName(info.dli_fname);
    if (client.isEmpty() || !QFileInfo::exists(client)) {
        check.lookedFor = client.isEmpty() ? u"libfbclient.so.2"_s : client;
        return check;
    }
    QString pluginDir;
    // The client library itself is asked for its plugin folder, so a configured location wins over
    // the guess below. Each pointer is tested, and a null one leaves pluginDir empty.
    if (Firebird::IMaster* master = vestrola::db::FbApi::master()) {
        if (Firebird::IConfigManager* config = master->getConfigManager()) {
            if (const char* dir = config->getDirectory(Firebird::IConfigManager::DIR_PLUGINS))
                pluginDir = QFile::decodeName(dir);
        }
    }
    // Fallback relative to the client library: /usr/lib/libfbclient.so.2 leads to
    // /usr/lib/firebird/3.0/plugins.
    if (pluginDir.isEmpty())
        pluginDir = QFileInfo(client).absolutePath() + u"/firebird/3.0/plugins"_s;
    // Only the presence of the plugin file is checked; nothing is loaded here.
    const QString engine = QDir(pluginDir).filePath(u"libEngine12.so"_s);
    if (!QFileInfo::exists(engine)) {
        check.lookedFor = engine;
        return check;
    }
    check.ok = true;
    return check;
}

QString engineMissingText(const QString& lookedFor)
{
    return u"Не удается запустить программу\r\n\r\nНе найден файл\r\n\r\n"_s + lookedFor;
}

std::optional<QString> checkNewDatabaseTarget(const QString& path)
{
    // A server's database is not a file here: opening it tells whether it exists.
    if (vestrola::db::isRemoteDatabasePath(path))
        return std::nullopt;
    // exists() is also true for a folder, so the name of an existing folder is refused as well.
    if (QFileInfo::exists(path))
        return u"Файл уже существует. Укажите другое имя файла."_s;
    return std::nullopt;
}

std::optional<QString> checkOpenDatabaseTarget(const QString& path)
{
    if (vestrola::db::isRemoteDatabasePath(path))
        return std::nullopt;
    // isFile() is false for a folder, so a folder is refused here like a missing file.
    if (!QFileInfo(path).isFile())
        return u"Указанного файла не существует. Укажите другой файл."_s;
    return std::nullopt;
}

Result<> copyOpenDatabase(TDBHelper& db, const QString& target)
{
    // The database layer's "save as": refused onto the open file, written beside the target and renamed into
    // place when complete, the open file connected again afterwards.
    return vestrola::db::SaveDatabaseAs(db, target, true);
}

bool databaseSwitchedInSettings(const QString& iniDatabase, const QString& openDatabase)
{
    return iniDatabase.toUpper() != openDatabase.toUpper();
}

QString helpFileName(HelpFile file)
{
    return file == HelpFile::UserGuide ? u"Vestrola.pdf"_s : u"vestrola_history.pdf"_s;
}

QString helpFilePath(const QString& programDir, HelpFile file, bool* found)
{
    const QString beside = QDir(programDir).filePath(helpFileName(file));
    // cleanPath folds the "..": /opt/app/bin gives /opt/app/share/vestrola/ plus the file name.
    const QString shared = QDir::cleanPath(programDir + u"/../share/vestrola/"_s + helpFileName(file));
    // The order of the list is the priority: a copy in the program's folder hides the shared one.
    // `found` may be null and is otherwise written on both ways out.
    for (const QString& candidate : {beside, shared}) {
        if (QFileInfo(candidate).isFile()) {
            if (found)
                *found = true;
            return candidate;
        }
    }
    if (found)
        *found = false;
    return beside;
}

QString helpFileMissingText(const QString& path)
{
    return u"Не найден файл \r\n\r\n"_s + path;
}

}  // namespace services
