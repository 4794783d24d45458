// FbStatement: preparing, running, the cursor and the result columns.

#include "db/firebird/fbstatement.h"

#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbtransaction.h"
#include "db/firebird/fbvalue.h"

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Qt::StringLiterals;

namespace vestrola::db {

// Prepares SQL with named parameters and runs it through the Firebird client interface. The
// constructor fixes the statement type, the field layouts and two message buffers once; execute()
// then sends the input buffer and either opens a cursor or fills the output buffer at once, and
// fetch() refills that same buffer row by row. m_hasRow links these steps to requireColumn(),
// which refuses a read while no row is loaded. Parameter names and column aliases are kept in
// upper case, so lookups convert the asked name first.
FbStatement::FbStatement(FbTransaction& tra, const QString& sql)
    : m_tra(&tra), m_connection(tra.connection()), m_sql(sql), m_named(FbNamedSql::parse(sql))
{
    if (!m_connection.isAttached())
        throw FbError(u"Нет подключения к базе данных"_s);
    FbStatus st;
    // The length passed to prepare() counts UTF-8 bytes, not characters, so size and pointer must
    // come from this one array.
    const QByteArray text = m_named.sql.toUtf8();
    m_stmt.reset(m_connection.handle()->prepare(st.get(), tra.handle(), unsigned(text.size()), text.constData(), 3,
                                                Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    st.check();
    // From here on a failure throws with the statement prepared: the owners drop what was made.
    m_type = m_stmt->getType(st.get());
    st.check();
    m_inMeta.reset(m_stmt->getInputMetadata(st.get()));
    st.check();
    m_outMeta.reset(m_stmt->getOutputMetadata(st.get()));
    st.check();
    m_in = describe(m_inMeta.get());
    m_out = describe(m_outMeta.get());
    // A text without names is bound by position only ("?"; an EXECUTE BLOCK's own parameters).
    if (!m_named.names.isEmpty() && int(m_in.size()) != m_named.names.size())
        throw FbError(u"Число параметров запроса не совпадает с числом имён параметров"_s);
    // Rounds the byte length up to whole 64-bit words and adds one: 10 bytes give (10 + 7) / 8 + 1
    // = 3 words. A message of length 0 still gets one word, so data() points at real storage.
    m_inBuf.assign((m_inMeta->getMessageLength(st.get()) + 7) / 8 + 1, 0);
    m_outBuf.assign((m_outMeta->getMessageLength(st.get()) + 7) / 8 + 1, 0);
    st.check();
    for (int i = 0; i < int(m_out.size()); ++i) {
        const QString alias = QString::fromUtf8(m_outMeta->getAlias(st.get(), unsigned(i))).toUpper();
        st.check();
        // With duplicate aliases the first column wins; later ones are reachable by index only.
        if (!m_outIndex.contains(alias))
            m_outIndex.insert(alias, i);
    }
    // A zeroed null indicator means "not null" to Firebird, so the fresh buffer has to be marked
    // NULL explicitly. Needs m_in and m_inBuf ready.
    clearParameters();
}

FbStatement::~FbStatement()
{
    // The cursor must end before the statement it was opened from is freed.
    close();
    // The metadata go with their owners; the statement is freed on the server (released when that fails).
    FbStatus st;
    m_stmt.endQuietly(st, [](Firebird::IStatement* stmt, auto* status) { stmt->free(status); });
}

std::vector<FbStatement::Field> FbStatement::describe(Firebird::IMessageMetadata* meta)
{
    FbStatus st;
    std::vector<Field> fields;
    const unsigned count = meta->getCount(st.get());
    st.check();
    fields.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Field f;
        // The lowest bit of a Firebird type code only flags a nullable column; clearing it lets
        // 497 and 496 compare as the same type.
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

void FbStatement::setTransaction(FbTransaction& tra)
{
    // An open cursor belongs to the old transaction, so it ends before the pointer changes. The
    // statement stays prepared and the bound values stay in m_inBuf.
    close();
    m_tra = &tra;
}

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

// One name may stand at several places: for ":A, :B, :A" the name A gives 0 and 2, and a value has
// to be written to both. An unknown name throws, so the list is never empty.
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

bool FbStatement::isSelect() const
{
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

void FbStatement::execute()
{
    // Drops the previous run's cursor and row first, so a failure below leaves no stale row
    // readable.
    close();
    if (!m_tra || !m_tra->isActive())
        throw FbError(u"Транзакция не активна"_s);
    FbStatus st;
    m_affected = 0;
    if (isSelect()) {
        // Passing m_outMeta makes the rows arrive in the layout whose offsets describe() recorded.
        // No row is loaded until fetch(), and the affected count stays 0.
        m_cursor.reset(
            m_stmt->openCursor(st.get(), m_tra->handle(), m_inMeta.get(), m_inBuf.data(), m_outMeta.get(), 0));
        st.check();
        return;
    }
    const bool hasOutput = !m_out.empty();
    m_stmt->execute(st.get(), m_tra->handle(), m_inMeta.get(), m_inBuf.data(), hasOutput ? m_outMeta.get() : nullptr,
                    hasOutput ? m_outBuf.data() : nullptr);
    st.check();
    m_hasRow = hasOutput;
    const ISC_UINT64 affected = m_stmt->getAffectedRecords(st.get());
    // The statement has already run by now, so a failure to get the count is reported as 0 instead
    // of being thrown.
    m_affected = st.failed() ? 0 : int(affected);
    st.clear();
}

bool FbStatement::fetch()
{
    // Without a cursor m_hasRow is left alone, so the output row of a RETURNING statement stays
    // readable.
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

void FbStatement::close()
{
    // Cleared before the cursor test because an output row can exist without a cursor.
    m_hasRow = false;
    if (!m_cursor)
        return;
    FbStatus st;
    m_cursor.endQuietly(st, [](Firebird::IResultSet* cursor, auto* status) { cursor->close(status); });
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
    // Finds only the first column of each alias. With "ID" at 0 and 2, index 2 is not in the hash
    // and its name comes from the metadata below.
    for (auto it = m_outIndex.cbegin(); it != m_outIndex.cend(); ++it)
        if (it.value() == index)
            return it.key();
    FbStatus st;
    const QString alias = QString::fromUtf8(m_outMeta->getAlias(st.get(), unsigned(index))).toUpper();
    return alias;
}

int FbStatement::columnIndex(QStringView name) const
{
    return m_outIndex.value(name.toString().toUpper(), -1);
}

int FbStatement::requireColumn(int index) const
{
    if (index < 0 || index >= int(m_out.size()))
        throw FbError(u"Поле с номером %1 не найдено"_s.arg(index));
    if (!m_hasRow)
        throw FbError(u"Нет текущей строки результата"_s);
    return index;
}

int FbStatement::requireColumn(QStringView name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw FbError(u"Поле %1 не найдено"_s.arg(name.toString().toUpper()));
    if (!m_hasRow)
        throw FbError(u"Нет текущей строки результата"_s);
    return i;
}

}  // namespace vestrola::db
