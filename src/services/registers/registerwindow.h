#pragma once

// Rules of the register operations and the base files as the desktop program shows them: how the register-exchange
// object is set up from the settings, what the port box means for captions and the progress window, the file
// dialogs' filters, and the texts of the base file import and export.

#include "services/settings/localsettings.h"
#include "util/result.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDBHelper;
class TKKTHelper;
class TBaseFileHelper;

namespace services {

struct DbSettings;

// The register-exchange object as the main window hands it to a workflow: the database, the data folder (its
// temporary files and the exchange log under "TraceLog"), the helper's own limits (applyDefaults()), the driver
// address of "DriverKKT", the product order of the table and the CSV export layout.
void configureKktHelper(TKKTHelper& helper, TDBHelper* db, const QString& dataDir, const DbSettings& settings,
                        const GridSort& sort);

// The base-file helper of the import and export (the window and vestrola-cli): the database, the driver address
// and log of "DriverKKT" (the log under the data folder's "TraceLog") and "ProdBase"/"UniqueBarCode".
void configureBaseFileHelper(TBaseFileHelper& files, TDBHelper* db, const QString& dataDir, const DbSettings& settings);

// Where the port box sends an operation.
enum class PortTarget { Port, File, Ftp };
PortTarget portTarget(const QString& portBoxText);

// Captions of the write and read items (and the hints of their tool buttons) for the port box's target.
QString writeBaseCaption(PortTarget target);
QString readBaseCaption(PortTarget target);

// "Прервать" of the progress window is enabled only while the driver transfers the base.
bool progressStopAllowed(const QString& progressMessage);

// The bar of an FTP upload: with a total the bytes sent; without one a bar of 0..100 that moves on by 5 per call
// and starts again after 100 (`previous` is the bar's value before this call).
struct ProgressBarState {
    qint64 value = 0;
    qint64 maximum = 100;
};
ProgressBarState ftpProgressBar(qint64 value, qint64 maximum, qint64 previous);

// "*.cfg|*.cfg|*.*|*.*" (description|pattern pairs) as a filter of Qt's file dialog ("*.cfg (*.cfg);;*.* (*)").
QString qtFileFilter(const QString& pairs);

// Messages of the register operations.
QString registersMissingText();  // "В справочнике касс необходимо задать параметры ККТ"
QString registerListEmptyText();  // "В справочнике касс не задан список ККТ" (choosing a register)
QString operationDoneText();  // "Операция успешно завершена"

// ---- Base files

enum class BaseFileKind { Cfg = 1, Csv = 2, Json = 3 };

// The filter of the import and export dialogs; its entries in this order give the kind.
QString baseFileFilter();  // "*.cfg|*.cfg|*.csv|*.csv|*.json|*.json"
// The kind of the dialog's filter entry (0-based); nullopt for an entry the filter does not have.
std::optional<BaseFileKind> baseFileKind(int filterIndex);
// "cfg", "csv" or "json".
QString baseFileSuffix(BaseFileKind kind);

QString noBaseShownText();         // "Не выбрана база товаров"
QString importCsvClearQuestion();  // Yes/No/Cancel before a CSV import into a non-empty table
QString importReplaceQuestion();   // before a JSON or CFG import replaces a non-empty table
QString importDoneText();          // "Импорт успешно завершен"
QString exportDoneText();          // "Экспорт успешно завершен"
QString importInProgressText();    // status panel during an import: "  Импорт данных ..."

// The file of the rows a CSV import refused or changed: DataDir + "import errors.txt".
QString importErrorsFilePath(const QString& dataDir);
// Writes the rows one a line (UTF-8, CR LF).
Result<> saveImportErrors(const QString& path, const QStringList& errors);
// The question after a CSV import with errors; `skipRecords`: the rows were left out (else given default values).
QString importErrorsQuestion(bool skipRecords, const QString& path);

// The test base: the caption and prompt of the count box.
QString testBaseCaption();  // "Тестовая база"
QString testBasePrompt();   // "Введите кол-во товаров"
// Asked before a test base replaces the products of a base that holds some.
QString testBaseReplaceQuestion();

}  // namespace services
