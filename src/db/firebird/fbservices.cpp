#include "db/firebird/fbservices.h"

#include "db/files/dbfiles.h"
#include "db/firebird/dbpath.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbowned.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

FbOwned<Firebird::IXpbBuilder> newXpb(FbStatus& st, unsigned kind)
{
    FbOwned<Firebird::IXpbBuilder> xpb(FbApi::util()->getXpbBuilder(st.get(), kind, nullptr, 0));
    st.check();
    return xpb;
}

int readLength(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

// One attachment to a service manager; detached (or released on a failure) when it ends.
class ServiceSession {
public:
    ServiceSession(const QString& dbPath, const ServiceLogin& login)
    {
        FbStatus st;
        FbOwned<Firebird::IXpbBuilder> spb = newXpb(st, Firebird::IXpbBuilder::SPB_ATTACH);
        spb->insertString(st.get(), isc_spb_user_name, login.user.toUtf8().constData());
        spb->insertString(st.get(), isc_spb_password, login.password.toUtf8().constData());
        spb->insertTag(st.get(), isc_spb_utf8_filename);
        // A local file only through the engine inside this process, a server's database only through the network.
        spb->insertString(st.get(), isc_spb_config,
                          isRemoteDatabasePath(dbPath) ? "Providers=Remote" : "Providers=Engine12");
        st.check();
        const QByteArray name = serviceManagerName(dbPath).toUtf8();
        m_svc.reset(FbApi::provider()->attachServiceManager(st.get(), name.constData(), spb->getBufferLength(st.get()),
                                                            spb->getBuffer(st.get())));
        st.check();
    }
    ~ServiceSession()
    {
        if (!m_svc)
            return;
        FbStatus st;
        errno = 0;  // the 3.0 engine spins when it finds EINTR here
        m_svc.endQuietly(st, [](Firebird::IService* svc, auto* status) { svc->detach(status); });
    }
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    void start(Firebird::IXpbBuilder* spb)
    {
        FbStatus st;
        const unsigned len = spb->getBufferLength(st.get());
        const unsigned char* buf = spb->getBuffer(st.get());
        st.check();
        m_svc->start(st.get(), len, buf);
        st.check();
    }

    // Reads the service's output until it ends: text lines (`binary` false) or the raw stream of a backup to
    // "stdout" (`binary` true). `sink` gets every piece. A failure of the service itself arrives as FbError.
    void readOutput(bool binary, const std::function<void(const char*, int)>& sink)
    {
        const unsigned char item = binary ? isc_info_svc_to_eof : isc_info_svc_line;
        // Waits at most a second per call so that a long restore still reports what it does.
        const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        // A larger buffer makes the 3.0 server answer "truncated" with no data at all.
        std::vector<unsigned char> buffer(16 * 1024);
        for (bool more = true; more;) {
            FbStatus st;
            m_svc->query(st.get(), sizeof send, send, 1, &item, unsigned(buffer.size()), buffer.data());
            st.check();
            more = false;
            bool gotData = false;
            bool waiting = false;
            for (const unsigned char* p = buffer.data(); p < buffer.data() + buffer.size() && *p != isc_info_end;) {
                const unsigned char tag = *p++;
                if (tag == item) {
                    const int len = readLength(p);
                    p += 2;
                    if (len > 0) {
                        sink(reinterpret_cast<const char*>(p), len);
                        gotData = true;
                    }
                    p += len;
                } else if (tag == isc_info_truncated) {
                    more = true;  // the buffer was full: the rest comes with the next call
                } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                    waiting = true;
                } else {
                    break;
                }
            }
            // An empty answer that is not a time-out: the service has ended.
            more = more || gotData || waiting;
        }
    }

private:
    FbOwned<Firebird::IService> m_svc;
};

QString serviceFailureText(const FbError& e)
{
    QString text = e.message();
    if (text.isEmpty())
        text = u"Ошибка Firebird"_s;
    return text;
}

// gbak's report of a restore that went to its end: the closing line, and no line of an error.
bool restoreReportComplete(const QStringList& report)
{
    bool closed = false;
    for (const QString& line : report) {
        const QString text = line.startsWith(u"gbak:"_s) ? line.mid(5).trimmed() : line;
        if (text.startsWith(u"ERROR"_s, Qt::CaseInsensitive))
            return false;
        if (text.startsWith(u"finishing, closing, and going home"_s))
            closed = true;
    }
    return closed;
}

}  // namespace

