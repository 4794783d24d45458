#pragma once

#include "util/result.h"
#include "util/tdatetime.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vestrola::db {
class FbConnection;
class FbTransaction;
}  // namespace vestrola::db

// The settings that travel with the database file: table CONFIG, one row per section and key, values as text.
// Reads fall back to the default when the key is missing or its text does not convert; writes replace the row.
// Sections and keys are case-sensitive. Failures never throw: the typed reads give the default, the other
// operations return a Result with the reason.
class TDBIniFile {
public:
    // The store over the shared connection; "TDBIniFile: Не удается подключиться к базе данных" when the
    // connection is not open.
    static Result<std::unique_ptr<TDBIniFile>> create(vestrola::db::FbConnection& db);
    ~TDBIniFile();

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    Result<> WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    Result<> WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    Result<> WriteBool(const QString& section, const QString& ident, bool value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    Result<> WriteFloat(const QString& section, const QString& ident, double value);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue);
    Result<> WriteDate(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadTime(const QString& section, const QString& ident, TDateTime defaultValue);
    Result<> WriteTime(const QString& section, const QString& ident, TDateTime value);

    // Keys of the section in the order they were stored; the list is cleared first.
    Result<> ReadSection(const QString& section, QStringList& strings);
    // "key=value" lines of the section; the list is cleared first.
    Result<> ReadSectionValues(const QString& section, QStringList& strings);
    // Does nothing: the store does not list its sections (the list stays as it is).
    void ReadSections(QStringList& strings) { Q_UNUSED(strings); }
    Result<> EraseSection(const QString& section);
    Result<> DeleteKey(const QString& section, const QString& ident);
    bool ValueExistsEx(const QString& section, const QString& ident);
    void UpdateFile() {}

    // The stored text of one key (nullopt when the key is not stored), or the server's failure. Unlike the typed
    // reads it never hides a failure behind a default.
    Result<std::optional<QString>> LookupValue(const QString& section, const QString& ident);

    // Every row of the table in one query (in no particular order, so that thousands of rows cost no sort):
    // section -> key -> stored text. A key stored twice, which the writes never leave, gives one of its values.
    using Values = QHash<QString, QHash<QString, QString>>;
    Result<Values> ReadAll();

    // Several writes as one: the sections of `eraseSections` are erased, then every entry is written (replacing
    // its row), all in one transaction. Names and values are checked against the column widths before anything
    // is written; any failure writes nothing.
    struct Entry {
        QString section;
        QString ident;
        QString value;
    };
    Result<> WriteValues(const QList<Entry>& entries, const QStringList& eraseSections = {});

    // The text forms of the typed reads: an integer (blanks around it allowed), and a Boolean that is true exactly
    // for the integer 1. nullopt when the text does not convert (the reads then give their default).
    static std::optional<int> integerFromText(const QString& text);
    static std::optional<bool> boolFromText(const QString& text);
    static QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

    // Widths of the CONFIG columns in characters.
    static constexpr int NameWidth = 80;
    static constexpr int ValueWidth = 250;

    // Statements this store has run on the server (reads and writes), for diagnostics.
    int statementCount() const { return m_statementCount; }

    // When a caller groups several operations in one transaction of its own, it hands it here; operations then
    // neither start nor commit a transaction. nullptr (the default) goes back to one transaction per operation.
    void setOuterTransaction(vestrola::db::FbTransaction* tra) { m_outer = tra; }
    bool TransIsActive() const { return m_outer != nullptr; }
    bool ConfigSPExists() const { return m_configSPExists; }

    // Locale of the text forms of numbers, dates and times (the machine's locale by default).
    void setLocale(const QLocale& locale) { m_locale = locale; }

private:
    explicit TDBIniFile(vestrola::db::FbConnection& db);
    std::optional<QString> readValue(const QString& section, const QString& ident);
    Result<> writeValue(const QString& section, const QString& ident, const QString& value);
    Result<> readSection(const QString& section, QStringList& strings, bool withValues);
    Result<> deleteRows(const QString& section, const QString* ident);
    QString dateFormat() const;
    QString timeFormat() const;
    QChar dateSeparator() const;
    Result<> checkWidths(const QString& section, const QString& ident, const QString& value);

    vestrola::db::FbConnection& m_db;
    vestrola::db::FbTransaction* m_outer = nullptr;
    bool m_configSPExists = false;
    QLocale m_locale;
    int m_statementCount = 0;
};
