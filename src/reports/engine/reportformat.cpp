/*
 * Reads loosely typed values as numbers, truth values and date-times, and writes them as display
 * text. applyDisplayFormat is the entry point for formatted output: it looks at the kind of
 * format, reads the value through valueNumber, valueBool or valueDateTime, and passes the result
 * to the matching formatter. The readers accept the decimal comma and digit groups that the
 * writers produce, so a number shown in a report can be read back. Nothing is kept between calls.
 * A value that cannot be read ends as plain text, zero or an invalid date-time, depending on the
 * function.
 */
#include "reports/engine/reportformat.h"

#include "util/tdatetime.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace reports {

namespace {

// valueNumber removes the same character, so grouped output such as "1 234,56" reads back as
// 1234.56.
const QChar groupSeparator = u' ';

// Digits of |value| rounded to `decimals`, with groups of three when asked.
QString fixed(double value, int decimals, bool groups, const QString& point)
{
    // The sign is dropped here and the callers put it back, since they first have to see whether a
    // non-zero digit is left after rounding. The clamp bounds a digit count that comes from a
    // template's format.
    QString s = QString::number(std::fabs(value), 'f', std::clamp(decimals, 0, 18));
    qsizetype dot = s.indexOf(u'.');
    QString intPart = dot < 0 ? s : s.left(dot);
    const QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    // Works from the right end, so an insertion does not shift the places still to come: "1234567"
    // becomes "1234 567" at i = 4 and "1 234 567" at i = 1.
    if (groups)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, groupSeparator);
    return frac.isEmpty() ? intPart : intPart + point + frac;
}

}  // namespace

// Tells stored numbers from texts that merely look like one. Bool is not counted either. Hiding
// zeros in the layout depends on this: the text "0" and the value false stay visible.
bool isNumberValue(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// The range is checked before the conversion because casting a double that does not fit into
// qint64 is undefined behaviour in C++.
qint64 wholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; everything at or beyond it does not fit.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// `ok` becomes false when the value's text does not parse as a number. Null values and blank texts
// give 0 with `ok` still true, so a caller that must tell empty from zero has to check that
// itself.
double valueNumber(const QVariant& v, bool* ok)
{
    if (ok)
        *ok = true;
    if (isNumberValue(v))
        return v.toDouble();
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? 1 : 0;
        case QMetaType::QDateTime:
            // Dates become day numbers with the time as the fraction, the form valueDateTime
            // accepts as its last resort.
            return TDateTime::fromQDateTime(v.toDateTime()).value();
        case QMetaType::QDate:
            return TDateTime::fromDate(v.toDate()).value();
        case QMetaType::UnknownType:
            return 0;
        default:
            break;
    }
    QString t = v.toString().trimmed();
    if (t.isEmpty())
        return 0;
    t.remove(groupSeparator).remove(QChar(0xA0)).replace(u',', u'.');
    bool good = false;
    const double d = t.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? d : 0;
}

bool valueBool(const QVariant& v)
{
    // The words are tried before the number because valueNumber would read "true" as 0. Other
    // texts count by their number: "2" and "0,5" are true, "0" and unknown words are false.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t.isEmpty())
            return false;
        return valueNumber(v) != 0;
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return valueNumber(v) != 0;
}

// Goes by the stored type first, then by the text patterns, then by a day number. An invalid
// QDateTime is returned as it is, and formatDateTime later shows it as empty text.
QDateTime valueDateTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        // A pattern has to match the whole text, so a bare date passes over the patterns with a
        // time and comes out at midnight.
        for (const char* f : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "yyyy-MM-dd HH:mm:ss",
                              "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
            if (d.isValid())
                return d;
        }
    }
    // A text that fits no pattern may still be a day number, such as "1,5" for noon of day 1. Null
    // and blank values read as 0 and so count as day zero; the result is invalid when no number
    // can be read.
    bool ok = false;
    const double d = valueNumber(v, &ok);
    return ok ? TDateTime(d).toQDateTime() : QDateTime();
}

QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::UnknownType:
            return {};
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                return QString::number(d);
            // Fifteen significant digits hide binary noise: 0.1 + 0.2 comes out as 0,3.
            QString s = QString::number(d, 'g', 15);
            // The 'g' format switches to an exponent for very large and very small values, so
            // these are written out instead: 1e15 becomes 1000000000000000 and 0.00001 becomes
            // 0,00001. Below ten decimals nothing is left, and 1e-12 shows as 0.
            if (s.contains(u'e'))
                s = QString::number(d, 'f', 10);
            // Zeros are cut only behind a point; without this test 100 would shrink to 1.
            if (s.contains(u'.')) {
                while (s.endsWith(u'0'))
                    s.chop(1);
                if (s.endsWith(u'.'))
                    s.chop(1);
            }
            return s.replace(u'.', u',');
        }
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                return {};
            return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                            : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        }
        default:
            return v.toString();
    }
}

// Picks a section, counts its placeholders, prints the rounded number, adjusts its zeros, and puts
// it between the literals around the placeholders. Text between the first and the last placeholder
// is not copied to the result.
QString formatFloat(const QString& fullFormat, double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (const QChar ch : fullFormat) {
            // A semicolon inside quotes does not end a section. The quotes themselves stay in the
            // section text, because the placeholder scan and the literal step below still need
            // them.
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
            } else if (ch == u'\'' || ch == u'"') {
                quote = ch;
            } else if (ch == u';') {
                sections << cur;
                cur.clear();
                continue;
            }
            cur += ch;
        }
        sections << cur;
    }
    QString format = sections.value(0);
    bool negSection = false;
    // The negative section brings its own sign or brackets, so no minus is added later: -5 with
    // "0.00;(0.00)" gives "(5,00)". An empty second section falls back to the first one, with a
    // minus.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        format = sections[1];
        negSection = true;
    }
    if (format.trimmed().isEmpty())
        return valueText(value);

    // Read the placeholders of the number.
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool groups = false, seenPoint = false, seenDigit = false;
    qsizetype firstDigit = -1, lastDigit = -1;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (ch == u'0' || ch == u'#') {
            if (firstDigit < 0)
                firstDigit = i;
            lastDigit = i;
            seenDigit = true;
            // Behind the point both signs add a decimal, but only those from '#' may be dropped
            // again. Before the point '0' sets the minimum width and '#' adds nothing.
            if (seenPoint)
                ++(ch == u'0' ? fracZeros : fracHashes);
            else if (ch == u'0')
                ++intZeros;
        } else if (ch == u'.' && seenDigit && !seenPoint) {
            seenPoint = true;
            lastDigit = i;
        } else if (ch == u'.' && !seenPoint) {
            seenPoint = true;
            if (firstDigit < 0)
                firstDigit = i;
            lastDigit = i;
        } else if (ch == u',' && firstDigit >= 0 && !seenPoint) {
            groups = true;
            lastDigit = std::max(lastDigit, i);
        } else if (ch == u',' && firstDigit < 0) {
            groups = true;
            firstDigit = i;
            lastDigit = i;
        }
    }
    if (firstDigit < 0)  // no placeholders: the format is literal text
        firstDigit = lastDigit = format.size();

    const int decimals = fracZeros + fracHashes;
    // std::round takes halves away from zero, so 2.5 with "0" gives 3. The rounded value also
    // decides below about the minus sign and the zero section.
    double rounded = std::round(std::fabs(value) * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    QString digits = fixed(rounded, decimals, groups, QStringLiteral(","));
    // Optional decimals drop trailing zeros down to the required ones.
    if (decimals > 0) {
        // With "0.0##" the value 1.5 is first "1,500"; two zeros may go, which leaves "1,5". With
        // "0.##" the value 2 loses both zeros and then the bare comma.
        int drop = 0;
        while (drop < fracHashes && digits.endsWith(u'0')) {
            digits.chop(1);
            ++drop;
        }
        if (digits.endsWith(u','))
            digits.chop(1);
    }
    // Leading zeros.
    {
        qsizetype comma = digits.indexOf(u',');
        QString intPart = comma < 0 ? digits : digits.left(comma);
        const QString rest = comma < 0 ? QString() : digits.mid(comma);
        QString bare = intPart;
        // Grouping is taken out and redone because added zeros shift the groups: 12 with ",0000"
        // goes from "12" to "0012" to "0 012".
        bare.remove(groupSeparator);
        // Without a required integer digit the lone zero disappears, so 0.5 with "#.##" gives
        // ",5".
        if (bare == u"0" && intZeros == 0)
            bare.clear();
        while (bare.size() < intZeros)
            bare.prepend(u'0');
        if (groups)
            for (qsizetype i = bare.size() - 3; i > 0; i -= 3)
                bare.insert(i, groupSeparator);
        digits = bare + rest;
    }
    // Tests the rounded value, so -0.001 with "0.00" shows as "0,00" and not as "-0,00".
    if (value < 0 && rounded != 0 && !negSection)
        digits.prepend(u'-');
    // Values that merely round to zero use the zero section too. The recursion ends after one
    // step, since a section has no unquoted semicolon left to split at.
    if (rounded == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatFloat(sections[2], 0.0);

    auto literal = [](const QString& part) {
        QString out;
        QChar q;
        for (const QChar ch : part) {
            if (!q.isNull()) {
                if (ch == q)
                    q = QChar();
                else
                    out += ch;
            } else if (ch == u'\'' || ch == u'"') {
                q = ch;
            } else {
                out += ch;
            }
        }
        return out;
    };
    return literal(format.left(firstDigit)) + digits + literal(format.mid(lastDigit + 1));
}

// Walks the format in runs of the same letter, ignoring case; the length of a run selects the
// form. An empty format means dd.mm.yyyy.
QString formatDateTime(const QString& format, const QDateTime& dt)
{
    static const char16_t* monthsShort[] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                            u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
    static const char16_t* months[] = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                                       u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
    static const char16_t* daysShort[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};
    static const char16_t* days[] = {u"понедельник", u"вторник", u"среда",      u"четверг",
                                     u"пятница",     u"суббота", u"воскресенье"};
    if (!dt.isValid())
        return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const QString f = format.isEmpty() ? QStringLiteral("dd.mm.yyyy") : format;
    // Lets "mm" mean minutes after an hour and the month elsewhere. Punctuation leaves the flag
    // set, while d and m clear it: "hh:mm dd.mm" on 16.12.2026 at 10:05 gives "10:05 16.12".
    bool lastWasHour = false;
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    for (qsizetype i = 0; i < f.size();) {
        const QChar ch = f[i];
        const QChar lc = ch.toLower();
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run].toLower() == lc)
            ++run;
        if (ch == u'\'' || ch == u'"') {
            // A quote that is never closed takes the rest of the format as literal text.
            const qsizetype e = f.indexOf(ch, i + 1);
            out += f.mid(i + 1, (e < 0 ? f.size() : e) - i - 1);
            i = e < 0 ? f.size() : e + 1;
            continue;
        }
        // Has to come before the switch, which would copy the "a" and then read the "m" as a month
        // or minutes.
        if (lc == u'a' && f.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        switch (lc.unicode()) {
            case 'd':
                // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one for the
                // tables.
                out += run == 1   ? QString::number(d.day())
                       : run == 2 ? two(d.day())
                       : run == 3 ? QString::fromUtf16(daysShort[d.dayOfWeek() - 1])
                                  : QString::fromUtf16(days[d.dayOfWeek() - 1]);
                lastWasHour = false;
                break;
            case 'm':
                if (lastWasHour && run <= 2) {
                    out += run == 1 ? QString::number(t.minute()) : two(t.minute());
                } else {
                    out += run == 1   ? QString::number(d.month())
                           : run == 2 ? two(d.month())
                           : run == 3 ? QString::fromUtf16(monthsShort[d.month() - 1])
                                      : QString::fromUtf16(months[d.month() - 1]);
                }
                lastWasHour = false;
                break;
            case 'y':
                out += run <= 2 ? two(d.year() % 100) : QString::number(d.year());
                break;
            case 'h':
                out += run == 1 ? QString::number(t.hour()) : two(t.hour());
                lastWasHour = true;
                i += run;
                continue;
            case 'n':
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
                break;
            case 's':
                out += run == 1 ? QString::number(t.second()) : two(t.second());
                break;
            case 'z':
                out += run == 1 ? QString::number(t.msec()) : QString::number(t.msec()).rightJustified(3, u'0');
                break;
            case '/':
                out += QString(u'.').repeated(run);
                break;
            default:
                out += f.mid(i, run);
                i += run;
                continue;
        }
        i += run;
    }
    return out;
}

