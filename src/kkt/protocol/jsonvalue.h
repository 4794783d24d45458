#pragma once

// Lenient readers of the driver's JSON values. The driver's answers are taken as they come: a key of an
// unexpected type yields the nearest sensible value instead of failing the command. 64-bit integers stay exact.

#include "util/currency.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>

namespace kkt::json {

// The exact integer a JSON value holds, if it holds one (an integral double such as 1e3 counts).
inline std::optional<qint64> exactInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const qint64 a = v.toInteger(0);
    if (a != 0)
        return a;
    // toInteger() gives the default for a value that is no integer; two defaults tell 0 from "none".
    if (v.toInteger(1) == 0)
        return qint64(0);
    return std::nullopt;
}

inline QString toText(const QJsonValue& v)
{
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            if (const auto i = exactInteger(v))
                return QString::number(*i);
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

// Integer value: numbers (a fraction is dropped), numeric texts and booleans; nullopt for anything else.
inline std::optional<qint64> toInt64Opt(const QJsonValue& v)
{
    switch (v.type()) {
        case QJsonValue::Double: {
            if (const auto i = exactInteger(v))
                return i;
            const double d = v.toDouble();
            if (d >= 9.2233720368547758e18)
                return std::numeric_limits<qint64>::max();
            if (d <= -9.2233720368547758e18)
                return std::numeric_limits<qint64>::min();
            return qint64(d);
        }
        case QJsonValue::String: {
            bool ok = false;
            const qint64 i = v.toString().trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(i) : std::nullopt;
        }
        case QJsonValue::Bool:
            return v.toBool() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

inline qint64 toInt64(const QJsonValue& v)
{
    return toInt64Opt(v).value_or(0);
}

// 32-bit integer; values beyond its range are clamped.
inline int toInt(const QJsonValue& v)
{
    const qint64 i = toInt64(v);
    if (i > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (i < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(i);
}

inline bool toBool(const QJsonValue& v)
{
    switch (v.type()) {
        case QJsonValue::Bool:
            return v.toBool();
        case QJsonValue::Double:
            return v.toDouble() != 0.0;
        case QJsonValue::String: {
            const QString s = v.toString().trimmed();
            return s.compare(u"true", Qt::CaseInsensitive) == 0 || s == u"1";
        }
        default:
            return false;
    }
}

// Money given in kopecks.
inline Currency kopecksToCurrency(const QJsonValue& v)
{
    if (v.isDouble() && !exactInteger(v)) {
        const auto c = Currency::fromDouble(v.toDouble() / 100.0);
        return c.value_or(v.toDouble() > 0 ? Currency::fromRaw(Currency::MaxRaw) : Currency::fromRaw(Currency::MinRaw));
    }
    return Currency::fromKopecks(toInt64(v));
}

// Quantity given in ten-thousandths of a unit.
inline Currency tenThousandthsToCurrency(const QJsonValue& v)
{
    return Currency::fromRaw(toInt64(v));
}

// Kopecks of a money value, the fraction of a kopeck dropped toward zero (12.345 -> 1234, -0.015 -> -1).
inline qint64 currencyToKopecks(Currency c)
{
    return c.raw() / (Currency::Scale / 100);
}

}  // namespace kkt::json