QString serviceManagerName(const QString& dbPath)
{
    const std::optional<RemoteDatabasePath> remote = parseRemoteDatabasePath(dbPath);
    if (!remote)
        return u"service_mgr"_s;
    QString host = remote->host.contains(u':') ? u'[' + remote->host + u']' : remote->host;
    if (!remote->port.isEmpty())
        host += u'/' + remote->port;
    return host + u":service_mgr"_s;
}

QString serviceDatabaseName(const QString& dbPath)
{
    if (const std::optional<RemoteDatabasePath> remote = parseRemoteDatabasePath(dbPath))
        return remote->path;
    return QFileInfo(dbPath).absoluteFilePath();
}

Result<> backupDatabaseToFile(const QString& dbPath, const QString& backupFile, const ServiceLogin& login,
                              const ServiceProgress& progress)
{
    // Written beside the file and renamed into place when complete.
    const QString partial = backupFile + u".part"_s;
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Failure(u"Не удается создать файл "_s + partial + u": "_s + out.errorString());
    const auto fail = [&](const QString& text) {
        out.close();
        QFile::remove(partial);
        return Result<>(Failure(text));
    };
    qint64 received = 0;
    bool writeFailed = false;
    try {
        ServiceSession session(dbPath, login);
        FbStatus st;
        FbOwned<Firebird::IXpbBuilder> spb = newXpb(st, Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(st.get(), isc_action_svc_backup);
        spb->insertString(st.get(), isc_spb_dbname, serviceDatabaseName(dbPath).toUtf8().constData());
        spb->insertString(st.get(), isc_spb_bkp_file, "stdout");
        st.check();
        session.start(spb.get());
        session.readOutput(true, [&](const char* data, int len) {
            if (writeFailed)
                return;  // the rest is read and dropped so that the service ends
            if (out.write(data, len) != len) {
                writeFailed = true;
                return;
            }
            received += len;
            if (progress)
                progress(QString::number(received));
        });
    } catch (const FbError& e) {
        return fail(serviceFailureText(e));
    }
    if (writeFailed)
        return fail(u"Не удается записать файл "_s + partial + u": "_s + out.errorString());
    if (received == 0)
        return fail(u"Резервная копия базы данных пуста"_s);
    if (!out.flush())
        return fail(u"Не удается записать файл "_s + partial + u": "_s + out.errorString());
    out.close();
    if (Result<> moved = replaceFile(partial, backupFile); !moved) {
        QFile::remove(partial);
        return moved;
    }
    return {};
}

Result<> restoreDatabaseFromFile(const QString& backupFile, const QString& targetFile, const ServiceLogin& login,
                                 const ServiceProgress& progress)
{
    if (isRemoteDatabasePath(targetFile))
        return Failure(u"Восстановление из резервной копии возможно только в файл на этом компьютере"_s);
    if (!QFileInfo(backupFile).isFile())
        return Failure(u"Не найден файл "_s + backupFile);
    if (QFileInfo::exists(targetFile))
        return Failure(u"Файл "_s + targetFile + u" уже существует"_s);
    QStringList report;
    try {
        ServiceSession session(targetFile, login);
        FbStatus st;
        FbOwned<Firebird::IXpbBuilder> spb = newXpb(st, Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(st.get(), isc_action_svc_restore);
        spb->insertString(st.get(), isc_spb_bkp_file, QFileInfo(backupFile).absoluteFilePath().toUtf8().constData());
        spb->insertString(st.get(), isc_spb_dbname, serviceDatabaseName(targetFile).toUtf8().constData());
        spb->insertInt(st.get(), isc_spb_options, isc_spb_res_create);
        // The report is always asked for: a restore of a damaged or cut backup can end without an error of the
        // service, and only the report tells that it did not finish.
        spb->insertTag(st.get(), isc_spb_verbose);
        st.check();
        session.start(spb.get());
        session.readOutput(false, [&](const char* data, int len) {
            // One line per piece of output (a piece may hold a few).
            const QStringList lines = QString::fromUtf8(data, len).split(u'\n');
            for (const QString& piece : lines) {
                const QString line = piece.trimmed();
                if (line.isEmpty())
                    continue;
                report.push_back(line);
                if (progress)
                    progress(line);
            }
        });
    } catch (const FbError& e) {
        return Failure(serviceFailureText(e));
    }
    if (!restoreReportComplete(report)) {
        QStringList last = report.mid(std::max<qsizetype>(0, report.size() - 3));
        return Failure(u"Восстановление не завершено: резервная копия повреждена или неполна.\r\n\r\n"_s +
                       last.join(u"\r\n"_s));
    }
    return {};
}

}  // namespace vestrola::db
