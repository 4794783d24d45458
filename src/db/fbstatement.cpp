/*
 * Runs one SQL statement with named parameters against Firebird. Construction turns the names into
 * positional markers, prepares the text and sets up one message buffer for input and one for
 * output, addressed by the offsets the engine reports. The bind calls convert a value to its
 * parameter's type and write it into the input buffer, which keeps its contents from one execution
 * to the next. execute() either opens a cursor, whose rows fetch() loads into the output buffer,
 * or runs directly and leaves a returned row there. The getters convert from that buffer on demand
 * and throw while m_hasRow is false.
 */
#include "db/fbstatement.h"

#include "db/fbapi.h"
#include "db/fbconnection.h"
#include "db/fberror.h"
#include "db/fbtransaction.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

constexpr qint64 MsecsPerDay = 86'400'000;
// ISC dates count days from 17 November 1858; TDateTime from 30 December 1899.
constexpr qint64 IscDateOfEpoch = 15018;

bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

qint64 pow10(int n)
{
    qint64 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// value * 10^shift, rounded half away from zero when shift < 0; false on overflow.
bool rescale(qint64 value, int shift, qint64& result)
{
    if (shift >= 0) {
        // 10^18 is the largest power of ten that fits in qint64, so beyond that only zero can be
        // scaled up.
        if (shift > 18)
            return value == 0 ? (result = 0, true) : false;
        const qint64 f = pow10(shift);
        // The limit is divided rather than the value multiplied, because a signed overflow would
        // already be undefined behaviour. On failure result stays untouched.
        if (value > 0 ? value > std::numeric_limits<qint64>::max() / f : value < std::numeric_limits<qint64>::min() / f)
            return false;
        result = value * f;
        return true;
    }
    if (-shift > 18) {
        result = 0;
        return true;
    }
    // Division truncates toward zero, so the remainder has the sign of the value and each sign
    // needs its own test. With shift -1, 25 gives q = 2 and r = 5, which rounds to 3, and -25
    // gives -3.
    const qint64 f = pow10(-shift);
    qint64 q = value / f;
    const qint64 r = value % f;
    if (r >= (f + 1) / 2 && r > 0)
        ++q;
    else if (-r >= (f + 1) / 2 && r < 0)
        --q;
    result = q;
    return true;
}

QString scaledToText(qint64 value, int scale)
{
    if (scale >= 0) {
        qint64 v = 0;
        if (rescale(value, scale, v))
            return QString::number(v);
        // Only reached when the whole number does not fit in 64 bits; the text is then an
        // approximation made through double.
        return QString::number(double(value) * std::pow(10.0, scale));
    }
    const bool neg = value < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not exist.
    const quint64 mag = neg ? quint64(0) - quint64(value) : quint64(value);
    // Padding to one digit more than the scale guarantees a digit before the point. Value -5 with
    // scale -2 gives "005", then "0.05", then "-0.05".
    QString digits = QString::number(mag).rightJustified(-scale + 1, u'0');
    digits.insert(digits.size() + scale, u'.');
    return neg ? u"-"_s + digits : digits;
}

TDateTime fromIsc(ISC_DATE date, ISC_TIME time)
{
    // ISC_TIME counts ten-thousandths of a second, so noon is 432,000,000 and becomes 43,200,000
    // ms.
    const qint64 ms = (qint64(date) - IscDateOfEpoch) * MsecsPerDay + qint64(time) / 10;
    return TDateTime::fromMsecsSinceEpoch(ms);
}

void toIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time)
{
    const qint64 ms = value.toMsecsSinceEpoch();
    qint64 days = ms / MsecsPerDay;
    qint64 rest = ms % MsecsPerDay;
    // Moments before the epoch leave a negative remainder, but ISC_TIME is unsigned, so a day is
    // borrowed. For -1 ms, days goes from 0 to -1 and rest becomes 86,399,999, giving date 15017
    // and time 863,999,990.
    if (rest < 0) {
        rest += MsecsPerDay;
        --days;
    }
    date = ISC_DATE(days + IscDateOfEpoch);
    time = ISC_TIME(rest * 10);
}

}  // namespace

