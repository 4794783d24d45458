/*
 * Connects template expressions and scripts with the program: named values from the report
 * context, amounts in words, rounding, code tables, SQL, the script query and the ini file.
 * AddUserFunctions registers all of it in an Evaluator, with ReportVariableValue answering the
 * variable names. Many of the registered lambdas hold references into the ReportHost, so the host
 * must outlive the evaluator, and a pointer or callback changed in the host later takes effect at
 * the next call. Without SQL, query or ini access the functions return neutral values or the
 * caller's default. Arguments are read with value(n), which gives an invalid QVariant for a
 * missing one.
 */
#include "reports/reportfunctions.h"

#include "model/fiscaltables.h"
#include "reports/engine/reportformat.h"
#include "reports/numberwords.h"
#include "reports/reportquery.h"
#include "reports/tdm.h"
#include "util/commonhelper.h"
#include "util/currency.h"

#include <cmath>

using reports::Evaluator;
using reports::valueBool;
using reports::valueNumber;
using reports::valueText;
using Args = const QVariantList&;

namespace {

// A number that fromDouble does not accept becomes a default Currency, so the functions using it
// have no error path of their own.
Currency money(const QVariant& v)
{
    return Currency::fromDouble(valueNumber(v)).value_or(Currency());
}

// The settings file's own forms: "." as decimal point, dates as yyyy-MM-dd (dd.MM.yyyy is read too).
QString iniFloatText(double v)
{
    // Every comma in the text is turned into a point, so 12,5 is stored as 12.5.
    return reports::valueText(v).replace(u',', u'.');
}

QDate iniDate(const QString& text)
{
    // The second form is tried only when the first fails. Text in neither form gives an invalid
    // date, which IniFile_ReadDate takes as the sign to use its default.
    const QDate iso = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return iso.isValid() ? iso : QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

// The name is compared in upper case, so "kkt.id" and "KKT.ID" are the same. nullopt means the
// name is not known here, which differs from a known name with an empty value: only the former is
// passed on to the evaluator's earlier handler.
std::optional<QVariant> ReportVariableValue(const ReportHost& host, const QString& name)
{
    const ReportContext& c = host.context;
    const QString u = name.toUpper();
    if (u == u"PRODBASE.ID")
        return QVariant(c.baseId);
    if (u == u"PRODBASE.BASEVER")
        return QVariant(c.baseVersion);
    if (u == u"PRODBASE.NAME")
        return QVariant(c.baseName);
    if (u == u"KKT.ID")
        return QVariant(c.kktId);
    if (u == u"KKT.BASEID")
        return QVariant(c.kktBaseId);
    if (u == u"KKT.NAME")
        return QVariant(c.kktName);
    if (u == u"KKT.MODEL")
        return QVariant(qint64(c.kktModel));
    if (u == u"KKT.FACTORYNUM")
        return QVariant(c.kktFactoryNum);
    if (u == u"KKT.PORTNUM")
        return QVariant(qint64(c.kktPortNum));
    if (u == u"KKT.PORTTYPE")
        return QVariant(c.kktPortType);
    // The three SQL names stay known without an SQL object and then give an empty text or false,
    // so the lookup still ends here.
    if (u == u"SQLLASTERRORMESSAGE")
        return QVariant(host.sql ? host.sql->FrSQLLastError() : QString());
    if (u == u"SQLTRANSACTIONACTIVE")
        return QVariant(host.sql ? host.sql->FrSQLTransactionActive() : false);
    if (u == u"SQLTEXT")
        return QVariant(host.sql ? host.sql->FrSQLText() : QString());
    if (u == u"CURRENTPRODUCTID")
        return QVariant(c.currentProductId);
    if (u == u"SALES.KKT.ID")
        return QVariant(c.salesKktId);
    if (u == u"SALES.KKT.NAME")
        return QVariant(c.salesKktName);
    if (u == u"SALES.BEGINDATE")
        return QVariant(c.salesBeginDate);
    if (u == u"SALES.ENDDATE")
        return QVariant(c.salesEndDate);
    return std::nullopt;
}

void AddUserFunctions(Evaluator& ev, ReportHost& host)
{
    // The handler already installed is copied before it is replaced. Reading ev.variableValue
    // inside the lambda instead would make it call itself without end. Names known here win over
    // those of the earlier handler.
    auto hostVariables = ev.variableValue;
    ev.variableValue = [&host, hostVariables](const QString& name, QVariant& value) {
        if (auto v = ReportVariableValue(host, name)) {
            value = *v;
            return true;
        }
        return hostVariables && hostVariables(name, value);
    };
    const QString& cat = ReportFunctionCategory;
    // Captures locals by reference, which is fine because it is called only while this function
    // runs. The lambdas it registers live longer and must not refer to locals in that way.
    auto add = [&](const char16_t* signature, const char16_t* description,
                   std::function<QVariant(Args, Evaluator&)> f) {
        ev.addFunction(QString::fromUtf16(signature), cat, QString::fromUtf16(description), std::move(f));
    };
    // References to the host's own pointer members. Lambdas capturing them still refer to the host
    // after this function returns, and they test the current pointer at each call.
    TDM*& sql = host.sql;
    ReportScriptQuery*& query = host.query;
    // The answer without an SQL object: the script sees false. SQLFieldByName and SQLParamByName
    // return an empty text instead.
    auto noSql = [](Evaluator&) { return QVariant(false); };

    add(u"function MinutesBetween(const ANow, AThen: TDateTime): Int64",
        u"Возвращает разницу в минутах между двумя значениями TDateTime", [](Args a, Evaluator&) {
            const QDateTime x = reports::valueDateTime(a.value(0)), y = reports::valueDateTime(a.value(1));
            if (!x.isValid() || !y.isValid())
                return QVariant(qint64(0));
            // The absolute difference makes the order of the arguments irrelevant, and the
            // division drops an unfinished minute: 119 seconds are 119000 / 60000 = 1. An invalid
            // date on either side has already given 0.
            return QVariant(std::llabs(x.msecsTo(y)) / 60'000);
        });
    // The fraction is cut toward zero, not rounded: 2.9 is worded as 2 and -2.9 as -2.
    add(u"function IntToWord(Value: integer): string", u"Целое число в словарное представление",
        [](Args a, Evaluator&) { return QVariant(IntToWord(qint64(std::trunc(valueNumber(a.value(0)))))); });
    // For 21.01 the result is "двадцать один рубль 01 копейка"; the kopecks keep two digits.
    add(u"function MoneyToWord(Value: currency): string", u"Полный формат (копейки числом)",
        [](Args a, Evaluator&) { return QVariant(MoneyToWord(money(a.value(0)))); });
    // For 2.5 the result is "два рубля пятьдесят копеек ", with the closing blank that MoneyToWord
    // does not have.
    add(u"function AllMoneyToWord(Value: currency): string", u"Полный формат (все словами)",
        [](Args a, Evaluator&) { return QVariant(AllMoneyToWord(money(a.value(0)))); });
    // The value passes through Currency first, so digits beyond its four decimal places do not
    // reach the rounding.
    add(u"function ClassicRound(Value: currency; Digits: integer): currency", u"Округление по правилам арифметики",
        [](Args a, Evaluator&) {
            return QVariant(TCommonHelper::ClassicRound(money(a.value(0)).toDouble(), int(valueNumber(a.value(1)))));
        });
    add(u"function SQLExecute: boolean", u"",
        [&sql, noSql](Args, Evaluator& e) { return sql ? QVariant(sql->FrSQLExec()) : noSql(e); });
    add(u"function SQLClose: boolean", u"",
        [&sql, noSql](Args, Evaluator& e) { return sql ? QVariant(sql->FrSQLClose()) : noSql(e); });
    add(u"function SQLStartTransaction: boolean", u"",
        [&sql, noSql](Args, Evaluator& e) { return sql ? QVariant(sql->FrSQLStartTransaction()) : noSql(e); });
    add(u"function SQLCommitTransaction: boolean", u"",
        [&sql, noSql](Args, Evaluator& e) { return sql ? QVariant(sql->FrSQLCommit()) : noSql(e); });
    add(u"function SQLRollBackTransaction: boolean", u"",
        [&sql, noSql](Args, Evaluator& e) { return sql ? QVariant(sql->FrSQLRollBack()) : noSql(e); });
    // The field goes through reportValue, the same conversion the product and sales tables apply
    // to their cells.
    add(u"function SQLFieldByName(FieldName: string): Variant", u"", [&sql](Args a, Evaluator&) {
        return sql ? reportValue(sql->FrSQLFieldByName(valueText(a.value(0)))) : QVariant(QString());
    });
    add(u"function SQLParamByName(ParamName: string): Variant", u"", [&sql](Args a, Evaluator&) {
        return sql ? sql->FrSQLParamByName(valueText(a.value(0))) : QVariant(QString());
    });
    add(u"function SQLSetParamValue(ParamName: string; Value: Variant): Variant", u"",
        [&sql, noSql](Args a, Evaluator& e) {
            return sql ? sql->FrSQLSetParamValue(valueText(a.value(0)), a.value(1)) : noSql(e);
        });
    add(u"function SQLSetText(Text: string): boolean", u"", [&sql, noSql](Args a, Evaluator& e) {
        return sql ? QVariant(sql->FrSetSQLText(valueText(a.value(0)))) : noSql(e);
    });
    // Only tests the text and drops the number. Blanks around it are accepted; an empty text, a
    // fraction such as 1.5 or a number beyond 64 bits gives false.
    add(u"function TryStrToInt64(Value: string): boolean", u"", [](Args a, Evaluator&) {
        bool ok = false;
        valueText(a.value(0)).trimmed().toLongLong(&ok);
        return QVariant(ok);
    });
    // Here and in the five lookups that follow, the code is cut to an int and passed on as it is;
    // the answer for an unknown code is the table's own.
    add(u"function GetSubjectTypeName(Code: integer): string", u"", [](Args a, Evaluator&) {
        return QVariant(TFFDSubjectTypeCollection::GetSubjectName(int(valueNumber(a.value(0)))));
    });
    add(u"function GetTaxSystemName(Code: integer): string", u"", [](Args a, Evaluator&) {
        return QVariant(TFFDSnoTypeCollection::GetSNOShortName(int(valueNumber(a.value(0)))));
    });
    add(u"function GetTaxName(Code: integer): string", u"",
        [](Args a, Evaluator&) { return QVariant(TFFDTaxTypeCollection::GetTaxName(int(valueNumber(a.value(0))))); });
    add(u"function GetCheckTypeName(CheckType: integer): string", u"", [](Args a, Evaluator&) {
        return QVariant(TFFDCheckTypeCollection::GetTypeName(int(valueNumber(a.value(0)))));
    });
    add(u"function GetMeasureUnitName(MeasureUnit: integer): string", u"", [](Args a, Evaluator&) {
        return QVariant(TFFDQtyMeasureCollection::GetItemName(int(valueNumber(a.value(0)))));
    });
    add(u"function GetPaymentFormName(PaymentForm: integer): string", u"", [](Args a, Evaluator&) {
        return QVariant(TFFDPaymentFormTypeCollection::Get_ShortName(int(valueNumber(a.value(0)))));
    });
    // The DBDataSet1 functions work on the one query object that the layout also gets as a data
    // set, so what a script opens here is what the bands can read. Without a query the procedures
    // do nothing.
    add(u"procedure DBDataSet1_Open", u"", [&query](Args, Evaluator&) {
        if (query)
            query->open();
        return QVariant();
    });
    // Closes the query before its text is replaced, then opens it again. The result is true in
    // each case, so a script that needs the state of the query asks DBDataSet1_Active.
    add(u"function DBDataSet1_OpenSQL(SQLText: string): boolean", u"", [&query](Args a, Evaluator&) {
        if (query) {
            query->close();
            query->setText(valueText(a.value(0)));
            query->open();
        }
        return QVariant(true);
    });
    add(u"procedure DBDataSet1_Close", u"", [&query](Args, Evaluator&) {
        if (query)
            query->close();
        return QVariant();
    });
    add(u"procedure DBDataSet1_FetchAll", u"", [](Args, Evaluator&) {
        return QVariant();  // opening already fetches every row
    });
    add(u"function DBDataSet1_Active: boolean", u"",
        [&query](Args, Evaluator&) { return QVariant(query && query->active()); });
    add(u"function DBDataSet1_RecordCount: integer", u"",
        [&query](Args, Evaluator&) { return QVariant(qint64(query ? query->rowCount() : 0)); });
    // Sets a parameter without opening anything; a script that uses parameters sets the text, then
    // the values, then calls DBDataSet1_Open.
    add(u"procedure DBDataSet1_SetParamByName(ParamName: string; ParamValue: Variant)", u"",
        [&query](Args a, Evaluator&) {
            if (query)
                query->setParam(valueText(a.value(0)), a.value(1));
            return QVariant();
        });
    add(u"procedure DBDataSet1_SetSelectSQL(SQLText: string)", u"", [&query](Args a, Evaluator&) {
        if (query)
            query->setText(valueText(a.value(0)));
        return QVariant();
    });

    ReportIniAccess& ini = host.ini;
    // Section and parameter name are the first two arguments. nullopt stands for "no value" and is
    // also the answer when the host has no read callback; the readers below then use their third
    // argument.
    auto read = [&ini](Args a) -> std::optional<QString> {
        if (!ini.read)
            return std::nullopt;
        return ini.read(valueText(a.value(0)), valueText(a.value(1)));
    };
    // Each writer below passes its finished text, so the form of a value in the file is decided
    // there. Without a write callback the value is dropped.
    auto write = [&ini](Args a, const QString& value) {
        if (ini.write)
            ini.write(valueText(a.value(0)), valueText(a.value(1)), value);
        return QVariant();
    };
    add(u"function IniFile_ReadInteger(Section: string; Param: string; Value: integer): integer",
        u"Чтение из ini-файла программы числового параметра", [read](Args a, Evaluator&) {
            const auto v = read(a);
            bool ok = false;
            // ok stays false both for a missing parameter and for text that is not a whole number,
            // so one test covers the two: " 42 " reads as 42, while "4.5" gives the default.
            const qint64 n = v ? v->trimmed().toLongLong(&ok) : 0;
            return ok ? QVariant(n) : QVariant(qint64(valueNumber(a.value(2))));
        });
    add(u"function IniFile_ReadString(Section: string; Param: string; Value: string): string",
        u"Чтение из ini-файла программы строкового параметра", [read](Args a, Evaluator&) {
            const auto v = read(a);
            // A stored empty text counts as a value and is returned; only a missing one gives the
            // default.
            return QVariant(v ? *v : valueText(a.value(2)));
        });
    add(u"function IniFile_ReadBool(Section: string; Param: string; Value: boolean): boolean",
        u"Чтение из ini-файла программы параметра типа Boolean", [read](Args a, Evaluator&) {
            const auto v = read(a);
            bool ok = false;
            const qint64 n = v ? v->trimmed().toLongLong(&ok) : 0;
            // A whole number other than 0 is true. A word such as "true" is not a number and gives
            // the default.
            return ok ? QVariant(n != 0) : QVariant(valueBool(a.value(2)));
        });
    add(u"function IniFile_ReadFloat(Section: string; Param: string; Value: float): float",
        u"Чтение из ini-файла программы параметра типа Float", [read](Args a, Evaluator&) {
            const auto v = read(a);
            bool ok = false;
            const double d = v ? valueNumber(*v, &ok) : 0;
            // Blank text is refused here whatever valueNumber reports for it, so an empty entry
            // gives the default.
            if (ok && v && !v->trimmed().isEmpty())
                return QVariant(d);
            // The default is limited to the four decimal places of Currency; a number read from
            // the file is not.
            return QVariant(money(a.value(2)).toDouble());
        });
    add(u"function IniFile_ReadDate(Section: string; Param: string; Value: TDateTime): TDateTime",
        u"Чтение из ini-файла программы параметра типа TDateTime", [read](Args a, Evaluator&) {
            const auto v = read(a);
            const QDate d = v ? iniDate(*v) : QDate();
            // A stored date comes back as the start of its day, while the default may carry a time
            // of day.
            return d.isValid() ? QVariant(d.startOfDay()) : QVariant(reports::valueDateTime(a.value(2)));
        });
    add(u"function IniFile_WriteInteger(Section: string; Param: string; Value: integer): integer",
        u"Запись в ini-файл программы числового параметра",
        [write](Args a, Evaluator&) { return write(a, QString::number(qint64(valueNumber(a.value(2))))); });
    add(u"function IniFile_WriteString(Section: string; Param: string; Value: string): string",
        u"Запись в ini-файл программы строкового параметра",
        [write](Args a, Evaluator&) { return write(a, valueText(a.value(2))); });
    add(u"function IniFile_WriteBool(Section: string; Param: string; Value: boolean): boolean",
        u"Запись в ini-файл программы параметра типа Boolean", [write](Args a, Evaluator&) {
            // Written as digits because IniFile_ReadBool accepts only whole numbers.
            return write(a, valueBool(a.value(2)) ? QStringLiteral("1") : QStringLiteral("0"));
        });
    // Going through Currency limits the stored number to four decimal places before the decimal
    // sign is changed.
    add(u"function IniFile_WriteFloat(Section: string; Param: string; Value: float): float",
        u"Запись в ini-файл программы параметра типа Float",
        [write](Args a, Evaluator&) { return write(a, iniFloatText(money(a.value(2)).toDouble())); });
    add(u"function IniFile_WriteDate(Section: string; Param: string; Value: TDateTime): TDateTime",
        u"Запись в ini-файл программы параметра типа TDateTime", [write](Args a, Evaluator&) {
            // The time of day is not stored. An invalid date is written as an empty text, for
            // which IniFile_ReadDate returns its default.
            return write(a, reports::valueDateTime(a.value(2)).date().toString(QStringLiteral("yyyy-MM-dd")));
        });
    // Asks through the read callback, so without one every parameter counts as absent.
    add(u"function IniFile_ValueExists(Section: string; Param: string): boolean",
        u"Проверка на существование в ini-файле программы указанного параметра",
        [read](Args a, Evaluator&) { return QVariant(read(a).has_value()); });
    // Captures the host itself and looks at the selection at call time, so products selected after
    // registration count as well.
    add(u"function ProductIsSelected(ProductID: integer): boolean", u"", [&host](Args a, Evaluator&) {
        return QVariant(host.context.selectedProducts.contains(qint64(valueNumber(a.value(0)))));
    });
}
