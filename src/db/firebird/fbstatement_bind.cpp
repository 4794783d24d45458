// FbStatement: parameter values written in the type the server describes.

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
#include <limits>

using namespace Qt::StringLiterals;

namespace vestrola::db {

using namespace fbvalue;

// Points at the value slot of parameter pos in the input buffer, at the offset kept in m_in. pos
// is not checked here, so callers must pass one that is in range. The pointer holds until m_inBuf
// is resized.
unsigned char* FbStatement::inData(int pos)
{
    return reinterpret_cast<unsigned char*>(m_inBuf.data()) + m_in[std::size_t(pos)].offset;
}

// The null indicator is a short of its own, apart from the data: -1 marks NULL, 0 a value. The
// data bytes stay untouched. memcpy is used because nullOffset need not suit the alignment of a
// short.
void FbStatement::setNull(int pos, bool null)
{
    const short flag = null ? -1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(m_inBuf.data()) + m_in[std::size_t(pos)].nullOffset, &flag,
                sizeof flag);
}

// Sets just the indicators, so a parameter that is not bound again goes out as NULL and not with
// its former value.
void FbStatement::clearParameters()
{
    for (int i = 0; i < int(m_in.size()); ++i)
        setNull(i, true);
}

// Takes the number as value * 10^valueScale and stores it at the column's own scale. Floating and
// text columns are handed to writeDouble and writeText, which clear the null indicator themselves,
// hence the return there. The indicator is cleared last, so a throw leaves the parameter as it
// was.
void FbStatement::writeInt64(int pos, qint64 value, int valueScale)
{
    const Field& f = m_in[std::size_t(pos)];
    unsigned char* p = inData(pos);
    const auto overflow = [&] {
        return FbError(u"Значение вне допустимого диапазона для параметра %1"_s.arg(m_named.names[pos]));
    };
    switch (f.type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 raw = 0;
            // Money of 12.50 arrives as 125000 at scale -4; for a column of scale -2 the shift is
            // -2 and raw becomes 1250. Digits that do not fit the column's scale are rounded away,
            // not refused.
            if (!rescale(value, valueScale - f.scale, raw))
                throw overflow();
            // The range is tested before each narrowing cast, which would otherwise store a
            // different number without notice: 40000 throws for SQL_SHORT but fits SQL_LONG.
            if (f.type == SQL_SHORT) {
                if (raw < std::numeric_limits<qint16>::min() || raw > std::numeric_limits<qint16>::max())
                    throw overflow();
                const qint16 v = qint16(raw);
                std::memcpy(p, &v, sizeof v);
            } else if (f.type == SQL_LONG) {
                if (raw < std::numeric_limits<qint32>::min() || raw > std::numeric_limits<qint32>::max())
                    throw overflow();
                const qint32 v = qint32(raw);
                std::memcpy(p, &v, sizeof v);
            } else {
                std::memcpy(p, &raw, sizeof raw);
            }
            break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            writeDouble(pos, double(value) * std::pow(10.0, valueScale));
            return;
        // A nonzero value is true whatever its scale, so no rescaling is needed.
        case SQL_BOOLEAN: {
            const unsigned char v = value != 0 ? 1 : 0;
            *p = v;
            break;
        }
        case SQL_TEXT:
        case SQL_VARYING:
            writeText(pos, scaledToText(value, valueScale));
            return;
        default:
            throw FbError(u"Тип параметра %1 не допускает числового значения"_s.arg(m_named.names[pos]));
    }
    setNull(pos, false);
}

// Floating columns take the value directly, integer columns by way of writeInt64. Text columns get
// 17 significant digits, enough to read the same double back. A boolean column is refused here,
// although writeInt64 accepts one.
void FbStatement::writeDouble(int pos, double value)
{
    const Field& f = m_in[std::size_t(pos)];
    unsigned char* p = inData(pos);
    if (f.type == SQL_DOUBLE || f.type == SQL_D_FLOAT) {
        std::memcpy(p, &value, sizeof value);
    } else if (f.type == SQL_FLOAT) {
        const float v = float(value);
        std::memcpy(p, &v, sizeof v);
    } else if (f.type == SQL_SHORT || f.type == SQL_LONG || f.type == SQL_INT64) {
        // 12.5 for a column of scale -2 becomes 1250. That is already at the column's scale, so
        // writeInt64 is given f.scale and shifts by 0.
        const double scaled = std::round(value * std::pow(10.0, -f.scale));
        // Casting NaN, infinity or a value out of range to qint64 is undefined, so these are
        // stopped first. 9.2e18 lies a little under the qint64 limit of about 9.223e18.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
            throw FbError(u"Значение вне допустимого диапазона для параметра %1"_s.arg(m_named.names[pos]));
        writeInt64(pos, qint64(scaled), f.scale);
        return;
    } else if (f.type == SQL_TEXT || f.type == SQL_VARYING) {
        writeText(pos, QString::number(value, 'g', 17));
        return;
    } else {
        throw FbError(u"Тип параметра %1 не допускает числового значения"_s.arg(m_named.names[pos]));
    }
    setNull(pos, false);
}

