#pragma once

#include "reports/engine/reportscript.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TDM;
class ReportScriptQuery;

// The program's own settings file as print forms see it (IniFile_ functions): raw texts by section and key.
struct ReportIniAccess {
    std::function<std::optional<QString>(const QString& section, const QString& key)> read;
    std::function<bool(const QString& section, const QString& key, const QString& value)> write;
};

// What the calling window knows when it prints: the chosen base and register, the current product, the sales
// journal's register and period.
struct ReportContext {
    qint64 baseId = 0;
    QString baseVersion;
    QString baseName;
    qint64 kktId = -1;
    qint64 kktBaseId = -1;
    QString kktName;
    int kktModel = 0;
    QString kktFactoryNum;
    int kktPortNum = 0;
    QString kktPortType;
    qint64 currentProductId = 0;
    qint64 salesKktId = 0;
    QString salesKktName;
    QDateTime salesBeginDate;
    QDateTime salesEndDate;
    QSet<qint64> selectedProducts;
};

// Everything the functions and variables of print forms reach. Pointers may be null (no database open).
struct ReportHost {
    ReportContext context;
    TDM* sql = nullptr;                  // SQL* functions
    ReportScriptQuery* query = nullptr;  // DBDataSet1_* functions
    ReportIniAccess ini;
};

// The category under which the program's functions are offered.
inline const QString ReportFunctionCategory = QStringLiteral("Vestrola");

// Registers the program's functions with their signatures and descriptions and answers the program's variables
// (names compared without regard to case). The host must outlive the evaluator's use.
void AddUserFunctions(reports::Evaluator& evaluator, ReportHost& host);

// Value of a program variable, nullopt for a name that is not one.
std::optional<QVariant> ReportVariableValue(const ReportHost& host, const QString& name);