// Copies the text while replacing each :name with '?', and records the names in marker order. A
// name used twice is recorded twice, so index i in names always belongs to the i-th replaced
// marker. "A = :id OR B = :Id" becomes "A = ? OR B = ?" with names ID, ID. Quoted parts and
// comments are copied unchanged, so a colon inside them starts no parameter.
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
            // For an unclosed quote j equals n; mid() clamps to the text's end and i moves past n,
            // which ends the loop.
            out += text.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            // The search stops at the newline without consuming it, so the line break reaches the
            // output and the comment does not swallow the next line.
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
            // A colon followed by anything other than a letter or underscore falls through to the
            // plain copy below. Digits and '$' count only after the first character.
            qsizetype j = i + 1;
            while (j < n && isIdentChar(text[j]))
                ++j;
            result.names.append(text.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}

// Prepares the statement at once, so syntax errors surface here and not in execute(). The
// connection must already be attached, and tra is kept as a pointer, so it has to outlive its use
// by this statement.
FbStatement::FbStatement(FbTransaction& tra, const QString& sql)
    : m_tra(&tra), m_connection(tra.connection()), m_sql(sql), m_named(FbNamedSql::parse(sql))
{
    if (!m_connection.isAttached())
        throw FbError(u"Нет подключения к базе данных"_s);
    FbStatus st;
    // prepare() takes the length in bytes, hence the size of the UTF-8 form and not of the
    // QString. The argument 3 is the SQL dialect, in which double quotes delimit names.
    const QByteArray text = m_named.sql.toUtf8();
    m_stmt = m_connection.handle()->prepare(st.get(), tra.handle(), unsigned(text.size()), text.constData(), 3,
                                            Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_type = m_stmt->getType(st.get());
    st.check();
    m_inMeta = m_stmt->getInputMetadata(st.get());
    st.check();
    m_outMeta = m_stmt->getOutputMetadata(st.get());
    st.check();
    m_in = describe(m_inMeta);
    m_out = describe(m_outMeta);
    // Positions in m_named.names index m_in directly, so the counts must agree. A bare '?' written
    // in the SQL is copied through by parse() without a name and ends up here: one parameter, no
    // names.
    if (int(m_in.size()) != m_named.names.size())
        throw FbError(u"Число параметров запроса не совпадает с числом имён параметров"_s);
    // The length is rounded up to eight-byte units, and the extra unit keeps the buffer non-empty
    // for a message of length 0. Ten bytes give 17 / 8 = 2, plus 1, so 3 units.
    m_inBuf.assign((m_inMeta->getMessageLength(st.get()) + 7) / 8 + 1, 0);
    m_outBuf.assign((m_outMeta->getMessageLength(st.get()) + 7) / 8 + 1, 0);
    st.check();
    for (int i = 0; i < int(m_out.size()); ++i) {
        const QString alias = QString::fromUtf8(m_outMeta->getAlias(st.get(), unsigned(i))).toUpper();
        st.check();
        // When several columns share an alias, lookup by name finds the first; the later ones are
        // reachable only through value(int).
        if (!m_outIndex.contains(alias))
            m_outIndex.insert(alias, i);
    }
    // Every parameter starts as NULL, so one that is never bound is sent as NULL.
    clearParameters();
}

FbStatement::~FbStatement()
{
    // The cursor depends on the prepared statement, so it goes first.
    close();
    if (m_inMeta)
        m_inMeta->release();
    if (m_outMeta)
        m_outMeta->release();
    if (m_stmt) {
        try {
            FbStatus st;
            // A successful free() also gives up the interface reference, so release() is called
            // only after a failure; calling both on success would release twice. Exceptions stop
            // here because a destructor must not let them out.
            m_stmt->free(st.get());
            if (st.failed())
                m_stmt->release();
        } catch (...) {
        }
    }
}

// Reads the layout of a message once, so later reads and writes need only the Field entries. The
// same code serves input and output.
std::vector<FbStatement::Field> FbStatement::describe(Firebird::IMessageMetadata* meta)
{
    FbStatus st;
    std::vector<Field> fields;
    const unsigned count = meta->getCount(st.get());
    st.check();
    fields.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Field f;
        // The lowest bit of an SQL type code only says that the value may be NULL. Clearing it
        // lets the switches compare with the plain constants: 497 becomes 496, SQL_LONG. NULL
        // itself is told by the flag at nullOffset.
        f.type = meta->getType(st.get(), i) & ~1u;
        f.subType = meta->getSubType(st.get(), i);
        f.length = meta->getLength(st.get(), i);
        f.scale = meta->getScale(st.get(), i);
        // The high byte carries the collation.
        f.charset = meta->getCharSet(st.get(), i) & 0xFFu;
        f.offset = meta->getOffset(st.get(), i);
        f.nullOffset = meta->getNullOffset(st.get(), i);
        st.check();
        fields.push_back(f);
    }
    return fields;
}

