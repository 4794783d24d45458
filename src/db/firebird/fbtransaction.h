#pragma once

#include "db/firebird/fbowned.h"

namespace Firebird {
class ITransaction;
}

namespace vestrola::db {

class FbConnection;

// A transaction (read committed, record versions; no wait unless a lock wait is given). Commit explicitly; the
// destructor rolls back what was not committed, quietly.
class FbTransaction {
public:
    enum Mode { ReadWrite, ReadOnly };

    // `lockWaitSeconds` > 0: a row or key that another attachment holds is waited for that long before the
    // statement fails. Throws FbError.
    explicit FbTransaction(FbConnection& connection, Mode mode = ReadWrite, int lockWaitSeconds = 0);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void commit();           // throws FbError; the transaction is over afterwards
    void commitRetaining();  // commits and goes on in the same transaction context
    void rollback();         // throws FbError
    void rollbackQuietly() noexcept;

    bool isActive() const { return bool(m_tra); }
    Firebird::ITransaction* handle() const { return m_tra.get(); }
    FbConnection& connection() const { return m_connection; }

private:
    FbConnection& m_connection;
    FbOwned<Firebird::ITransaction> m_tra;
};

}  // namespace vestrola::db
