// FbStatement: reading the columns of the current row.

#include "db/firebird/fbstatement.h"

#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbtransaction.h"
#include "db/firebird/fbvalue.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDateTime>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vestrola::db {

using namespace fbvalue;

// Points into the row buffer, so the bytes are those of the current row. Readers copy numbers out
// with memcpy instead of casting the pointer, which keeps them free of alignment rules.
const unsigned char* FbStatement::outData(int index) const
{
    return reinterpret_cast<const unsigned char*>(m_outBuf.data()) + m_out[std::size_t(index)].offset;
}

// A nonzero flag counts as NULL, not just the -1 that setNull writes.
bool FbStatement::outNull(int index) const
{
    short flag = 0;
    std::memcpy(&flag, reinterpret_cast<const unsigned char*>(m_outBuf.data()) + m_out[std::size_t(index)].nullOffset,
                sizeof flag);
    return flag != 0;
}

// Returns the column as an integer in units of 10^wantedScale; NULL gives 0, so callers that must
// tell the two apart ask isNull. Integer types leave the switch with raw at the column's scale and
// are rescaled at the end, while the other types return from their case.
qint64 FbStatement::readInt64Scaled(int index, int wantedScale) const
{
    if (outNull(index))
        return 0;
    const Field& f = m_out[std::size_t(index)];
    const unsigned char* p = outData(index);
    qint64 raw = 0;
    switch (f.type) {
        case SQL_SHORT: {
            qint16 v;
            std::memcpy(&v, p, sizeof v);
            raw = v;
            break;
        }
        case SQL_LONG: {
            qint32 v;
            std::memcpy(&v, p, sizeof v);
            raw = v;
            break;
        }
        case SQL_INT64:
            std::memcpy(&raw, p, sizeof raw);
            break;
        case SQL_BOOLEAN:
            // True is one whole unit at the wanted scale: 1 for scale 0, 10000 for scale -4.
            return *p ? qint64(1) * pow10(-wantedScale) : 0;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d = 0;
            if (f.type == SQL_FLOAT) {
                float v;
                std::memcpy(&v, p, sizeof v);
                d = v;
            } else {
                std::memcpy(&d, p, sizeof d);
            }
            // llround rounds halves away from zero, as rescale does, so 2.5 read at scale 0 is 3
            // from a floating or a scaled column alike.
            return qint64(std::llround(d * std::pow(10.0, -wantedScale)));
        }
        case SQL_TEXT:
        case SQL_VARYING: {
            const auto c = Currency::parse(readText(index).trimmed());
            // Text that is not a number reads as 0 here, whereas writeText throws for it.
            if (!c)
                return 0;
            qint64 v = 0;
            // The raw Currency has scale -4. For a wanted scale of 0 or -4 the shift is -4 or 0,
            // and neither can overflow.
            rescale(c->raw(), -4 - wantedScale, v);
            return v;
        }
        default:
            throw FbError(u"Поле %1 не является числом"_s.arg(columnName(index)));
    }
    qint64 v = 0;
    // A raw 1250 at scale -2 is shifted by 2 to 125000 when read at scale -4, and by -2 to 13 when
    // read at scale 0, since 12.50 rounds up.
    if (!rescale(raw, f.scale - wantedScale, v))
        throw FbError(u"Значение поля %1 вне допустимого диапазона"_s.arg(columnName(index)));
    return v;
}

// Expects a TEXT or VARYING column that is not NULL; callers test both first. A VARYING value has
// its own length and keeps trailing blanks, a TEXT value loses them.
QString FbStatement::readText(int index) const
{
    const Field& f = m_out[std::size_t(index)];
    const unsigned char* p = outData(index);
    if (f.type == SQL_VARYING) {
        quint16 len = 0;
        std::memcpy(&len, p, sizeof len);
        return m_connection.decodeText(reinterpret_cast<const char*>(p + 2), len, f.charset);
    }
    QString s = m_connection.decodeText(reinterpret_cast<const char*>(p), f.length, f.charset);
    // CHAR columns (the catalogue's names) come padded with blanks.
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    s.truncate(end);
    return s;
}

