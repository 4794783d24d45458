#include "db/firebird/fbtransaction.h"

#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "util/faultpoint.h"

#include <firebird/Interface.h>
#include <ibase.h>

using namespace Qt::StringLiterals;

namespace vestrola::db {

FbTransaction::FbTransaction(FbConnection& connection, Mode mode, int lockWaitSeconds) : m_connection(connection)
{
    if (!connection.isAttached())
        throw FbError(u"Нет подключения к базе данных"_s);
    FbStatus st;
    const FbOwned<Firebird::IXpbBuilder> tpb(
        FbApi::util()->getXpbBuilder(st.get(), Firebird::IXpbBuilder::TPB, nullptr, 0));
    st.check();
    tpb->insertTag(st.get(), mode == ReadOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(st.get(), isc_tpb_read_committed);
    tpb->insertTag(st.get(), isc_tpb_rec_version);
    if (lockWaitSeconds > 0) {
        // A row or key that another attachment holds is waited for, up to the timeout.
        tpb->insertTag(st.get(), isc_tpb_wait);
        tpb->insertInt(st.get(), isc_tpb_lock_timeout, lockWaitSeconds);
    } else {
        // A row or key that another attachment holds fails the statement at once.
        tpb->insertTag(st.get(), isc_tpb_nowait);
    }
    st.check();
    m_tra.reset(
        connection.handle()->startTransaction(st.get(), tpb->getBufferLength(st.get()), tpb->getBuffer(st.get())));
    st.check();
}

FbTransaction::~FbTransaction()
{
    rollbackQuietly();
}

void FbTransaction::commit()
{
    if (!m_tra)
        throw FbError(u"Транзакция не активна"_s);
    vestrola::util::faultPoint("commit");  // crash tests: the process ends before this commit
    FbStatus st;
    // A failed commit leaves the transaction open: the destructor rolls it back.
    m_tra.end(st, [](Firebird::ITransaction* tra, auto* status) { tra->commit(status); });
    st.check();
}

void FbTransaction::commitRetaining()
{
    if (!m_tra)
        throw FbError(u"Транзакция не активна"_s);
    FbStatus st;
    m_tra->commitRetaining(st.get());
    st.check();
}

void FbTransaction::rollback()
{
    if (!m_tra)
        return;
    FbStatus st;
    m_tra.end(st, [](Firebird::ITransaction* tra, auto* status) { tra->rollback(status); });
    st.check();
}

void FbTransaction::rollbackQuietly() noexcept
{
    if (!m_tra)
        return;
    try {
        FbStatus st;
        m_tra.endQuietly(st, [](Firebird::ITransaction* tra, auto* status) { tra->rollback(status); });
    } catch (...) {
        m_tra.reset();
    }
}

}  // namespace vestrola::db
