/*
 * Opens, creates and closes one Firebird attachment and converts text between Qt and the character
 * sets of its columns. create() and attach() drop an earlier attachment, build the parameter block
 * with makeDpb, call the provider, and store handle, path and character set only after success, so
 * a failed attempt leaves the object detached. decodeText and encodeText rely on that stored
 * character set when the column's own does not settle the encoding. Failures leave as FbError,
 * with another text where the cause can be explained better.
 */
#include "db/firebird/fbconnection.h"

#include "db/firebird/dbpath.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbserver.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

constexpr char operatorRoleName[] = "VESTROLA_OPERATOR";

// Character set ids of the server, compared with `charsetId` in the conversion methods below; an
// id outside this list takes their fallback branches.
constexpr unsigned CsNone = 0;
constexpr unsigned CsOctets = 1;
constexpr unsigned CsUnicodeFss = 3;
constexpr unsigned CsUtf8 = 4;
constexpr unsigned CsWin1251 = 52;

FbOwned<Firebird::IXpbBuilder> makeDpb(FbStatus& st, const QString& path, const QString& user, const QString& password,
                                       const QString& charset)
{
    FbOwned<Firebird::IXpbBuilder> dpb(FbApi::util()->getXpbBuilder(st.get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
    // Checked at once, because the inserts below go through the builder's pointer.
    st.check();
    dpb->insertString(st.get(), isc_dpb_user_name, user.toUtf8().constData());
    dpb->insertString(st.get(), isc_dpb_password, password.toUtf8().constData());
    // The operators' rights are granted to this role; a user who was not granted it keeps their own rights.
    dpb->insertString(st.get(), isc_dpb_sql_role_name, operatorRoleName);
    dpb->insertString(st.get(), isc_dpb_lc_ctype, charset.toLatin1().constData());
    // Marks the file name and the strings of this block as UTF-8, which is how they are encoded
    // here and by the callers; without it a Cyrillic path could be read in the system's encoding
    // and miss its file.
    dpb->insertTag(st.get(), isc_dpb_utf8_filename);
    // A server's database only through the network client; a plain path only to the engine inside this
    // process (it must never be handed to a server, nor a server's path be taken for a local file).
    dpb->insertString(st.get(), isc_dpb_config, isRemoteDatabasePath(path) ? "Providers=Remote" : "Providers=Engine12");
    st.check();
    return dpb;
}

}  // namespace

QString fbFileInUseMessage(const QString& path)
{
    return u"Файл базы данных \"%1\" уже открыт другой программой (другой копией Vestrola или vestrola-cli) "
           u"или сервером Firebird.\r\n"
           u"Закройте программу, которая использует этот файл, и повторите попытку. Файл, который держит сервер, "
           u"открывайте через сервер: адрес вида сервер:путь (например, localhost:%1)."_s.arg(path);
}

QString fbOldOdsMessage(const QString& path)
{
    return u"Файл базы данных \"%1\" создан прежней версией сервера Firebird (2.x) и не может быть открыт "
           u"этой программой.\r\n\r\nЧтобы перенести данные, сделайте резервную копию файла программой gbak "
           u"прежней версии Firebird (gbak -b \"%1\" копия.fbk) и откройте файл копии (*.fbk) в программе: "
           u"он будет восстановлен в новый файл базы данных."_s.arg(path);
}

FbConnection::FbConnection() = default;

FbConnection::~FbConnection()
{
    // Tries a real detach first; the destructor of m_att alone would only release the interface.
    detach();
}

void FbConnection::create(const QString& path, const QString& password, int pageSize, const QString& defaultCharset)
{
    detach();
    FbStatus st;
    FbOwned<Firebird::IXpbBuilder> dpb = makeDpb(st, path, m_user, password, u"UTF8"_s);
    dpb->insertInt(st.get(), isc_dpb_page_size, pageSize);
    dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
    // This sets the default for columns of the new database, not the encoding of the connection:
    // with WIN1251 here, m_charset still becomes UTF8.
    dpb->insertString(st.get(), isc_dpb_set_db_charset, defaultCharset.toLatin1().constData());
    // A new file is built without forced writes (it holds nothing yet); DBConnect turns them on once the schema
    // stands, and they stay on.
    dpb->insertInt(st.get(), isc_dpb_force_write, 0);
    st.check();
    const QByteArray file = path.toUtf8();
    FbOwned<Firebird::IAttachment> att(FbApi::provider()->createDatabase(
        st.get(), file.constData(), dpb->getBufferLength(st.get()), dpb->getBuffer(st.get())));
    if (st.failed()) {
        const FbError e = FbError::fromStatus(st.get());
        // Asked before the remote test, which would otherwise take the same refusal and give it
        // the general server message.
        if (fbLacksRights(e))
            throw e.withMessage(ownerOnlyMessage(OwnerAction::Create, m_user, e));
        if (isRemoteDatabasePath(path))
            throw e.withMessage(fbServerErrorMessage(path, m_user, e));
        throw e;
    }
    FbApi::engineAttached();
    m_att = std::move(att);
    m_path = path;
    m_charset = u"UTF8"_s;
}

void FbConnection::attach(const QString& path, const QString& password, const QString& charset,
                          ForcedWrites forcedWrites)
{
    detach();
    FbStatus st;
    FbOwned<Firebird::IXpbBuilder> dpb = makeDpb(st, path, m_user, password, charset);
    // Keep sends no tag, so the setting stored in the database stays as it is.
    if (forcedWrites != ForcedWrites::Keep) {
        dpb->insertInt(st.get(), isc_dpb_force_write, forcedWrites == ForcedWrites::On ? 1 : 0);
        st.check();
    }
    const QByteArray file = path.toUtf8();
    FbOwned<Firebird::IAttachment> att(FbApi::provider()->attachDatabase(
        st.get(), file.constData(), dpb->getBufferLength(st.get()), dpb->getBuffer(st.get())));
    if (st.failed()) {
        FbError e = FbError::fromStatus(st.get());
        // Tested before the remote case, so an old file on a server gets the gbak advice as well.
        // The file-in-use test comes after it and therefore applies to local files only.
        if (e.hasCode(isc_wrong_ods))
            throw e.withMessage(fbOldOdsMessage(path) + u"\r\n\r\n"_s + e.message());
        if (isRemoteDatabasePath(path))
            throw e.withMessage(fbServerErrorMessage(path, m_user, e));
        // Another process (or a server) holds the file with its own engine instance.
        if (e.message().contains(u"engine instance"_s) || e.hasCode(isc_lock_timeout) || e.hasCode(isc_lock_conflict))
            throw e.withMessage(fbFileInUseMessage(path));
        throw e;
    }
    FbApi::engineAttached();
    m_att = std::move(att);
    m_path = path;
    // decodeText and encodeText compare with upper-case names, so "win1251" has to be stored as
    // "WIN1251" to be recognised.
    m_charset = charset.toUpper();
}

bool FbConnection::forcedWrites()
{
    // Asks the monitoring table in a read-only transaction, so the answer is the database's actual
    // setting and not the value requested at attach. A missing row reads as false.
    FbTransaction tra(*this, FbTransaction::ReadOnly);
    FbStatement st(tra, u"SELECT MON$FORCED_WRITES AS FW FROM MON$DATABASE"_s);
    st.execute();
    return st.fetch() && st.getInt(u"FW") != 0;
}

// m_att is empty afterwards even when the server refuses the detach, since endQuietly then
// releases the handle. m_path and m_charset keep their last values.
void FbConnection::detach()
{
    if (!m_att)
        return;
    FbStatus st;
    // The 3.0 engine spins at full load when it finds EINTR in errno here.
    errno = 0;
    m_att.endQuietly(st, [](Firebird::IAttachment* att, auto* status) { att->detach(status); });
}

void FbConnection::executeDdl(const QString& sql)
{
    FbTransaction tra(*this);
    executeImmediate(tra, sql);
    tra.commit();
}

void FbConnection::executeImmediate(FbTransaction& tra, const QString& sql)
{
    if (!m_att)
        throw FbError(u"Нет подключения к базе данных"_s);
    FbStatus st;
    const QByteArray text = sql.toUtf8();
    // The length counts UTF-8 bytes, not characters. 3 is the SQL dialect, the same as in
    // create(); the null arguments mean that the statement takes no parameters and returns no row.
    m_att->execute(st.get(), tra.handle(), unsigned(text.size()), text.constData(), 3, nullptr, nullptr, nullptr,
                   nullptr);
    st.check();
}

// A column of 10 characters can take 40 bytes in UTF8 and 30 in UNICODE_FSS.
unsigned FbConnection::bytesPerChar(unsigned charsetId)
{
    switch (charsetId) {
        case CsUtf8:
            return 4;
        case CsUnicodeFss:
            return 3;
        default:
            return 1;
    }
}

// The column's character set decides first and the connection's only after it. encodeText follows
// the same order; change both together, or text written by one is read back differently by the
// other.
QString FbConnection::decodeText(const char* data, qsizetype size, unsigned charsetId) const
{
    if (charsetId == CsUtf8 || charsetId == CsUnicodeFss)
        return QString::fromUtf8(data, size);
    // Latin-1 maps each byte to the code point of the same value, so binary data survives the
    // trip: byte 0xE9 becomes U+00E9, and encodeText turns it back into 0xE9.
    if (charsetId == CsOctets)
        return QString::fromLatin1(data, size);
    // NONE and single-byte sets arrive in the connection's character set.
    if (charsetId == CsWin1251 || (charsetId == CsNone && m_charset == u"WIN1251"_s)) {
        QStringDecoder dec("windows-1251");
        // The codec may be absent from the Qt build; the connection's character set then decides
        // below.
        if (dec.isValid())
            return dec.decode(QByteArrayView(data, size));
    }
    if (m_charset == u"UTF8"_s)
        return QString::fromUtf8(data, size);
    return QString::fromLatin1(data, size);
}

QByteArray FbConnection::encodeText(const QString& text, unsigned charsetId) const
{
    if (charsetId == CsUtf8 || charsetId == CsUnicodeFss)
        return text.toUtf8();
    if (charsetId == CsOctets)
        return text.toLatin1();
    // For a NONE column the connection matters: "П" becomes the single byte 0xCF on a WIN1251
    // connection, but 0xD0 0x9F on a UTF8 one.
    if (charsetId == CsWin1251 || (charsetId == CsNone && m_charset == u"WIN1251"_s)) {
        QStringEncoder enc("windows-1251");
        if (enc.isValid())
            return enc.encode(text);
    }
    if (m_charset == u"UTF8"_s)
        return text.toUtf8();
    return text.toLatin1();
}

}  // namespace vestrola::db