// Moves the prepared statement to another transaction. An open cursor belongs to the old one, so
// it is closed and the current row is lost, while the parameter values stay in the buffer.
void FbStatement::setTransaction(FbTransaction& tra)
{
    close();
    m_tra = &tra;
}

// Returns each name once, in order of first appearance, so the index in this list is not an index
// for bindVariantAt() when a name repeats.
QStringList FbStatement::parameterNames() const
{
    QStringList names;
    for (const QString& n : m_named.names)
        if (!names.contains(n))
            names.append(n);
    return names;
}

bool FbStatement::hasParameter(QStringView name) const
{
    return m_named.names.contains(name.toString().toUpper());
}

// Finds every marker with this name, ignoring case. An unknown name throws, so a misspelt bind
// cannot leave a parameter silently NULL.
QList<int> FbStatement::positions(QStringView name) const
{
    const QString upper = name.toString().toUpper();
    QList<int> result;
    for (int i = 0; i < m_named.names.size(); ++i)
        if (m_named.names[i] == upper)
            result.append(i);
    if (result.isEmpty())
        throw FbError(u"Параметр %1 не найден в запросе"_s.arg(upper));
    return result;
}

unsigned char* FbStatement::inData(int pos)
{
    return reinterpret_cast<unsigned char*>(m_inBuf.data()) + m_in[std::size_t(pos)].offset;
}

void FbStatement::setNull(int pos, bool null)
{
    // Firebird's indicator is a short, -1 for NULL and 0 for a value. memcpy avoids assuming that
    // the offset is aligned. The write methods clear the indicator last, after the data is in
    // place.
    const short flag = null ? -1 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(m_inBuf.data()) + m_in[std::size_t(pos)].nullOffset, &flag,
                sizeof flag);
}

void FbStatement::clearParameters()
{
    for (int i = 0; i < int(m_in.size()); ++i)
        setNull(i, true);
}

// Stores value * 10^valueScale in whatever type the parameter has. The other writers for numbers
// and booleans end here for integer columns, so the range checks are in one place.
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
            // Converts from the caller's scale to the column's. 12.3450 arrives as 123450 with
            // scale -4; for a column of scale -2 the shift is -2, and the result is 1235, that is
            // 12.35. Extra decimals are rounded, not rejected.
            if (!rescale(value, valueScale - f.scale, raw))
                throw overflow();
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
            // writeDouble() clears the NULL indicator itself, so this path returns instead of
            // reaching the setNull() at the end; the text path does the same.
            writeDouble(pos, double(value) * std::pow(10.0, valueScale));
            return;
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
        // Scales to the column's units before rounding: 2.5 for scale -2 becomes 250.
        const double scaled = std::round(value * std::pow(10.0, -f.scale));
        // The bound lies just under 2^63, about 9.223e18, because casting a larger double to
        // qint64 is undefined. NaN and infinity are stopped here too.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
            throw FbError(u"Значение вне допустимого диапазона для параметра %1"_s.arg(m_named.names[pos]));
        // The number is already in the column's units, so passing f.scale makes the shift 0 and
        // leaves only the narrower range checks for 16 and 32 bits.
        writeInt64(pos, qint64(scaled), f.scale);
        return;
    } else if (f.type == SQL_TEXT || f.type == SQL_VARYING) {
        // Seventeen significant digits are enough to read the same double back.
        writeText(pos, QString::number(value, 'g', 17));
        return;
    } else {
        throw FbError(u"Тип параметра %1 не допускает числового значения"_s.arg(m_named.names[pos]));
    }
    setNull(pos, false);
}

