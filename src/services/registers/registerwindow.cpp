/*
 * Copies the saved settings into the register-exchange object and the base-file helper, and holds
 * the small rules and Russian texts used around register operations. The two configure functions
 * only write into the object they are given. The other functions keep no state: the text of the
 * port box becomes a PortTarget that selects captions, and a dialog's filter index becomes a
 * BaseFileKind that selects a suffix. Disk access happens in saveImportErrors alone, whose path
 * argument is what importErrorsFilePath builds and importErrorsQuestion displays.
 */
#include "services/registers/registerwindow.h"

#include "kkt/files/basefiles.h"
#include "kkt/flows/tkkthelper.h"
#include "services/settings/dbsettings.h"
#include "services/settings/settingsrules.h"

#include <QDir>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace services {

void configureKktHelper(TKKTHelper& helper, TDBHelper* db, const QString& dataDir, const DbSettings& settings,
                        const GridSort& sort)
{
    // Comes first, so that the defaults it sets cannot overwrite the settings applied below.
    helper.applyDefaults();
    helper.setDBHelper(db);
    helper.setAppDataDir(dataDir);
    helper.setDriverIP(settings.driver.ip);
    helper.setDriverPort(settings.driver.port);
    // Folder and file name come from the same two functions configureBaseFileHelper uses, so
    // exchange and base-file operations share one log location.
    helper.ECR().SetLogParams(settings.driver.logFileEnabled, traceLogFolder(dataDir), traceLogFileName());
    helper.setProdListSortField(sort.field);
    helper.setProdListSortDir(sort.descending);
    const CsvExportSettings& csv = settings.csvExport;
    helper.setCsvExpFieldList(csv.fields);
    helper.setCsvExpSeparator(csv.separator);
    helper.setCsvExpCommaValues(csv.commaValues);
    helper.setCsvExpCodePage(csv.codePage);
    helper.setCsvExpExtStr(csv.extraLines);
}

void configureBaseFileHelper(TBaseFileHelper& files, TDBHelper* db, const QString& dataDir, const DbSettings& settings)
{
    files.DBHelper = db;
    files.DriverAddress = settings.driver.ip;
    files.DriverPort = settings.driver.port;
    files.LogEnabled = settings.driver.logFileEnabled;
    files.LogDirectory = traceLogFolder(dataDir);
    files.LogFileName = traceLogFileName();
    files.UniqueBarCode = settings.prodBase.uniqueBarCode;
}

// Compares the whole text exactly, including case. Text that matches neither special name, for
// example "COM1", counts as a port.
PortTarget portTarget(const QString& portBoxText)
{
    if (portBoxText == TKKTHelper::filePortName())
        return PortTarget::File;
    if (portBoxText == TKKTHelper::ftpPortName())
        return PortTarget::Ftp;
    return PortTarget::Port;
}

QString writeBaseCaption(PortTarget target)
{
    switch (target) {
        case PortTarget::File:
            return u"Записать базу товаров в CFG файл"_s;
        case PortTarget::Ftp:
            return u"Загрузить базу товаров на FTP-сервер"_s;
        // Port shares the final return, so the function still yields a caption for a value outside
        // the enum.
        case PortTarget::Port:
            break;
    }
    return u"Загрузить базу товаров в ККТ"_s;
}

QString readBaseCaption(PortTarget target)
{
    switch (target) {
        case PortTarget::File:
            return u"Прочитать базу товаров из CFG файла"_s;
        case PortTarget::Ftp:
            return u"Прочитать базу товаров с FTP-сервера"_s;
        case PortTarget::Port:
            break;
    }
    return u"Прочитать базу товаров из ККТ"_s;
}

// Looks for a fragment anywhere in the message, so text added before or after it does not matter.
// The match is case-sensitive: rewording these messages where they are produced means changing the
// fragments here too.
bool progressStopAllowed(const QString& progressMessage)
{
    return progressMessage.contains(u"Загрузка данных"_s) || progressMessage.contains(u"Чтение данных"_s);
}

ProgressBarState ftpProgressBar(qint64 value, qint64 maximum, qint64 previous)
{
    // A positive maximum also gives qBound a valid range. With a maximum of 100, a value of 120 is
    // shown as 100 and -3 as 0; `previous` plays no part.
    if (maximum > 0)
        return {qBound<qint64>(0, value, maximum), maximum};
    // Here `value` is ignored. From 95 the bar goes to 100 and is shown full once; the next call
    // computes 105 and restarts at 0.
    const qint64 next = previous + 5;
    return {next > 100 ? 0 : next, 100};
}

