#pragma once

// A plain INI document: "[Section]" lines and "Key=Value" lines, sections and keys matched without regard to case
// (as the Windows profile functions do) and kept in the order they were first written. Values are taken as they
// stand: no escapes, a pair of enclosing double quotes is removed. Files are read as UTF-8 (an older file that is
// not valid UTF-8 as Windows-1251) and written as UTF-8 with CR LF line ends, replacing the file as a whole.

#include "util/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace services {

class IniFile {
public:
    // Reads a document from bytes; lines that are neither sections nor "key=value" are skipped.
    static IniFile parse(const QByteArray& bytes);
    // The document as file text.
    QByteArray serialize() const;

    // Reads the file. A missing file gives an empty document; a file that cannot be read gives a failure.
    static Result<IniFile> load(const QString& path);
    // Writes the whole document through a temporary file that then replaces `path`: the file holds either the
    // old or the new text, never a part.
    Result<> save(const QString& path) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // False (and nothing changes) when the section or key cannot stand in an INI line (empty, with a line break,
    // "=" in a key, "]" in a section, blanks around them) or the value holds a line break.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

    bool hasSection(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;  // in file order

    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    static qsizetype findEntry(const Section& section, const QString& key);

    QList<Section> m_sections;
};

}  // namespace services