void FbStatement::writeCurrency(int pos, Currency value)
{
    // A Currency's raw value counts ten-thousandths, so 1.5 is 15000 with scale -4.
    writeInt64(pos, value.raw(), -4);
}

// Converts text to the parameter's type, parsing it when the parameter is not a text column. Text
// that cannot be read as a number or date throws, but text too long for a CHAR or VARCHAR is cut
// without an error.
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
                // Text takes the Currency path for every numeric type, so even a DOUBLE column
                // receives a value counted in ten-thousandths.
                const auto c = Currency::parse(t);
                if (!c)
                    throw FbError(u"Значение \"%1\" не является числом (параметр %2)"_s.arg(t, m_named.names[pos]));
                writeCurrency(pos, *c);
                return;
            }
            case SQL_BOOLEAN:
                // Anything other than "1" or "true" in any case, including empty text, is stored
                // as false.
                writeBool(pos, t == u"1"_s || t.compare(u"true"_s, Qt::CaseInsensitive) == 0);
                return;
            case SQL_TIMESTAMP:
            case SQL_TYPE_DATE:
            case SQL_TYPE_TIME: {
                // A full ISO date and time is tried first; the second attempt takes a bare date
                // and sets it to midnight.
                QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
                if (!dt.isValid())
                    dt = QDateTime(QDate::fromString(t, Qt::ISODate), QTime(0, 0));
                if (!dt.isValid())
                    throw FbError(u"Значение \"%1\" не является датой (параметр %2)"_s.arg(t, m_named.names[pos]));
                writeDateTime(pos, TDateTime::fromQDateTime(dt));
                return;
            }
            case SQL_BLOB:
                // The blob receives the original value, not the trimmed copy used for parsing.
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
    while (i < cut.size() && chars < qsizetype(maxChars)) {
        // A surrogate pair is two QChars but one database character, so it advances i by two and
        // counts once.
        i += (cut[i].isHighSurrogate() && i + 1 < cut.size()) ? 2 : 1;
        ++chars;
    }
    cut.truncate(i);
    QByteArray bytes = m_connection.encodeText(cut, f.charset);
    // The character limit alone does not prove that the encoded form fits, so the text is
    // shortened and encoded again until it does. The memcpy calls below rely on this bound.
    while (bytes.size() > qsizetype(f.length) && !cut.isEmpty()) {
        cut.chop(1);
        bytes = m_connection.encodeText(cut, f.charset);
    }
    unsigned char* p = inData(pos);
    // A VARCHAR is a 16-bit byte count followed by the data, and f.length does not include those
    // two bytes. A CHAR has no count, so the rest of its width must be filled with blanks.
    if (f.type == SQL_VARYING) {
        const quint16 len = quint16(bytes.size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + 2, bytes.constData(), std::size_t(bytes.size()));
    } else {
        std::memset(p, ' ', f.length);
        std::memcpy(p, bytes.constData(), std::size_t(bytes.size()));
    }
    setNull(pos, false);
}