// Reads the pieces two at a time and drops a last piece that has no partner: "a|*.a|b" gives "a
// (*.a)". An empty string gives an empty filter.
QString qtFileFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // "*.*" of the stored filters means every file; Qt's dialog reads it as names with a dot.
        if (pattern == u"*.*")
            pattern = u"*"_s;
        entries.append(parts[i] + u" ("_s + pattern + u')');
    }
    return entries.join(u";;"_s);
}

QString registersMissingText()
{
    return u"В справочнике касс необходимо задать параметры ККТ"_s;
}

QString registerListEmptyText()
{
    return u"В справочнике касс не задан список ККТ"_s;
}

QString operationDoneText()
{
    return u"Операция успешно завершена"_s;
}

QString baseFileFilter()
{
    return u"*.cfg|*.cfg|*.csv|*.csv|*.json|*.json"_s;
}

// The indexes follow the order of the pairs in baseFileFilter, so reordering one means reordering
// the other. Casting the index to the enum would not work, because the enum starts at 1: index 1
// is Csv, whose value is 2.
std::optional<BaseFileKind> baseFileKind(int filterIndex)
{
    switch (filterIndex) {
        case 0:
            return BaseFileKind::Cfg;
        case 1:
            return BaseFileKind::Csv;
        case 2:
            return BaseFileKind::Json;
        default:
            return std::nullopt;
    }
}

// The suffix has no leading dot; code that builds a file name from it has to add one.
QString baseFileSuffix(BaseFileKind kind)
{
    switch (kind) {
        case BaseFileKind::Csv:
            return u"csv"_s;
        case BaseFileKind::Json:
            return u"json"_s;
        case BaseFileKind::Cfg:
            break;
    }
    return u"cfg"_s;
}

QString noBaseShownText()
{
    return u"Не выбрана база товаров"_s;
}

QString importCsvClearQuestion()
{
    return u"Таблица базы товаров не пуста\r\n\r\nОчистить таблицу перед импортом?"_s;
}

QString importReplaceQuestion()
{
    return u"Перед импортом таблица базы товаров будет очищена\r\n\r\nПродолжить?"_s;
}

QString importDoneText()
{
    return u"Импорт успешно завершен"_s;
}

QString exportDoneText()
{
    return u"Экспорт успешно завершен"_s;
}

QString importInProgressText()
{
    return u"  Импорт данных ..."_s;
}

QString importErrorsFilePath(const QString& dataDir)
{
    QString dir = dataDir;
    // Adds a separator only when one is needed: "data" and "data/" both give "data/import
    // errors.txt". An empty folder gets none, which leaves a name relative to the working
    // directory instead of one in the root.
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + u"import errors.txt"_s;
}

Result<> saveImportErrors(const QString& path, const QStringList& errors)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an earlier error list intact. Without the Text flag the CR LF pairs below are written
    // unchanged on every platform.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(file.errorString());
    QByteArray data;
    for (const QString& line : errors)
        data += line.toUtf8() + "\r\n";
    // After a short write commit() is not reached, and the destructor discards the temporary file.
    // An empty list passes this test and produces an empty file.
    if (file.write(data) != data.size() || !file.commit())
        return Failure(file.errorString());
    return {};
}

QString importErrorsQuestion(bool skipRecords, const QString& path)
{
    // The parentheses limit the choice to the middle sentence; without them "+" would bind before
    // "?:" and the whole text would become part of the condition.
    return u"В процессе импорта были обнаружены товары\r\nс некорректными параметрами.\r\n"_s +
           (skipRecords ? u"Эти товары не были добавлены в базу."_s
                        : u"Эти параметры были заменены значениями"_s + u"\r\n"_s + u"по умолчанию."_s) +
           u"\r\n\r\n"_s + u"Список ошибок помещен в файл "_s + u"\r\n"_s + QDir::toNativeSeparators(path) +
           u"\r\n\r\n"_s + u"Открыть указанный файл?"_s;
}

QString testBaseCaption()
{
    return u"Тестовая база"_s;
}

QString testBasePrompt()
{
    return u"Введите кол-во товаров"_s;
}

QString testBaseReplaceQuestion()
{
    return u"Таблица базы товаров не пуста\r\n\r\nУдалить все товары базы и создать тестовую базу?"_s;
}

}  // namespace services