// The row holds just the blob's id; the content is fetched through m_tra, so that transaction must
// still be active. Callers rule out NULL first, because the id would mean nothing then.
QByteArray FbStatement::readBlob(int index) const
{
    ISC_QUAD id;
    std::memcpy(&id, outData(index), sizeof id);
    FbStatus st;
    FbOwned<Firebird::IBlob> blob(m_connection.handle()->openBlob(st.get(), m_tra->handle(), &id, 0, nullptr));
    st.check();
    QByteArray data;
    char buffer[16384];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.get(), sizeof buffer, buffer, &got);
        st.check();
        // RESULT_SEGMENT means the segment is longer than the buffer and its rest comes with the
        // next call. A segment of 32768 bytes, as writeBytes makes them, takes two reads. Errors
        // were already thrown by the check above, so another result here means the end of the
        // data.
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT)
            data.append(buffer, got);
        else
            break;
    }
    // Everything was read: a failed close only releases the blob.
    blob.endQuietly(st, [](Firebird::IBlob* b, auto* status) { b->close(status); });
    st.clear();
    return data;
}

// NULL gives a default TDateTime. Types that hold half a moment are completed: a DATE gets
// midnight, a TIME gets day zero of TDateTime.
TDateTime FbStatement::readDateTime(int index) const
{
    if (outNull(index))
        return TDateTime();
    const Field& f = m_out[std::size_t(index)];
    const unsigned char* p = outData(index);
    switch (f.type) {
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            return fromIsc(ts.timestamp_date, ts.timestamp_time);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            return fromIsc(d, 0);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            // With this day the day count in fromIsc is 0, so the result is just the time since
            // midnight.
            return fromIsc(ISC_DATE(IscDateOfEpoch), t);
        }
        case SQL_TEXT:
        case SQL_VARYING:
            return TDateTime::fromQDateTime(QDateTime::fromString(readText(index).trimmed(), Qt::ISODateWithMs));
        default:
            throw FbError(u"Поле %1 не является датой"_s.arg(columnName(index)));
    }
}

// The getters by name look up the index and leave the work to the overload by index, so
// conversions and NULL handling are the same for both.
bool FbStatement::isNull(QStringView name) const
{
    return isNull(requireColumn(name));
}

int FbStatement::getInt(QStringView name) const
{
    return getInt(requireColumn(name));
}

qint64 FbStatement::getInt64(QStringView name) const
{
    return getInt64(requireColumn(name));
}

bool FbStatement::getBool(QStringView name) const
{
    return getBool(requireColumn(name));
}

QString FbStatement::getString(QStringView name) const
{
    return getString(requireColumn(name));
}

Currency FbStatement::getCurrency(QStringView name) const
{
    return getCurrency(requireColumn(name));
}

TDateTime FbStatement::getDateTime(QStringView name) const
{
    return getDateTime(requireColumn(name));
}

QByteArray FbStatement::getBytes(QStringView name) const
{
    return getBytes(requireColumn(name));
}

bool FbStatement::isNull(int index) const
{
    return outNull(requireColumn(index));
}

int FbStatement::getInt(int index) const
{
    return int(readInt64Scaled(requireColumn(index), 0));
}

qint64 FbStatement::getInt64(int index) const
{
    return readInt64Scaled(requireColumn(index), 0);
}

// A fraction is rounded to a whole number first, so 0.4 reads as false and 0.5 as true.
bool FbStatement::getBool(int index) const
{
    return readInt64Scaled(requireColumn(index), 0) != 0;
}

