/*
 * Opens, creates and upgrades the database and runs callers' work on it, all through the one
 * connection held in m_connection. DBConnect comes first: it attaches, brings the schema up step
 * by step and records a notice, and the operations that need a connection test isConnected()
 * before they touch it. Work arrives as a function and runs in a transaction made for it, once,
 * repeatedly on conflicts, or read-only. An FbError thrown below is caught here and turned into a
 * failed Result carrying its message. The content copy opens a second connection to the source and
 * moves rows table by table, then generator values.
 */
#include "db/store/tdbhelper.h"

#include "db/firebird/dbpath.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconflict.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbserver.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "db/schema/schemarights.h"
#include "util/faultpoint.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vestrola::db;

// The connection object exists from the start, merely detached, so the other methods use
// m_connection without a null check. The stop step defaults to the newest version, which lets the
// upgrade run to its end.
TDBHelper::TDBHelper()
    : m_connection(std::make_unique<FbConnection>()),
      m_password(vestrola::db::FbApi::defaultPassword()),
      m_stopAfterStep(schema::CurrentVersion)
{}

TDBHelper::~TDBHelper()
{
    disconnect();
}

QString TDBHelper::notConnectedMessage()
{
    return u"Нет подключения к базе данных"_s;
}

Result<> TDBHelper::CreateDatabase(const QString& dbPath, const QString& fbClientDllPath)
{
    Q_UNUSED(fbClientDllPath);
    disconnect();
    try {
        m_connection->create(dbPath, m_password);
        m_connection->detach();
        return {};
    } catch (const FbError& e) {
        // Detached on failure as well, so both outcomes leave the helper disconnected. The
        // previous connection was already dropped and does not come back.
        m_connection->detach();
        return Failure(e.message());
    }
}

// Attaches without touching the schema. On failure it records whether the database was missing; it
// doesn't reset that flag on success, so DBConnect clears it beforehand.
Result<> TDBHelper::connectPlain(const QString& dbPath, const QString& charset)
{
    try {
        m_connection->attach(dbPath, m_password, charset);
        return {};
    } catch (const FbError& e) {
        m_databaseNotFound = fbDatabaseNotFound(e);
        return Failure(e.message());
    }
}

Result<> TDBHelper::DBConnect(const QString& dbPath, const QString& fbClientDllPath)
{
    Q_UNUSED(fbClientDllPath);
    disconnect();
    m_databaseNotFound = false;
    // A server's database is never looked for as a file here: the attach tells whether it exists.
    if (!isRemoteDatabasePath(dbPath) && !QFileInfo::exists(dbPath)) {
        m_databaseNotFound = true;
        return Failure(u"Не найден файл "_s + dbPath);
    }
    if (Result<> attached = connectPlain(dbPath); !attached)
        return attached;
    try {
        schema::UpgradeOptions options;
        options.stopAfterStep = m_stopAfterStep;
        if (OnDBUpdate) {
            options.beforeStep = [this, dbPath](int fromVer, int toVer) {
                // The handler copies the file: it must be closed meanwhile. A handler that throws FbError (its
                // copy failed) stops the upgrade before the step, with its message.
                m_connection->detach();
                QString refusal;
                try {
                    OnDBUpdate(dbPath, fromVer, toVer);
                } catch (const FbError& e) {
                    // Kept as text rather than thrown on at once: the connection has to be
                    // attached again first, because the upgrade works on this same connection and
                    // the error handling below reads from it.
                    refusal = e.message();
                } catch (...) {
                }
                m_connection->attach(dbPath, m_password);
                if (!refusal.isEmpty())
                    throw FbError(refusal);
            };
        }
        m_connectNotice.clear();
        schema::upgrade(*m_connection, options);
        // When the ladder was stopped early the schema is still an older one, so both the code
        // index notice and the switch to forced writes are left out.
        if (m_stopAfterStep >= schema::CurrentVersion)
            m_connectNotice = schema::codeIndexNotice(*m_connection);
        // A file built without forced writes (a new one) gets them now: from here on every commit is durable.
        if (m_stopAfterStep >= schema::CurrentVersion && !m_connection->forcedWrites())
            m_connection->attach(dbPath, m_password, u"UTF8"_s, FbConnection::ForcedWrites::On);
        return {};
    } catch (const FbError& e) {
        QString message = conflict::messageFor(e);
        // A user who may read the database but not change its structure (an operator) was refused the upgrade.
        if (fbLacksRights(e) && m_connection->isAttached()) {
            // The version read is a probe. If it succeeds, the user can read the database and only
            // the structure change was refused, so the owner-only message fits. If it throws, the
            // general message stays.
            try {
                schema::readVersion(*m_connection);
                message = ownerOnlyMessage(OwnerAction::Upgrade, user(), e);
            } catch (const FbError&) {
            }
        }
        // Must come after the probe, which needs the connection. A failed upgrade thus leaves the
        // helper disconnected instead of working on a partly upgraded schema.
        m_connection->detach();
        return Failure(message);
    }
}