// Replaces the first directive and keeps the text around it. A width is skipped without effect. A
// format with no directive, a cut-off one or an unknown type comes back unchanged.
QString formatPercent(const QString& format, const QVariant& value, const QString& decimalSeparator)
{
    // %[width][.precision]type
    const qsizetype pct = format.indexOf(u'%');
    if (pct < 0)
        return format;
    qsizetype i = pct + 1;
    int precision = -1;
    while (i < format.size() && (format[i].isDigit() || format[i] == u'-'))
        ++i;
    if (i < format.size() && format[i] == u'.') {
        const qsizetype s = ++i;
        while (i < format.size() && format[i].isDigit())
            ++i;
        // "%.f" has no digits here and gives precision 0, whereas "%f" leaves -1 and takes the
        // default of its type.
        precision = format.mid(s, i - s).toInt();
    }
    if (i >= format.size())
        return format;
    const QChar type = format[i].toLower();
    const QString point = decimalSeparator.isEmpty() ? QStringLiteral(",") : decimalSeparator;
    const double v = valueNumber(value);
    QString body;
    switch (type.unicode()) {
        case 'd':
            body = QString::number(qint64(std::llround(v)));
            if (precision > 0)
                body = body.rightJustified(precision, u'0');
            break;
        case 'f':
            body = fixed(v, precision < 0 ? 2 : precision, false, point);
            // fixed() has dropped the sign. It returns only when a non-zero digit is shown: -1.5
            // gives "-1,50", but -0.001 gives "0,00".
            if (v < 0 && body.contains(QRegularExpression(QStringLiteral("[1-9]"))))
                body.prepend(u'-');
            break;
        case 'n':
        case 'm':
            body = fixed(v, precision < 0 ? 2 : precision, true, point);
            if (v < 0 && body.contains(QRegularExpression(QStringLiteral("[1-9]"))))
                body.prepend(u'-');
            if (type == u'm')
                body += QStringLiteral(" ₽");
            break;
        case 'g':
            body = valueText(v).replace(u',', point);
            break;
        case 'e':
            body = QString::number(v, 'E', precision < 0 ? 15 : precision).replace(u'.', point);
            break;
        case 's':
            // Uses the original value, not the number read from it, so ordinary text survives.
            body = valueText(value);
            break;
        default:
            return format;
    }
    return format.left(pct) + body + format.mid(i + 1);
}

QString applyDisplayFormat(const DisplayFormat& format, const QVariant& value)
{
    // Keeps a null from showing up as 0, False or a date, which is how the readers would take it.
    if (value.isNull() && format.kind != FormatKind::Text)
        return {};
    switch (format.kind) {
        case FormatKind::Text:
            return valueText(value);
        case FormatKind::Numeric: {
            bool ok = false;
            const double v = valueNumber(value, &ok);
            // Text in a numeric memo that is no number is shown as it stands rather than as 0.
            if (!ok)
                return valueText(value);
            if (format.format.contains(u'%'))
                return formatPercent(format.format, v, format.decimalSeparator);
            return formatFloat(format.format, v);
        }
        case FormatKind::DateTime:
            return formatDateTime(format.format, valueDateTime(value));
        case FormatKind::Boolean: {
            const QStringList words = format.format.split(u',');
            // The word for false comes first: "No,Yes" gives "Yes" for true. Any other number of
            // words falls back to True and False.
            if (words.size() == 2)
                return valueBool(value) ? words[1] : words[0];
            return valueText(valueBool(value));
        }
    }
    return valueText(value);
}

}  // namespace reports