// NULL gives an empty string. Character columns are read directly; other types go through value()
// and are turned into text from there.
QString FbStatement::getString(int index) const
{
    const int i = requireColumn(index);
    if (outNull(i))
        return {};
    const Field& f = m_out[std::size_t(i)];
    if (f.type == SQL_TEXT || f.type == SQL_VARYING)
        return readText(i);
    const QVariant v = value(i);
    // Currency would lose the number of decimals the column declares, so the integer is read again
    // at the column's own scale: 1250 at scale -2 gives "12.50".
    if (v.metaType() == QMetaType::fromType<Currency>())
        return scaledToText(readInt64Scaled(i, f.scale), f.scale);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    return v.toString();
}

// Scale -4 is the unit of Currency's raw value, so no further conversion is needed.
Currency FbStatement::getCurrency(int index) const
{
    return Currency::fromRaw(readInt64Scaled(requireColumn(index), -4));
}

TDateTime FbStatement::getDateTime(int index) const
{
    return readDateTime(requireColumn(index));
}

// Blobs and character columns give their stored bytes without charset decoding; other types give
// their text as UTF-8. NULL gives an empty array.
QByteArray FbStatement::getBytes(int index) const
{
    const int i = requireColumn(index);
    if (outNull(i))
        return {};
    const Field& f = m_out[std::size_t(i)];
    if (f.type == SQL_BLOB)
        return readBlob(i);
    if (f.type == SQL_TEXT || f.type == SQL_VARYING) {
        const unsigned char* p = outData(i);
        if (f.type == SQL_VARYING) {
            quint16 len = 0;
            std::memcpy(&len, p, sizeof len);
            return QByteArray(reinterpret_cast<const char*>(p + 2), len);
        }
        // The whole field is returned, including the padding blanks that readText would remove.
        return QByteArray(reinterpret_cast<const char*>(p), f.length);
    }
    return getString(i).toUtf8();
}

QVariant FbStatement::value(QStringView name) const
{
    return value(requireColumn(name));
}

// Picks the variant's type from the column's type and scale. NULL gives an invalid variant, and so
// does a type without a case.
QVariant FbStatement::value(int index) const
{
    requireColumn(index);
    if (outNull(index))
        return {};
    const Field& f = m_out[std::size_t(index)];
    switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (f.scale == 0) {
                const qint64 v = readInt64Scaled(index, 0);
                if (f.type == SQL_INT64)
                    return QVariant::fromValue(v);
                return QVariant::fromValue(int(v));
            }
            // Up to four decimals fit Currency exactly. Finer scales become a double: 1500000 at
            // scale -6 gives 1.5.
            if (f.scale >= -4)
                return QVariant::fromValue(Currency::fromRaw(readInt64Scaled(index, -4)));
            return QVariant::fromValue(double(readInt64Scaled(index, f.scale)) * std::pow(10.0, f.scale));
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const unsigned char* p = outData(index);
            if (f.type == SQL_FLOAT) {
                float v;
                std::memcpy(&v, p, sizeof v);
                return QVariant::fromValue(double(v));
            }
            double d;
            std::memcpy(&d, p, sizeof d);
            return QVariant::fromValue(d);
        }
        case SQL_BOOLEAN:
            return QVariant::fromValue(*outData(index) != 0);
        case SQL_TEXT:
        case SQL_VARYING:
            return QVariant::fromValue(readText(index));
        case SQL_TIMESTAMP:
            return QVariant::fromValue(readDateTime(index).toQDateTime());
        case SQL_TYPE_DATE:
            return QVariant::fromValue(readDateTime(index).date());
        case SQL_TYPE_TIME:
            return QVariant::fromValue(readDateTime(index).time());
        case SQL_BLOB: {
            const QByteArray data = readBlob(index);
            // Subtype 1 is Firebird's text blob and is decoded to a string; other subtypes stay
            // bytes.
            if (f.subType == 1)
                return QVariant::fromValue(m_connection.decodeText(data.constData(), data.size(), f.charset));
            return QVariant::fromValue(data);
        }
        default:
            return {};
    }
}

}  // namespace vestrola::db