// The raw value counts ten-thousandths, so 12.50 is passed on as 125000 at scale -4.
void FbStatement::writeCurrency(int pos, Currency value)
{
    writeInt64(pos, value.raw(), -4);
}

// Text for a column that is not a character type is parsed and passed to the writer for that type;
// text that is no number or date throws. Text for a character column is cut to fit without an
// error, so a caller that must not lose characters has to check the length itself.
void FbStatement::writeText(int pos, const QString& value)
{
    const Field& f = m_in[std::size_t(pos)];
    if (f.type != SQL_TEXT && f.type != SQL_VARYING) {
        const QString t = value.trimmed();
        switch (f.type) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                // Number text passes through Currency for floating columns too, so it is carried
                // in ten-thousandths there as well.
                const auto c = Currency::parse(t);
                if (!c)
                    throw FbError(u"Значение \"%1\" не является числом (параметр %2)"_s.arg(t, m_named.names[pos]));
                writeCurrency(pos, *c);
                return;
            }
            case SQL_BOOLEAN:
                // Text other than "1" and "true" (in either case), the empty string included, is
                // stored as false and does not throw.
                writeBool(pos, t == u"1"_s || t.compare(u"true"_s, Qt::CaseInsensitive) == 0);
                return;
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME: {
                QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
                // Text that holds just an ISO date counts as midnight of that day.
                if (!dt.isValid())
                    dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
                if (!dt.isValid())
                    throw FbError(u"Значение \"%1\" не является датой (параметр %2)"_s.arg(t, m_named.names[pos]));
                writeDateTime(pos, TDateTime::fromQDateTime(dt));
                return;
            }
            case SQL_BLOB:
                // Takes the untrimmed value, since blanks are part of a blob's text. writeBytes
                // stores blobs itself and comes back to writeText just for other types, so the two
                // cannot call each other endlessly.
                writeBytes(pos, m_connection.encodeText(value, f.charset));
                return;
            default:
                throw FbError(u"Тип параметра %1 не поддерживается"_s.arg(m_named.names[pos]));
        }
    }
    // Cut to the column's width in characters, then make sure the bytes fit.
    const unsigned maxChars = f.length / FbConnection::bytesPerChar(f.charset);
    QString cut = value;
    qsizetype chars = 0;
    qsizetype i = 0;
    // Counts characters, not UTF-16 units: a surrogate pair moves i by 2 but chars by 1, so this
    // cut does not split it. A field of 40 bytes at 4 bytes per character takes 10 characters.
    while (i < cut.size() && chars < qsizetype(maxChars)) {
        i += (cut[i].isHighSurrogate() && i + 1 < cut.size()) ? 2 : 1;
        ++chars;
    }
    cut.truncate(i);
    QByteArray bytes = m_connection.encodeText(cut, f.charset);
    // The copies below trust bytes.size(), so the text is shortened until its encoded form is no
    // longer than the field.
    while (bytes.size() > qsizetype(f.length) && !cut.isEmpty()) {
        cut.chop(1);
        bytes = m_connection.encodeText(cut, f.charset);
    }
    unsigned char* p = inData(pos);
    if (f.type == SQL_VARYING) {
        // A VARYING field starts with a 2-byte length and the text follows it. Bytes left behind
        // the text by a longer earlier value do no harm, as the length excludes them.
        const quint16 len = quint16(bytes.size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + 2, bytes.constData(), std::size_t(bytes.size()));
    } else {
        // A CHAR field carries no length, so it is filled with blanks first; that also wipes what
        // an earlier value left there.
        std::memset(p, ' ', f.length);
        std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
    }
    setNull(pos, false);
}

// Creates a blob in the transaction of m_tra and puts just its id into the parameter. An empty
// array gives an empty blob, not NULL. For other column types the bytes are decoded with the
// column's charset and go through writeText, with its parsing and cutting.
void FbStatement::writeBytes(int pos, const QByteArray& value)
{
    const Field& f = m_in[std::size_t(pos)];
    if (f.type != SQL_BLOB) {
        writeText(pos, m_connection.decodeText(value.constData(), value.size(), f.charset));
        return;
    }
    FbStatus st;
    ISC_QUAD id{};
    FbOwned<Firebird::IBlob> blob(m_connection.handle()->createBlob(st.get(), m_tra->handle(), &id, 0, nullptr));
    st.check();
    qsizetype done = 0;
    while (done < value.size()) {
        // The length of a segment is limited to 16 bits, so the data goes out in pieces: 70000
        // bytes become 32768, 32768 and 4464.
        const unsigned chunk = unsigned(std::min<qsizetype>(value.size() - done, 32768));
        blob->putSegment(st.get(), chunk, value.constData() + done);
        st.check();
        done += chunk;
    }
    // A blob that could not be closed is not stored: the failure throws and the owner releases it.
    blob.end(st, [](Firebird::IBlob* b, auto* status) { b->close(status); });
    st.check();
    // The id is stored only once the blob is closed, so a failure on the way leaves the parameter
    // unchanged.
    std::memcpy(inData(pos), &id, sizeof id);
    setNull(pos, false);
}