void TDBHelper::disconnect()
{
    m_connection->detach();
}

bool TDBHelper::isConnected() const
{
    return m_connection->isAttached();
}

QString TDBHelper::databasePath() const
{
    return m_connection->path();
}

namespace {

// Common core of runInTransaction and runRepeatable. When the work throws, the commit is skipped
// and the caller's transaction object rolls back as it is destroyed.
void workAndCommit(FbTransaction& tra, const std::function<void(FbTransaction&)>& work)
{
    work(tra);
    vestrola::util::faultPoint("write");  // crash tests: everything written, nothing committed
    tra.commit();
    vestrola::util::faultPoint("write.done");
}

}  // namespace

// One attempt only: a conflict with another operator ends here as a failure. The transaction lives
// inside the try block, so it is already rolled back when the message is built.
Result<> TDBHelper::runInTransaction(const std::function<void(FbTransaction&)>& work)
{
    if (!isConnected()) {
        return Failure(notConnectedMessage());
    }
    try {
        FbTransaction tra(*m_connection);
        workAndCommit(tra, work);
        return {};
    } catch (const FbError& e) {
        return Failure(conflict::messageFor(e));
    }
}

Result<> TDBHelper::runRepeatable(const std::function<void(FbTransaction&)>& work, int attempts)
{
    if (!isConnected()) {
        return Failure(notConnectedMessage());
    }
    // No loop condition: the exits are the two returns. The attempt count is tested after a
    // failure, so the work runs at least once even if `attempts` is 0.
    for (int attempt = 1;; ++attempt) {
        try {
            // The rows and keys another operator holds are waited for: once their transaction ends, the repeat
            // finds what it committed.
            FbTransaction tra(*m_connection, FbTransaction::ReadWrite, repeatableLockWaitSeconds);
            workAndCommit(tra, work);
            return {};
        } catch (const FbError& e) {
            // The transaction is rolled back here (its destructor); the other operator's work goes on meanwhile.
            if (!conflict::isRetryable(e) || attempt >= attempts)
                return Failure(conflict::messageFor(e));
        }
        // A pause that grows, with a random part so that two operators do not meet again at the same moment.
        const int pauseMs = 20 * attempt + int(QRandomGenerator::global()->bounded(30));
        // The random part is 0 to 29 ms, so the first pause takes 20 to 49 ms and the fourth 80 to
        // 109 ms. With 5 attempts there are at most 4 pauses. The calling thread sleeps, with no
        // transaction open.
        QThread::msleep(unsigned(pauseMs));
    }
}

QString TDBHelper::operatorRole()
{
    return schema::operatorRoleName();
}

// The work hands its results out through what it captured. After a failure these may be partly
// filled, so test the Result before using them, as GetContentCounts does.
Result<> TDBHelper::runReadOnly(const std::function<void(FbTransaction&)>& work)
{
    if (!isConnected()) {
        return Failure(notConnectedMessage());
    }
    try {
        FbTransaction tra(*m_connection, FbTransaction::ReadOnly);
        work(tra);
        return {};
    } catch (const FbError& e) {
        return Failure(conflict::messageFor(e));
    }
}

Result<QString> TDBHelper::GetDefaultCharSetName()
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    try {
        return schema::defaultCharSet(*m_connection);
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}

Result<TDBHelper::ContentCounts> TDBHelper::GetContentCounts()
{
    ContentCounts counts;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        // Each table name is paired with the field that receives its count; a further table needs
        // a row here and a field in ContentCounts. All counts are read in the same transaction.
        const std::pair<const char16_t*, int*> tables[] = {{u"PROD_BASE_LIST", &counts.bases},
                                                           {u"KKT_LIST", &counts.registers},
                                                           {u"PRODUCTS", &counts.products},
                                                           {u"SHIFTS", &counts.shifts}};
        for (const auto& [table, target] : tables) {
            // Table names are constants of this list.
            FbStatement st(tra, u"SELECT COUNT(*) FROM "_s + QString::fromUtf16(table));
            st.execute();
            // COUNT(*) without grouping yields exactly one row, even for an empty table, so the
            // fetch result is not tested.
            st.fetch();
            *target = st.value(0).toInt();
        }
    });
    if (!read)
        return failureOf(read);
    return counts;
}

Result<int> TDBHelper::schemaVersion()
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    try {
        return schema::readVersion(*m_connection);
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}

Result<QStringList> TDBHelper::GetGeneratorNames()
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    try {
        return schema::userGenerators(*m_connection);
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}

