/*
 * Reads, edits and writes INI text held as an ordered list of sections, each with an ordered list
 * of entries. load() decodes the bytes and parses them into memory, the editing methods change
 * only that copy, and save() writes it out as a whole. Names are matched without regard to case
 * but keep their first spelling. Comments and lines that cannot be parsed are not kept, so a load
 * followed by a save drops them.
 */
#include "services/settings/inifile.h"

#include "db/csv/csvformat.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The text of the file: UTF-8 (with or without its byte-order mark), else the Windows-1251 of older files.
QString decode(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    const Result<std::vector<csv::TextLine>> lines = csv::decodeLines(body, csv::CodePageWindows1251);
    if (!lines)
        return text;  // no Windows-1251 on this system: keep what UTF-8 made of it
    // The UTF-8 attempt has left replacement characters in `text`, so it is emptied before the
    // lines are joined.
    text.clear();
    for (const csv::TextLine& line : *lines)
        text += line.text + u'\n';
    return text;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// parse() trims names and works line by line, so a name with outer blanks or a line break would
// not come back the same.
bool nameFits(const QString& name)
{
    return !name.isEmpty() && !hasLineBreak(name) && name.trimmed() == name;
}

// A value that would change when read back (blanks around it, enclosing quotes) is written in double quotes.
QString valueText(const QString& value)
{
    // parse() removes one pair of quotes, so the value "a" with its own quotes gets a second pair
    // and survives. A lone quote character needs none, as parse() strips only from two characters
    // up.
    const bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                                            (value.size() >= 2 && value.front() == u'"' && value.back() == u'"'));
    return quote ? u'"' + value + u'"' : value;
}

}  // namespace

IniFile IniFile::parse(const QByteArray& bytes)
{
    IniFile ini;
    Section* current = nullptr;
    const QString text = decode(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Also removes the carriage return left by splitting CRLF text at the line feed.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toString();
            // A section that appears twice is merged into its first occurrence. An empty name "[]"
            // leaves `current` null, so the lines after it are skipped up to the next named
            // section.
            current = ini.findSection(name);
            if (!current && !name.isEmpty()) {
                ini.m_sections.append({name, {}});
                // Taken anew after the append, which may move the list's elements and invalidate
                // older pointers.
                current = &ini.m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops entries before the first section and lines with no "=" or nothing before it. Only
        // the first "=" separates, so "a=b=c" gives the value "b=c".
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        QStringView value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
            value = value.mid(1, value.size() - 2);
        const qsizetype at = findEntry(*current, key);
        if (at >= 0)
            current->entries[at].value = value.toString();  // the later line wins
        else
            current->entries.append({key, value.toString()});
    }
    return ini;
}

// Writes UTF-8 without a byte-order mark, CRLF line ends and a blank line between sections.
QByteArray IniFile::serialize() const
{
    QString text;
    for (const Section& s : m_sections) {
        if (!text.isEmpty())
            text += u"\r\n"_s;
        text += u'[' + s.name + u"]\r\n"_s;
        for (const Entry& e : s.entries)
            text += e.key + u'=' + valueText(e.value) + u"\r\n"_s;
    }
    return text.toUtf8();
}

Result<IniFile> IniFile::load(const QString& path)
{
    QFile file(path);
    // A missing file counts as an empty one, not as a failure.
    if (!file.exists())
        return IniFile();
    if (!file.open(QIODevice::ReadOnly))
        return Failure(u"Не удается прочитать файл "_s + path + u": "_s + file.errorString());
    return parse(file.readAll());
}

Result<> IniFile::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the old file in place.
    QSaveFile file(path);
    const QByteArray bytes = serialize();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Failure(u"Не удается записать файл "_s + path + u": "_s + file.errorString());
    return {};
}

// The pointer leads into m_sections and is valid only until that list changes.
IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

qsizetype IniFile::findEntry(const Section& section, const QString& key)
{
    for (qsizetype i = 0; i < section.entries.size(); ++i) {
        if (section.entries[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// nullopt means the key is absent; a key stored with nothing after "=" gives an empty string.
std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const qsizetype at = findEntry(*s, key);
    return at >= 0 ? std::optional<QString>(s->entries[at].value) : std::nullopt;
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // Refuses whatever parse() would read differently, such as a key that looks like a comment or
    // a section header. The check precedes any change, so a refusal does not leave an empty new
    // section behind.
    if (!nameFits(section) || section.contains(u']') || !nameFits(key) || key.contains(u'=') || key.startsWith(u'[') ||
        key.startsWith(u';') || key.startsWith(u'#') || hasLineBreak(value))
        return false;
    Section* s = findSection(section);
    if (!s) {
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    const qsizetype at = findEntry(*s, key);
    if (at >= 0)
        s->entries[at].value = value;
    else
        s->entries.append({key, value});
    return true;
}

bool IniFile::removeKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    const qsizetype at = s ? findEntry(*s, key) : -1;
    if (at < 0)
        return false;
    // The section stays even when its last entry goes.
    s->entries.removeAt(at);
    return true;
}

bool IniFile::removeSection(const QString& section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.removeAt(i);
            return true;
        }
    }
    return false;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names.append(s.name);
    return names;
}

// An unknown section gives an empty list, just like one without entries; hasSection() tells them
// apart.
QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries)
            names.append(e.key);
    }
    return names;
}

}  // namespace services
