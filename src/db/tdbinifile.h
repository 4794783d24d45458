#pragma once

#include "util/tdatetime.h"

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
// Sections and keys are case-sensitive. Failures never throw: reads give the default, writes return false, and
// ErrorMessage() keeps the reason.
class TDBIniFile {
public:
    // The store over the shared connection; nullptr with `error` = "TDBIniFile: Не удается подключиться к базе
    // данных" when the connection is not open.
    static std::unique_ptr<TDBIniFile> create(vestrola::db::FbConnection& db, QString* error = nullptr);
    ~TDBIniFile();

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    bool WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    bool WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    bool WriteBool(const QString& section, const QString& ident, bool value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    bool WriteFloat(const QString& section, const QString& ident, double value);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue);
    bool WriteDate(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadTime(const QString& section, const QString& ident, TDateTime defaultValue);
    bool WriteTime(const QString& section, const QString& ident, TDateTime value);

    // Keys of the section in the order they were stored; the list is cleared first.
    bool ReadSection(const QString& section, QStringList& strings);
    // "key=value" lines of the section; the list is cleared first.
    bool ReadSectionValues(const QString& section, QStringList& strings);
    // Does nothing: the store does not list its sections (the list stays as it is).
    void ReadSections(QStringList& strings) { Q_UNUSED(strings); }
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& ident);
    bool ValueExistsEx(const QString& section, const QString& ident);
    void UpdateFile() {}

    // When a caller groups several operations in one transaction of its own, it hands it here; operations then
    // neither start nor commit a transaction. nullptr (the default) goes back to one transaction per operation.
    void setOuterTransaction(vestrola::db::FbTransaction* tra) { m_outer = tra; }
    bool TransIsActive() const { return m_outer != nullptr; }
    bool ConfigSPExists() const { return m_configSPExists; }

    const QString& ErrorMessage() const { return m_errorMessage; }

    // Locale of the text forms of numbers, dates and times (the machine's locale by default).
    void setLocale(const QLocale& locale) { m_locale = locale; }

private:
    explicit TDBIniFile(vestrola::db::FbConnection& db);
    std::optional<QString> readValue(const QString& section, const QString& ident);
    bool writeValue(const QString& section, const QString& ident, const QString& value);
    bool readSection(const QString& section, QStringList& strings, bool withValues);
    bool deleteRows(const QString& section, const QString* ident);
    QString dateFormat() const;
    QString timeFormat() const;
    QChar dateSeparator() const;

    vestrola::db::FbConnection& m_db;
    vestrola::db::FbTransaction* m_outer = nullptr;
    bool m_configSPExists = false;
    QString m_errorMessage;
    QLocale m_locale;
};