Result<> TDBHelper::SetGeneratorValue(const QString& generatorName, int value)
{
    if (!isConnected()) {
        return Failure(notConnectedMessage());
    }
    try {
        // The name enters the statement text only after it matched a generator of the catalogue.
        const QStringList names = schema::userGenerators(*m_connection);
        // Brought to the catalogue's form before the comparison: " gen_x " is looked up as
        // "GEN_X". This checked form goes into the statement, while the error message shows the
        // name as given.
        const QString name = generatorName.trimmed().toUpper();
        if (!names.contains(name))
            return Failure(u"Генератор "_s + generatorName + u" не найден"_s);
        m_connection->executeDdl(u"ALTER SEQUENCE "_s + name + u" RESTART WITH "_s + QString::number(value));
        return {};
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}

Result<> TDBHelper::CopyContentFromDatabase(const QString& sourceDBPath)
{
    if (!isRemoteDatabasePath(sourceDBPath) && !QFileInfo::exists(sourceDBPath))
        return Failure(u"Не найден файл "_s + sourceDBPath);
    if (!isConnected()) {
        return Failure(notConnectedMessage());
    }
    FbConnection source;
    source.setUser(user());
    try {
        // A separate connection with the same user and password. Nothing in the target has changed
        // yet, so a failure up to here leaves it as it was.
        source.attach(sourceDBPath, m_password, u"WIN1251"_s);
    } catch (const FbError& e) {
        return Failure(e.message());
    }
    try {
        // The source may repeat product codes: the code index stands aside during the copy and comes back
        // afterwards unless the copied bases repeat codes (the connect then says so).
        if (schema::indexExists(*m_connection, u"PRODUCTS"_s, schema::codeIndexName()))
            m_connection->executeDdl(u"DROP INDEX "_s + schema::codeIndexName());
        const QStringList sourceTables = schema::userTables(source);
        for (const QString& table : schema::userTables(*m_connection)) {
            // BASE_VER and tables the source lacks are passed over and keep their present rows.
            if (table == u"BASE_VER"_s || !sourceTables.contains(table))
                continue;
            // Names below come from the two catalogues, never from outside.
            const QStringList targetColumns = schema::tableColumns(*m_connection, table);
            // Only columns present on both sides are copied. With A, B, C in the source and A, C,
            // D in the target, the list is A, C; B is dropped and D is not named in the INSERT.
            QStringList columns;
            for (const QString& col : schema::tableColumns(source, table))
                if (targetColumns.contains(col))
                    columns.append(col);
            FbTransaction tgt(*m_connection);
            FbTransaction src(source, FbTransaction::ReadOnly);
            // Deletion and inserts share one transaction, so a table is either replaced as a whole
            // or keeps its old rows. Without common columns it ends up empty.
            m_connection->executeImmediate(tgt, u"DELETE FROM "_s + table);
            if (!columns.isEmpty()) {
                FbStatement read(src, u"SELECT "_s + columns.join(u", "_s) + u" FROM "_s + table);
                QStringList params;
                for (const QString& col : columns)
                    params.append(u":"_s + col);
                // Prepared once per table and executed for each row. Parameters carry the column
                // names, so A, C gives "(A, C) VALUES (:A, :C)".
                FbStatement write(tgt, u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s +
                                           params.join(u", "_s) + u")"_s);
                read.execute();
                while (read.fetch()) {
                    // The SELECT was built from the same list, so position i of the row belongs to
                    // columns[i]. Every parameter is bound anew, NULL included, so nothing carries
                    // over from the previous row.
                    for (int i = 0; i < columns.size(); ++i)
                        write.bindVariant(columns[i], read.value(i));
                    write.execute();
                }
            }
            tgt.commit();
            vestrola::util::faultPoint("copy.table");
        }
        // Generators come after the rows, so whatever the inserts did to them is overwritten by
        // the source's values.
        const QStringList sourceGens = schema::userGenerators(source);
        for (const QString& gen : schema::userGenerators(*m_connection)) {
            if (!sourceGens.contains(gen))
                continue;
            FbTransaction src(source, FbTransaction::ReadOnly);
            // GEN_ID with a step of 0 reads the current value without advancing it, and
            // RDB$DATABASE has exactly one row, so one fetch is enough.
            FbStatement val(src, u"SELECT GEN_ID("_s + gen + u", 0) AS V FROM RDB$DATABASE"_s);
            val.execute();
            val.fetch();
            const qint64 v = val.getInt64(u"V");
            m_connection->executeDdl(u"ALTER SEQUENCE "_s + gen + u" RESTART WITH "_s + QString::number(qint32(v)));
        }
        schema::ensureCodeIndex(*m_connection);
        // Replaces the notice from DBConnect, because the copied products now decide whether codes
        // repeat.
        m_connectNotice = schema::codeIndexNotice(*m_connection);
        return {};
    } catch (const FbError& e) {
        return Failure(e.message());
    }
}
