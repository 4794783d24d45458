/*
 * Brings text to one line without control characters; the QString overload first tests whether
 * there is anything to change and only then builds a new text.
 */
#include "util/cleantext.h"

#include <algorithm>

QString CleanText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == u'\r') {
            out.append(u' ');
            // Skips the LF of a pair, so "a\r\nb" gets one blank instead of two.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (ch == u'\n') {
            out.append(u' ');
        } else if (ch >= 32 && ch != 127) {
            out.append(QChar(ch));
        }
    }
    return out;
}

QString CleanText(const QString& text)
{
    const bool clean =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() != 127; });
    return clean ? text : CleanText(QStringView(text));
}
