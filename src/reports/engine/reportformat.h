#pragma once

#include "reports/engine/reporttemplate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace reports {

// Values of print forms are shown the Russian way: "1 234,56", "16.12.2026", "16.12.2026 10:05:00".

// A value as text with no format: integers as they are, fractions with a comma and no trailing zeros, dates
// as dd.mm.yyyy (with the time when it is not midnight), true/false as "True"/"False".
QString valueText(const QVariant& value);

// Number and truth of a value: texts are read with "." or ",", empty and null values are 0 and false.
double valueNumber(const QVariant& value, bool* ok = nullptr);
// A number as a whole number: the fraction dropped, NaN as 0, values beyond the range as its nearest end.
qint64 wholeNumber(double value);
bool valueBool(const QVariant& value);
bool isNumberValue(const QVariant& value);
// A date-time value from a QDateTime, QDate or a day number (days since 30.12.1899).
QDateTime valueDateTime(const QVariant& value);

// FormatFloat: "0.00", ",0.00" (groups of three), "#.##", "0.###", sections "pos;neg;zero", quoted literals.
QString formatFloat(const QString& format, double value);
// FormatDateTime: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm, "/" and ":" separators.
QString formatDateTime(const QString& format, const QDateTime& value);
// The Format directives the display formats use: %d, %2.2f, %2.2n (groups of three), %g, %e, %s.
QString formatPercent(const QString& format, const QVariant& value, const QString& decimalSeparator);

// A value through a display format of a memo.
QString applyDisplayFormat(const DisplayFormat& format, const QVariant& value);

}  // namespace reports
