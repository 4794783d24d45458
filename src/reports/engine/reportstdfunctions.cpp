// The functions every print form can call, whatever program prints it.
#include "reports/engine/reportformat.h"
#include "reports/engine/reportscript.h"

#include <QDateTime>

#include <cmath>

namespace reports {

namespace {

// Passed as the category of each registration below, so these functions share one heading.
const QString category = QStringLiteral("Стандартные");

using Args = const QVariantList&;

// QVariantList::value gives an empty QVariant for an index past the end, so a call with too few
// arguments doesn't read out of range; the empty value is converted like any other argument.
double num(Args a, int i)
{
    return valueNumber(a.value(i));
}

// Same rule as num for a missing argument, with the conversion to text left to valueText.
QString text(Args a, int i)
{
    return valueText(a.value(i));
}

// Round as Delphi does: half to even.
qint64 bankersRound(double v)
{
    // nearbyint follows the current floating-point rounding mode, which by default sends ties to
    // the even neighbour: 2.5 gives 2 and 3.5 gives 4. std::round would give 3 for the first.
    return wholeNumber(std::nearbyint(v));
}

}  // namespace

// Each entry pairs a Pascal signature with a lambda. The evaluator takes the callable name from
// the signature, so editing that string can rename the function for templates. The lambdas capture
// nothing and convert their arguments when called, so one registration holds no state between
// calls.
void registerStandardFunctions(Evaluator& ev)
{
    ev.addFunction(QStringLiteral("function FormatFloat(const Format: String; Value: Extended): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(formatFloat(text(a, 0), num(a, 1))); });
    ev.addFunction(QStringLiteral("function FormatDateTime(const Format: String; Value: TDateTime): String"), category,
                   {},
                   [](Args a, Evaluator&) { return QVariant(formatDateTime(text(a, 0), valueDateTime(a.value(1)))); });
    ev.addFunction(QStringLiteral("function FormatMaskText(const EditMask: String; const Value: String): String"),
                   category, {}, [](Args a, Evaluator&) { return QVariant(text(a, 1)); });
    // The second argument is handed over as it came, not turned into text or a number, because it
    // carries the list of values to insert.
    ev.addFunction(
        QStringLiteral("function Format(const Fmt: String; Args: array): String"), category, {},
        [](Args a, Evaluator&) { return QVariant(formatPercent(text(a, 0), a.value(1), QStringLiteral(","))); });
    ev.addFunction(QStringLiteral("function IntToStr(i: Integer): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(QString::number(wholeNumber(num(a, 0)))); });
    ev.addFunction(QStringLiteral("function FloatToStr(e: Extended): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(valueText(num(a, 0))); });
    ev.addFunction(QStringLiteral("function StrToInt(const s: String): Integer"), category, {},
                   [](Args a, Evaluator& e) {
                       bool ok = false;
                       // Base 10 only, and the whole text must be a number: " 42 " gives 42, while
                       // "4.2" fails and v stays 0.
                       const qint64 v = text(a, 0).trimmed().toLongLong(&ok);
                       // The error set here makes the call fail; the returned 0 alone could not be
                       // told from a real zero.
                       if (!ok)
                           e.setError(QStringLiteral("«%1» не целое число").arg(text(a, 0)));
                       return QVariant(v);
                   });
    ev.addFunction(QStringLiteral("function StrToFloat(s: String): Extended"), category, {}, [](Args a, Evaluator& e) {
        bool ok = false;
        // The ok flag tells unreadable text apart from a number that really is zero.
        const double v = valueNumber(text(a, 0), &ok);
        if (!ok)
            e.setError(QStringLiteral("«%1» не число").arg(text(a, 0)));
        return QVariant(v);
    });
    ev.addFunction(QStringLiteral("function VarToStr(v: Variant): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(text(a, 0)); });
    ev.addFunction(QStringLiteral("function Copy(s: String; from, count: Integer): String"), category, {},
                   [](Args a, Evaluator&) {
                       const QString s = text(a, 0);
                       // Script positions start at 1 and mid starts at 0: Copy('abcdef', 3, 2)
                       // becomes mid(2, 2) and gives "cd". A start below 1 is raised to 1 without
                       // shortening the count, so Copy('abcdef', 0, 2) gives "ab".
                       const qint64 from = std::max<qint64>(1, wholeNumber(num(a, 1)));
                       // A negative count must become 0, because mid reads -1 as "everything to
                       // the end".
                       const qint64 count = std::max<qint64>(0, wholeNumber(num(a, 2)));
                       return QVariant(s.mid(from - 1, count));
                   });
    // indexOf returns -1 when nothing is found, so adding 1 gives both the 1-based position and
    // the Pascal result 0 for "absent". The search is case-sensitive.
    ev.addFunction(QStringLiteral("function Pos(substr, s: String): Integer"), category, {},
                   [](Args a, Evaluator&) { return QVariant(qint64(text(a, 1).indexOf(text(a, 0)) + 1)); });
    // Counts UTF-16 units of the text form, so a number is measured by the text valueText makes of
    // it.
    ev.addFunction(QStringLiteral("function Length(s: Variant): Integer"), category, {},
                   [](Args a, Evaluator&) { return QVariant(qint64(text(a, 0).size())); });
    ev.addFunction(QStringLiteral("function Trim(s: String): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(text(a, 0).trimmed()); });
    ev.addFunction(QStringLiteral("function UpperCase(s: String): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(text(a, 0).toUpper()); });
    ev.addFunction(QStringLiteral("function LowerCase(s: String): String"), category, {},
                   [](Args a, Evaluator&) { return QVariant(text(a, 0).toLower()); });
    ev.addFunction(QStringLiteral("function Chr(i: Integer): Char"), category, {}, [](Args a, Evaluator&) {
        // The mask keeps the low 16 bits, so the result is one UTF-16 unit: 65 gives "A", and so
        // does 65601 (0x10041).
        return QVariant(QString(QChar(char16_t(wholeNumber(num(a, 0)) & 0xFFFF))));
    });
    ev.addFunction(QStringLiteral("function Round(e: Extended): Integer"), category, {},
                   [](Args a, Evaluator&) { return QVariant(bankersRound(num(a, 0))); });
    ev.addFunction(QStringLiteral("function Trunc(e: Extended): Integer"), category, {},
                   [](Args a, Evaluator&) { return QVariant(wholeNumber(num(a, 0))); });
    ev.addFunction(QStringLiteral("function Int(e: Extended): Extended"), category, {},
                   [](Args a, Evaluator&) { return QVariant(std::trunc(num(a, 0))); });
    // The sign is kept, since trunc goes toward zero: -2.75 gives -2.75 - (-2) = -0.75.
    ev.addFunction(QStringLiteral("function Frac(X: Extended): Extended"), category, {},
                   [](Args a, Evaluator&) { return QVariant(num(a, 0) - std::trunc(num(a, 0))); });
    ev.addFunction(QStringLiteral("function Abs(e: Extended): Extended"), category, {}, [](Args a, Evaluator&) {
        // Whole-number variants stay whole, so -5 gives the integer 5. Other types, text included,
        // go through num and give a double.
        const QVariant& v = a.value(0);
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ? QVariant(std::llabs(v.toLongLong()))
                                                                                 : QVariant(std::fabs(num(a, 0)));
    });
    ev.addFunction(QStringLiteral("function Date: TDateTime"), category, {},
                   [](Args, Evaluator&) { return QVariant(QDate::currentDate().startOfDay()); });
    // 30 December 1899 is day zero of a Delphi TDateTime, so a value on that date stands for a
    // time alone.
    ev.addFunction(QStringLiteral("function Time: TDateTime"), category, {},
                   [](Args, Evaluator&) { return QVariant(QDateTime(QDate(1899, 12, 30), QTime::currentTime())); });
    ev.addFunction(QStringLiteral("function Now: TDateTime"), category, {},
                   [](Args, Evaluator&) { return QVariant(QDateTime::currentDateTime()); });
    ev.addFunction(QStringLiteral("function DateToStr(e: Extended): String"), category, {}, [](Args a, Evaluator&) {
        return QVariant(formatDateTime(QStringLiteral("dd.mm.yyyy"), valueDateTime(a.value(0))));
    });
    ev.addFunction(QStringLiteral("function TimeToStr(e: Extended): String"), category, {}, [](Args a, Evaluator&) {
        // Minutes are written nn in these patterns, because mm is the month.
        return QVariant(formatDateTime(QStringLiteral("hh:nn:ss"), valueDateTime(a.value(0))));
    });
    ev.addFunction(QStringLiteral("function DateTimeToStr(e: Extended): String"), category, {}, [](Args a, Evaluator&) {
        return QVariant(formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), valueDateTime(a.value(0))));
    });
    ev.addFunction(QStringLiteral("procedure Set(Name: String; Value: Variant)"), category, {},
                   [](Args a, Evaluator& e) {
                       QString name = text(a, 0);
                       // The name may arrive with its quotes still on: "'Total'" has 7 characters,
                       // and mid(1, 5) leaves Total. The size check is for a lone quote, which
                       // both starts and ends with a quote; mid(1, -1) would turn it into an empty
                       // name.
                       if (name.startsWith(u'\'') && name.endsWith(u'\'') && name.size() > 1)
                           name = name.mid(1, name.size() - 2);
                       // The value is stored unconverted, so a number or date set here keeps its
                       // type.
                       e.setValue(name, a.value(1));
                       return QVariant();
                   });
    // The argument is evaluated as an expression, not just looked up, so it can be more than a
    // plain variable name. This runs the same evaluator again from inside a call. When evaluation
    // fails the result is an empty variant.
    ev.addFunction(QStringLiteral("function Get(Name: String): Variant"), category, {}, [](Args a, Evaluator& e) {
        QVariant v;
        if (!e.evaluateText(text(a, 0), v))
            return QVariant();
        return v;
    });
}

}  // namespace reports
