// The text of the product CSV files: code pages, lines, values and their cleaning.

#include "db/csv/csvformat.h"
#include "util/cleantext.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <mutex>

using namespace Qt::StringLiterals;

namespace csv {

namespace {

// A single-byte code page as two tables built once from the platform's codec.
struct SingleByteTable {
    bool valid = false;
    // Indexed by the byte; U+FFFD marks a byte the codec cannot map to one UTF-16 unit, and
    // decodeLines turns it into badBytes.
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;
};

const SingleByteTable& singleByteTable(int codePage)
{
    static SingleByteTable tables[2];
    static std::once_flag once[2];
    // Every code page other than CP866 uses the windows-1251 table, as encodingDisplayName does
    // for the name.
    const int index = codePage == CodePageCp866 ? 1 : 0;
    // Each table has its own flag, so it is built once and then only read, without a lock. A
    // missing codec also counts as done: valid stays false and the codec is not looked up again.
    std::call_once(once[index], [index] {
        SingleByteTable& table = tables[index];
        QStringDecoder decoder(index == 1 ? "IBM866" : "windows-1251");
        if (!decoder.isValid())
            return;
        for (int b = 0; b < 256; ++b) {
            // An error or half-read state left by one byte must not affect the next.
            decoder.resetState();
            const char byte = char(b);
            const QString ch = decoder.decode(QByteArrayView(&byte, 1));
            if (decoder.hasError() || ch.size() != 1) {
                table.toUnicode[std::size_t(b)] = u'\uFFFD';
                continue;
            }
            table.toUnicode[std::size_t(b)] = ch[0].unicode();
            // Where two bytes decode to the same character, the lower byte is the one used for
            // encoding.
            if (!table.fromUnicode.contains(ch[0].unicode()))
                table.fromUnicode.insert(ch[0].unicode(), byte);
        }
        table.valid = true;
    });
    return tables[index];
}

QString unavailableEncodingMessage(int codePage)
{
    return u"Кодировка %1 недоступна"_s.arg(encodingDisplayName(codePage));
}

// Splits raw bytes at CR LF, CR and LF.
template <typename Fn>
void forEachRawLine(QByteArrayView bytes, Fn&& fn)
{
    // CR LF counts as one break, and a final break adds no empty line: a CR LF CR LF b gives a, an
    // empty line and b, while a LF gives only a.
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            fn(bytes.sliced(start, i - start));
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        fn(bytes.sliced(start));
}

// Applies the same line rules to decoded text. UTF-16 needs this, because there a 0x0A byte can be
// half of a character such as U+040A, so the bytes cannot be split before decoding.
void splitTextLines(QStringView text, std::vector<TextLine>& lines)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back({text.sliced(start, i - start).toString(), false});
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.push_back({text.sliced(start).toString(), false});
}

}  // namespace

QString encodingDisplayName(int codePage)
{
    switch (codePage) {
        case CodePageCp866:
            return u"CP866"_s;
        case CodePageUtf8:
            return u"UTF-8"_s;
        default:
            return u"Windows-1251"_s;
    }
}

QString cleanText(QStringView text)
{
    return CleanText(text);
}

// Returns views into line, so the line's text must outlive them. A separator at the very end adds
// no last empty value: a;;b; gives a, an empty value and b.
std::vector<QStringView> splitLine(QStringView line, QStringView separator)
{
    std::vector<QStringView> values;
    if (line.isEmpty())
        return values;
    // An empty separator would match at every position without advancing pos, so the whole line is
    // taken as one value.
    if (separator.isEmpty()) {
        values.push_back(line);
        return values;
    }
    qsizetype pos = 0;
    while (pos < line.size()) {
        const qsizetype found = line.indexOf(separator, pos);
        if (found < 0) {
            values.push_back(line.sliced(pos));
            break;
        }
        values.push_back(line.sliced(pos, found - pos));
        pos = found + separator.size();
    }
    return values;
}

QStringView trimValue(QStringView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    // Strips spaces and control characters up to U+0020 and leaves a no-break space (U+00A0) in
    // place.
    while (begin < end && value[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 0x20)
        --end;
    return value.sliced(begin, end - begin);
}

// A byte order mark overrides the chosen code page. Bad UTF-16 fails the whole file, while bad
// bytes in UTF-8 or a single-byte page only flag their own line.
Result<std::vector<TextLine>> decodeLines(const QByteArray& bytes, int codePage)
{
    std::vector<TextLine> lines;
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF")) {
        codePage = CodePageUtf8;
        data = data.sliced(3);
    } else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        const bool le = data.startsWith("\xFF\xFE");
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder.decode(data.sliced(2));
        if (decoder.hasError())
            return Failure(u"Файл содержит недопустимые символы для кодировки UTF-16"_s);
        splitTextLines(text, lines);
        return lines;
    }

    if (codePage == CodePageUtf8) {
        QStringDecoder decoder(QStringConverter::Utf8);
        // Splitting before decoding works in UTF-8, whose multi-byte sequences never contain CR or
        // LF bytes, and it ties decoding errors to one line.
        forEachRawLine(data, [&](QByteArrayView raw) {
            decoder.resetState();
            TextLine line;
            line.text = decoder.decode(raw);
            line.badBytes = decoder.hasError();
            lines.push_back(std::move(line));
        });
        return lines;
    }

    const SingleByteTable& table = singleByteTable(codePage);
    if (!table.valid)
        return Failure(unavailableEncodingMessage(codePage));
    forEachRawLine(data, [&](QByteArrayView raw) {
        TextLine line;
        line.text.resize(raw.size());
        QChar* out = line.text.data();
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char16_t ch = table.toUnicode[uchar(raw[i])];
            line.badBytes = line.badBytes || ch == u'\uFFFD';
            out[i] = QChar(ch);
        }
        lines.push_back(std::move(line));
    });
    return lines;
}

Result<QByteArray> encodeText(const QString& text, int codePage)
{
    // The mark lets decodeLines recognise the file as UTF-8 whatever code page is chosen on
    // import.
    if (codePage == CodePageUtf8)
        return QByteArray("\xEF\xBB\xBF" + text.toUtf8());
    const SingleByteTable& table = singleByteTable(codePage);
    if (!table.valid)
        return Failure(unavailableEncodingMessage(codePage));
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch.unicode() < 0x80) {
            bytes.append(char(ch.unicode()));
            continue;
        }
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;  // one "?" for the whole character
        const auto it = table.fromUnicode.constFind(ch.unicode());
        // A character the page lacks becomes "?" and does not make the call fail.
        bytes.append(it == table.fromUnicode.constEnd() ? '?' : it.value());
    }
    return bytes;
}

}  // namespace csv