// toIsc splits the value once and the column type decides which parts are kept: a DATE column
// drops the time, a TIME column drops the day.
void FbStatement::writeDateTime(int pos, TDateTime value)
{
    const Field& f = m_in[std::size_t(pos)];
    ISC_DATE date = 0;
    ISC_TIME time = 0;
    toIsc(value, date, time);
    unsigned char* p = inData(pos);
    switch (f.type) {
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts{date, time};
            std::memcpy(p, &ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE:
            std::memcpy(p, &date, sizeof date);
            break;
        case SQL_TYPE_TIME:
            std::memcpy(p, &time, sizeof time);
            break;
        case SQL_TEXT:
        case SQL_VARYING:
            writeText(pos, value.toQDateTime().toString(Qt::ISODateWithMs));
            return;
        default:
            throw FbError(u"Тип параметра %1 не допускает даты"_s.arg(m_named.names[pos]));
    }
    setNull(pos, false);
}

// Going through writeInt64 lets a flag be bound to numeric and text columns too, as 1 or 0.
void FbStatement::writeBool(int pos, bool value)
{
    writeInt64(pos, value ? 1 : 0, 0);
}

// Chooses the writer by the type inside the variant; that writer then converts to the column's
// type. An invalid or null variant becomes NULL, and types without a case are bound as text.
void FbStatement::writeVariant(int pos, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        setNull(pos, true);
        return;
    }
    // The ids of Currency and TDateTime are given out at run time and cannot be case labels, so
    // both are compared before the switch.
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        writeCurrency(pos, value.value<Currency>());
        return;
    }
    if (value.metaType() == QMetaType::fromType<TDateTime>()) {
        writeDateTime(pos, value.value<TDateTime>());
        return;
    }
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            writeBool(pos, value.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            writeInt64(pos, value.toLongLong(), 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            writeDouble(pos, value.toDouble());
            break;
        case QMetaType::QDateTime:
            writeDateTime(pos, TDateTime::fromQDateTime(value.toDateTime()));
            break;
        case QMetaType::QDate:
            writeDateTime(pos, TDateTime::fromDate(value.toDate()));
            break;
        case QMetaType::QTime:
            // A time alone still needs a day. This one is day zero of TDateTime, the same day
            // readDateTime gives to TIME columns.
            writeDateTime(pos, TDateTime::fromDateTime(QDate(1899, 12, 30), value.toTime()));
            break;
        case QMetaType::QByteArray:
            writeBytes(pos, value.toByteArray());
            break;
        default:
            writeText(pos, value.toString());
            break;
    }
}

// A name may stand at several positions, and each is converted separately because the described
// types can differ. If one position throws, those before it are already written. The other
// overloads work the same way.
FbStatement& FbStatement::bind(QStringView name, int value)
{
    for (int p : positions(name))
        writeInt64(p, value, 0);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, qint64 value)
{
    for (int p : positions(name))
        writeInt64(p, value, 0);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, bool value)
{
    for (int p : positions(name))
        writeBool(p, value);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, const QString& value)
{
    for (int p : positions(name))
        writeText(p, value);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, Currency value)
{
    for (int p : positions(name))
        writeCurrency(p, value);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, TDateTime value)
{
    for (int p : positions(name))
        writeDateTime(p, value);
    return *this;
}

FbStatement& FbStatement::bind(QStringView name, const QByteArray& value)
{
    for (int p : positions(name))
        writeBytes(p, value);
    return *this;
}

FbStatement& FbStatement::bindNull(QStringView name)
{
    for (int p : positions(name))
        setNull(p, true);
    return *this;
}

FbStatement& FbStatement::bindVariant(QStringView name, const QVariant& value)
{
    for (int p : positions(name))
        writeVariant(p, value);
    return *this;
}

// Indexes start at 0. The checked index is returned so that the calls by index can test it inside
// the argument, before a writer uses it on m_in unchecked.
int FbStatement::requireParameter(int index) const
{
    if (index < 0 || index >= int(m_in.size()))
        throw FbError(u"Параметр с номером %1 не найден в запросе"_s.arg(index));
    return index;
}

FbStatement& FbStatement::bindVariantAt(int index, const QVariant& value)
{
    writeVariant(requireParameter(index), value);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, int value)
{
    writeInt64(requireParameter(index), value, 0);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, qint64 value)
{
    writeInt64(requireParameter(index), value, 0);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, bool value)
{
    writeBool(requireParameter(index), value);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, const QString& value)
{
    writeText(requireParameter(index), value);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, Currency value)
{
    writeCurrency(requireParameter(index), value);
    return *this;
}

FbStatement& FbStatement::bindAt(int index, TDateTime value)
{
    writeDateTime(requireParameter(index), value);
    return *this;
}

FbStatement& FbStatement::bindNullAt(int index)
{
    setNull(requireParameter(index), true);
    return *this;
}

}  // namespace vestrola::db