// Writes raw bytes to a blob. For other types the bytes are decoded with the column's character
// set and handed to writeText(), which converts or cuts them as usual.
void FbStatement::writeBytes(int pos, const QByteArray& value)
{
    const Field& f = m_in[std::size_t(pos)];
    if (f.type != SQL_BLOB) {
        writeText(pos, m_connection.decodeText(value.constData(), value.size(), f.charset));
        return;
    }
    FbStatus st;
    ISC_QUAD id{};
    // The blob is created while binding, not in execute(), so the transaction must already be
    // active at this point. The message buffer carries only the blob's id.
    Firebird::IBlob* blob = m_connection.handle()->createBlob(st.get(), m_tra->handle(), &id, 0, nullptr);
    st.check();
    qsizetype done = 0;
    while (done < value.size()) {
        // A segment's length is limited to 16 bits, so larger data goes in pieces: 70,000 bytes
        // are written as 32,768, 32,768 and 4,464. An empty array skips the loop and yields an
        // empty blob, not NULL.
        const unsigned chunk = unsigned(std::min<qsizetype>(value.size() - done, 32768));
        blob->putSegment(st.get(), chunk, value.constData() + done);
        if (st.failed()) {
            // The error is captured from the status before the blob is released.
            FbError e = FbError::fromStatus(st.get());
            blob->release();
            throw e;
        }
        done += chunk;
    }
    blob->close(st.get());
    st.check();
    std::memcpy(inData(pos), &id, sizeof id);
    setNull(pos, false);
}

// Splits the value into a day number and a time of day and stores the parts the column has: a DATE
// drops the time and a TIME drops the date. Text columns get the ISO form with milliseconds.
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

void FbStatement::writeBool(int pos, bool value)
{
    // Going through writeInt64() lets a flag be bound to numeric columns as well; with scale -2,
    // true is stored as 100.
    writeInt64(pos, value ? 1 : 0, 0);
}

