#pragma once

// db/firebird: the Firebird client (embedded or a server): attachments, statements, transactions, services.

#include "db/firebird/fbowned.h"

#include <QByteArray>
#include <QString>

namespace Firebird {
class IAttachment;
}

namespace vestrola::db {

class FbTransaction;

// One attachment to a database: a plain file path through the embedded engine only, a server's path
// (parseRemoteDatabasePath) through the network client only. The user name is SYSDBA unless set; the attachment
// asks for the operators' role (VESTROLA_OPERATOR). Detached by the destructor.
class FbConnection {
public:
    FbConnection();  // out of line, as the destructor: they drop the attachment
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // The user name of the next create/attach (default SYSDBA).
    void setUser(const QString& user) { m_user = user; }
    const QString& user() const { return m_user; }

    // Creates a new file (SQL dialect 3, default character set UTF8 unless told otherwise) and stays attached to
    // it (connection character set UTF8). Throws FbError with the server's text; on a server the message names
    // it, and a refusal for lack of rights says that only the owner or SYSDBA may create databases.
    void create(const QString& path, const QString& password, int pageSize = 8192,
                const QString& defaultCharset = QStringLiteral("UTF8"));

    // Attaches to an existing file. `charset` is the connection character set (lc_ctype): texts travel in it.
    // A file held by another process (or a server), and a file of an older on-disk structure, give a Russian
    // message that names the file; a failure on a server gives one that names the server (fbserver.h). Throws
    // FbError (fbDatabaseNotFound() tells a missing database).
    enum class ForcedWrites { Keep, On, Off };
    void attach(const QString& path, const QString& password, const QString& charset = QStringLiteral("UTF8"),
                ForcedWrites forcedWrites = ForcedWrites::Keep);

    // Whether the file is written with forced (synchronous) writes.
    bool forcedWrites();

    // Detaches (quietly: a failure only releases the handle).
    void detach();

    bool isAttached() const { return bool(m_att); }
    Firebird::IAttachment* handle() const { return m_att.get(); }
    const QString& path() const { return m_path; }
    const QString& charset() const { return m_charset; }

    // Runs one statement text as it stands (DDL, procedure and trigger bodies with their :variables) in a
    // transaction of its own, committed at once.
    void executeDdl(const QString& sql);
    // Runs one statement text as it stands in the given transaction.
    void executeImmediate(FbTransaction& tra, const QString& sql);

    // Text conversion between Qt and a column of character set id `charsetId` on this connection.
    QString decodeText(const char* data, qsizetype size, unsigned charsetId) const;
    QByteArray encodeText(const QString& text, unsigned charsetId) const;
    // Bytes a character of the character set may take (UTF8: 4).
    static unsigned bytesPerChar(unsigned charsetId);

private:
    FbOwned<Firebird::IAttachment> m_att;
    QString m_user = QStringLiteral("SYSDBA");
    QString m_path;
    QString m_charset;
};

// Messages the layer gives for the two attach failures it explains itself.
QString fbFileInUseMessage(const QString& path);
QString fbOldOdsMessage(const QString& path);

}  // namespace vestrola::db
