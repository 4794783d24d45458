// Named parameters of SQL text (":NAME") turned into the server's positional ones.

#include "db/firebird/fbstatement.h"

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

}  // namespace

// Copies the text in one pass and replaces each parameter by "?", adding its upper-case name to
// `names` in the same order. A repeated name is listed again: "A = :id OR B = :Id" gives "A = ? OR
// B = ?" with ID, ID.
FbNamedSql FbNamedSql::parse(const QString& text)
{
    FbNamedSql result;
    QString& out = result.sql;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // Literal or quoted name: copy through the closing quote (a doubled quote stays inside).
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j equals n: mid() stops at the end of the text, and i = n +
            // 1 ends the loop.
            out += text.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            // Comments are copied whole, so a colon or an apostrophe inside one neither makes a
            // parameter nor opens a literal.
            qsizetype j = text.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out += text.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype j = text.indexOf(u"*/"_s, i + 2);
            j = j < 0 ? n : j + 2;
            out += text.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isIdentStart(text[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(text[j]))
                ++j;
            result.names.append(text.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j;
        } else {
            // A colon not followed by a letter or underscore also lands here and stays, as in the
            // array bounds [1:5].
            out += c;
            ++i;
        }
    }
    return result;
}

}  // namespace vestrola::db