void FbStatement::writeVariant(int pos, const QVariant& value)
{
    // value(int) returns an invalid QVariant for NULL, so passing such a result back in writes
    // NULL again.
    if (!value.isValid() || value.isNull()) {
        setNull(pos, true);
        return;
    }
    // These two types have no built-in QMetaType id to use as a case label, so they are compared
    // before the switch.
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
            // 30 December 1899 is day zero of TDateTime, so the value consists of the time of day
            // alone. readDateTime() places TIME columns on the same day.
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

// Like the other overloads, writes to every marker that carries the name. If a write throws,
// markers handled earlier in the loop keep the new value.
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

// Binds by zero-based marker, counting repeats: in ":a, :b, :a" index 2 is the second :a, and the
// first one is left as it was.
FbStatement& FbStatement::bindVariantAt(int index, const QVariant& value)
{
    if (index < 0 || index >= int(m_in.size()))
        throw FbError(u"Параметр с номером %1 не найден в запросе"_s.arg(index));
    writeVariant(index, value);
    return *this;
}

// Decides how execute() runs the statement: these two kinds open a cursor, everything else is
// executed directly.
bool FbStatement::isSelect() const
{
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

void FbStatement::execute()
{
    // Ends the previous run first, so that its cursor and row cannot be mistaken for results of
    // this one.
    close();
    if (!m_tra || !m_tra->isActive())
        throw FbError(u"Транзакция не активна"_s);
    FbStatus st;
    m_affected = 0;
    if (isSelect()) {
        m_cursor = m_stmt->openCursor(st.get(), m_tra->handle(), m_inMeta, m_inBuf.data(), m_outMeta, 0);
        st.check();
        return;
    }
    const bool hasOutput = !m_out.empty();
    m_stmt->execute(st.get(), m_tra->handle(), m_inMeta, m_inBuf.data(), hasOutput ? m_outMeta : nullptr,
                    hasOutput ? m_outBuf.data() : nullptr);
    st.check();
    // A statement that returns a row without a cursor has already filled m_outBuf, so the getters
    // work straight after execute(). fetch() must not be used to reach that row: with no cursor it
    // returns false.
    m_hasRow = hasOutput;
    const ISC_UINT64 affected = m_stmt->getAffectedRecords(st.get());
    // The statement has already run by now, so a failure to obtain the count is reported as 0 rows
    // and not as an error. For a SELECT the count stays 0.
    m_affected = st.failed() ? 0 : int(affected);
    st.clear();
}

// Loads the next row over the previous one in the output buffer. At the end it closes the cursor,
// so further calls return false and the getters throw until the next execute().
bool FbStatement::fetch()
{
    if (!m_cursor)
        return false;
    FbStatus st;
    const int rc = m_cursor->fetchNext(st.get(), m_outBuf.data());
    st.check();
    if (rc == Firebird::IStatus::RESULT_OK) {
        m_hasRow = true;
        return true;
    }
    close();
    return false;
}

// Drops the cursor and the current row but keeps the prepared statement and its parameters, so
// execute() can follow. Calling it again is harmless, and the destructor relies on it not
// throwing.
void FbStatement::close()
{
    m_hasRow = false;
    if (!m_cursor)
        return;
    try {
        FbStatus st;
        // As with the statement's free(), a successful close() also gives up the reference, which
        // leaves release() for the failure case.
        m_cursor->close(st.get());
        if (st.failed())
            m_cursor->release();
    } catch (...) {
    }
    m_cursor = nullptr;
}

int FbStatement::affectedRows() const
{
    return m_affected;
}

int FbStatement::columnCount() const
{
    return int(m_out.size());
}

QString FbStatement::columnName(int index) const
{
    for (auto it = m_outIndex.cbegin(); it != m_outIndex.cend(); ++it)
        if (it.value() == index)
            return it.key();
    // Reached for a column whose alias was already taken by an earlier one, since m_outIndex holds
    // only the first.
    FbStatus st;
    const QString alias = QString::fromUtf8(m_outMeta->getAlias(st.get(), unsigned(index))).toUpper();
    return alias;
}

int FbStatement::columnIndex(QStringView name) const
{
    return m_outIndex.value(name.toString().toUpper(), -1);
}

// Guards the getters that take a name: the column must exist and a row must be loaded, otherwise
// the buffer would hold stale or zeroed data.
int FbStatement::requireColumn(QStringView name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw FbError(u"Поле %1 не найдено"_s.arg(name.toString().toUpper()));
    if (!m_hasRow)
        throw FbError(u"Нет текущей строки результата"_s);
    return i;
}

const unsigned char* FbStatement::outData(int index) const
{
    return reinterpret_cast<const unsigned char*>(m_outBuf.data()) + m_out[std::size_t(index)].offset;
}

bool FbStatement::outNull(int index) const
{
    short flag = 0;
    std::memcpy(&flag, reinterpret_cast<const unsigned char*>(m_outBuf.data()) + m_out[std::size_t(index)].nullOffset,
                sizeof flag);
    return flag != 0;
}

// Returns the column's value in units of 10^wantedScale, with NULL as 0. Callers pass a scale of
// zero or less. A NUMERIC stored as 1250 with scale -2 gives 125000 for wantedScale -4, and 13 for
// wantedScale 0, because 12.5 rounds away from zero.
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
            // True is one whole unit at the wanted scale, so it reads as 10000 when
            // ten-thousandths are asked for.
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
            // llround() also rounds halves away from zero, matching rescale().
            return qint64(std::llround(d * std::pow(10.0, -wantedScale)));
        }
        case SQL_TEXT:
        case SQL_VARYING: {
            // Text that is not a number yields 0 instead of an error. Parsed text starts in
            // ten-thousandths, so "12.5" is 125000 and becomes 13 at wantedScale 0.
            const auto c = Currency::parse(readText(index).trimmed());
            if (!c)
                return 0;
            qint64 v = 0;
            rescale(c->raw(), -4 - wantedScale, v);
            return v;
        }
        default:
            throw FbError(u"Поле %1 не является числом"_s.arg(columnName(index)));
    }
    qint64 v = 0;
    if (!rescale(raw, f.scale - wantedScale, v))
        throw FbError(u"Значение поля %1 вне допустимого диапазона"_s.arg(columnName(index)));
    return v;
}

// Decodes a CHAR or VARCHAR from its raw bytes. It does not look at the NULL indicator, so callers
// must test outNull() first.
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

