#pragma once

#include "db/firebird/fbowned.h"
#include "util/currency.h"
#include "util/tdatetime.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace vestrola::db {

class FbConnection;
class FbTransaction;

// SQL text with named parameters (":NAME") turned into positional ones ("?"). Names are case-insensitive.
// String literals, quoted names and comments are left alone.
struct FbNamedSql {
    QString sql;        // with "?" in place of every ":NAME"
    QStringList names;  // upper-case name of each "?" in order (a name may repeat)

    static FbNamedSql parse(const QString& text);
};

// A prepared statement with named parameters; prepare once, execute many times (also in other transactions).
// Parameters start as NULL. Values are written in the type the server describes for the parameter:
//  - texts are cut to the column's width in characters;
//  - Currency goes into NUMERIC/DECIMAL as the exact scaled integer (never through double);
//  - TDateTime goes into TIMESTAMP/DATE/TIME;
//  - bool into the 0/1 SMALLINT of D_BOOLEAN (or a native BOOLEAN).
// Results are read by column name (alias) or index with the same types; NULL reads as 0, empty text or false.
// Every failure throws FbError with the server's text.
class FbStatement {
public:
    FbStatement(FbTransaction& tra, const QString& sql);
    ~FbStatement();
    FbStatement(const FbStatement&) = delete;
    FbStatement& operator=(const FbStatement&) = delete;

    // Later executions run in another transaction of the same connection.
    void setTransaction(FbTransaction& tra);

    const QString& sql() const { return m_sql; }
    QStringList parameterNames() const;  // distinct, in order of first use
    bool hasParameter(QStringView name) const;

    FbStatement& bind(QStringView name, int value);
    FbStatement& bind(QStringView name, qint64 value);
    FbStatement& bind(QStringView name, bool value);
    FbStatement& bind(QStringView name, const QString& value);
    FbStatement& bind(QStringView name, const char16_t* value) { return bind(name, QString::fromUtf16(value)); }
    FbStatement& bind(QStringView name, Currency value);
    FbStatement& bind(QStringView name, TDateTime value);
    FbStatement& bind(QStringView name, const QByteArray& value);  // BLOB or text of the given bytes
    FbStatement& bindNull(QStringView name);
    // Any of the above in a QVariant (an invalid or null QVariant binds NULL; double is accepted for
    // floating-point and scaled columns and rounded to the column's scale).
    FbStatement& bindVariant(QStringView name, const QVariant& value);
    // Positional forms (0-based "?" index): no name lookup, for statements run many times.
    FbStatement& bindVariantAt(int index, const QVariant& value);
    FbStatement& bindAt(int index, int value);
    FbStatement& bindAt(int index, qint64 value);
    FbStatement& bindAt(int index, bool value);
    FbStatement& bindAt(int index, const QString& value);
    FbStatement& bindAt(int index, const char16_t* value) { return bindAt(index, QString::fromUtf16(value)); }
    FbStatement& bindAt(int index, Currency value);
    FbStatement& bindAt(int index, TDateTime value);
    FbStatement& bindNullAt(int index);
    void clearParameters();  // all NULL again

    // Runs the statement. A SELECT opens its cursor (read with fetch()); a statement with an output row
    // (INSERT … RETURNING, EXECUTE PROCEDURE) has that row ready to read at once.
    void execute();
    // Next row of an open cursor; false at the end (the cursor is closed then).
    bool fetch();
    void close();  // closes an open cursor

    bool isSelect() const;
    int affectedRows() const;  // rows changed by the last execute (INSERT/UPDATE/DELETE)

    int columnCount() const;
    QString columnName(int index) const;      // alias
    int columnIndex(QStringView name) const;  // -1 when absent
    bool hasColumn(QStringView name) const { return columnIndex(name) >= 0; }

    bool isNull(QStringView name) const;
    int getInt(QStringView name) const;
    qint64 getInt64(QStringView name) const;
    bool getBool(QStringView name) const;
    QString getString(QStringView name) const;
    Currency getCurrency(QStringView name) const;
    TDateTime getDateTime(QStringView name) const;
    QByteArray getBytes(QStringView name) const;  // BLOB content or raw text bytes
    // The same readers by column index (0-based; look the index up once with columnIndex(), then read every row
    // without a name lookup). Every failure throws FbError as above.
    bool isNull(int index) const;
    int getInt(int index) const;
    qint64 getInt64(int index) const;
    bool getBool(int index) const;
    QString getString(int index) const;
    Currency getCurrency(int index) const;
    TDateTime getDateTime(int index) const;
    QByteArray getBytes(int index) const;
    // NULL → invalid QVariant; integers → int/qlonglong; scaled numerics → Currency; texts → QString;
    // TIMESTAMP → QDateTime; DATE → QDate; TIME → QTime; BLOB → QByteArray (text blobs → QString);
    // floating point → double.
    QVariant value(int index) const;
    QVariant value(QStringView name) const;

private:
    struct Field {
        unsigned type = 0;
        int subType = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charset = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };

    static std::vector<Field> describe(Firebird::IMessageMetadata* meta);
    QList<int> positions(QStringView name) const;
    unsigned char* inData(int pos);
    void setNull(int pos, bool null);
    void writeInt64(int pos, qint64 value, int valueScale);  // value * 10^valueScale
    void writeCurrency(int pos, Currency value);
    void writeText(int pos, const QString& value);
    void writeBytes(int pos, const QByteArray& value);
    void writeDateTime(int pos, TDateTime value);
    void writeDouble(int pos, double value);
    void writeBool(int pos, bool value);
    void writeVariant(int pos, const QVariant& value);

    int requireColumn(QStringView name) const;
    int requireColumn(int index) const;  // a column of the current row
    int requireParameter(int index) const;
    const unsigned char* outData(int index) const;
    bool outNull(int index) const;
    qint64 readInt64Scaled(int index, int wantedScale) const;  // the value * 10^-wantedScale, rounded
    QString readText(int index) const;
    QByteArray readBlob(int index) const;
    TDateTime readDateTime(int index) const;

    FbTransaction* m_tra;
    FbConnection& m_connection;
    QString m_sql;
    FbNamedSql m_named;
    // Owned handles, dropped in the reverse order (the cursor before its statement) also when the constructor
    // throws after the statement was prepared.
    FbOwned<Firebird::IStatement> m_stmt;
    FbOwned<Firebird::IResultSet> m_cursor;
    FbOwned<Firebird::IMessageMetadata> m_inMeta;
    FbOwned<Firebird::IMessageMetadata> m_outMeta;
    std::vector<Field> m_in;
    std::vector<Field> m_out;
    std::vector<std::uint64_t> m_inBuf;  // 8-byte aligned message buffers
    std::vector<std::uint64_t> m_outBuf;
    QHash<QString, int> m_outIndex;
    unsigned m_type = 0;
    bool m_hasRow = false;
    int m_affected = 0;
};

}  // namespace vestrola::db
