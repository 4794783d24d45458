#pragma once

#include <QStringView>

#include <limits>
#include <optional>

// Strict decimal integers as the program reads them from user texts and files: an optional sign and decimal
// digits, nothing else (no blanks, no hexadecimal, no grouping), within the type's range.
namespace textnumbers {

template <typename Int>
std::optional<Int> parseInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the minimum value fits.
    Int value = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        const int digit = ch - u'0';
        if (value < (std::numeric_limits<Int>::min() + digit) / 10)
            return std::nullopt;
        value = Int(value * 10 - digit);
    }
    if (!negative) {
        if (value == std::numeric_limits<Int>::min())
            return std::nullopt;
        value = Int(-value);
    }
    return value;
}

inline std::optional<int> parseInt32(QStringView text)
{
    return parseInteger<int>(text);
}

inline std::optional<qint64> parseInt64(QStringView text)
{
    return parseInteger<qint64>(text);
}

}  // namespace textnumbers