// Reads a whole blob into memory. The row holds only the id, so the transaction that produced it
// must still be usable when this runs.
QByteArray FbStatement::readBlob(int index) const
{
    ISC_QUAD id;
    std::memcpy(&id, outData(index), sizeof id);
    FbStatus st;
    Firebird::IBlob* blob = m_connection.handle()->openBlob(st.get(), m_tra->handle(), &id, 0, nullptr);
    st.check();
    QByteArray data;
    char buffer[16384];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.get(), sizeof buffer, buffer, &got);
        if (st.failed()) {
            FbError e = FbError::fromStatus(st.get());
            blob->release();
            throw e;
        }
        // RESULT_SEGMENT means the segment was longer than the buffer and its remainder comes with
        // the next call, so both results append what was received. Any other result ends the loop.
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT)
            data.append(buffer, got);
        else
            break;
    }
    blob->close(st.get());
    // All the data has been read by now, so a failed close only releases the blob and the bytes
    // are still returned.
    if (st.failed())
        blob->release();
    return data;
}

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
            // The epoch's own day number makes the day part zero, leaving just the time of day.
            return fromIsc(ISC_DATE(IscDateOfEpoch), t);
        }
        case SQL_TEXT:
        case SQL_VARYING:
            return TDateTime::fromQDateTime(QDateTime::fromString(readText(index).trimmed(), Qt::ISODateWithMs));
        default:
            throw FbError(u"Поле %1 не является датой"_s.arg(columnName(index)));
    }
}

bool FbStatement::isNull(QStringView name) const
{
    return outNull(requireColumn(name));
}

// NULL reads as 0 here and in the other numeric getters; isNull() tells the two apart.
int FbStatement::getInt(QStringView name) const
{
    return int(readInt64Scaled(requireColumn(name), 0));
}

qint64 FbStatement::getInt64(QStringView name) const
{
    return readInt64Scaled(requireColumn(name), 0);
}

bool FbStatement::getBool(QStringView name) const
{
    // The value is rounded to a whole number before the test, so 0.4 reads as false and 0.5 as
    // true.
    return readInt64Scaled(requireColumn(name), 0) != 0;
}

// Gives the text of any column value. NULL becomes a null QString.
QString FbStatement::getString(QStringView name) const
{
    const int i = requireColumn(name);
    if (outNull(i))
        return {};
    const Field& f = m_out[std::size_t(i)];
    if (f.type == SQL_TEXT || f.type == SQL_VARYING)
        return readText(i);
    const QVariant v = value(i);
    // Scaled numbers are formatted from the stored integer at the column's own scale, which keeps
    // trailing zeros: 1250 with scale -2 gives "12.50".
    if (v.metaType() == QMetaType::fromType<Currency>())
        return scaledToText(readInt64Scaled(i, f.scale), f.scale);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    return v.toString();
}

Currency FbStatement::getCurrency(QStringView name) const
{
    return Currency::fromRaw(readInt64Scaled(requireColumn(name), -4));
}

TDateTime FbStatement::getDateTime(QStringView name) const
{
    return readDateTime(requireColumn(name));
}

// Text columns return their bytes as stored, without decoding, and a CHAR keeps its blank padding,
// unlike in getString(). Types other than text and blobs return their text form in UTF-8.
QByteArray FbStatement::getBytes(QStringView name) const
{
    const int i = requireColumn(name);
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
        return QByteArray(reinterpret_cast<const char*>(p), f.length);
    }
    return getString(name).toUtf8();
}

QVariant FbStatement::value(QStringView name) const
{
    return value(requireColumn(name));
}

// Picks the QVariant type from the column type, so the same column always yields the same type
// except for NULL, which is an invalid QVariant.
QVariant FbStatement::value(int index) const
{
    if (index < 0 || index >= int(m_out.size()))
        throw FbError(u"Поле с номером %1 не найдено"_s.arg(index));
    if (!m_hasRow)
        throw FbError(u"Нет текущей строки результата"_s);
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
            // Up to four decimals fit Currency exactly. Finer scales fall back to double: 1234567
            // with scale -6 becomes 1.234567, within double precision.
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
            // Blob subtype 1 is text and is decoded with the column's character set; other
            // subtypes stay raw bytes.
            if (f.subType == 1)
                return QVariant::fromValue(m_connection.decodeText(data.constData(), data.size(), f.charset));
            return QVariant::fromValue(data);
        }
        default:
            return {};
    }
}

}  // namespace vestrola::db
