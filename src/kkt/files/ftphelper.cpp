#include "kkt/files/ftphelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <initializer_list>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

constexpr int DefaultPort = 21;
constexpr long ConnectTimeoutMs = 5000;
constexpr int DefaultReadTimeoutSec = 10;
const QString TempFolderName = u"_temp_"_s;

void ensureCurlInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlCleanup>;

struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

CurlList makeList(std::initializer_list<QByteArray> lines)
{
    curl_slist* list = nullptr;
    for (const QByteArray& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.constData());
        if (!grown) {
            curl_slist_free_all(list);
            return {};
        }
        list = grown;
    }
    return CurlList(list);
}

// The parts of an FTP URL.
struct FtpTarget {
    QString host;
    QString login;
    QString password;
    QString filePath;
    int port = DefaultPort;

    QStringList segments() const { return filePath.split(u'/', Qt::SkipEmptyParts); }
};

enum class UrlUse { Folder, File };

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// "." and ".." pieces would lead a path out of the folder it names.
bool hasDotPiece(const QStringList& pieces)
{
    for (const QString& piece : pieces) {
        if (piece == u"."_s || piece == u".."_s)
            return true;
    }
    return false;
}

// Parses the URL and makes the checks both operations share before connecting.
Result<> parseAndCheck(const QString& url, UrlUse use, FtpTarget& target, int& errorCode)
{
    TFtpHelper::ParseFtpUrl(url, target.host, target.login, target.password, target.filePath, target.port);
    const bool file = use == UrlUse::File;
    QString message;
    if (target.login.isEmpty())
        message = file ? u"В пути к файлу не указано имя пользователя ftp-сервера"_s
                       : u"В пути не указано имя пользователя ftp-сервера"_s;
    else if (target.password.isEmpty())
        message = file ? u"В пути к файлу не указан пароль пользователя ftp-сервера"_s
                       : u"В пути не указан пароль пользователя ftp-сервера"_s;
    else if (target.host.isEmpty())
        message = file ? u"В пути к файлу не указан адрес ftp-сервера"_s : u"В пути не указан адрес ftp-сервера"_s;
    else if (target.port == -1)
        message =
            file ? u"В пути к файлу не верно указан порт ftp-сервера"_s : u"В пути не верно указан порт ftp-сервера"_s;
    else if (file && target.segments().isEmpty())
        message = u"В пути к файлу не указано имя файла на ftp-сервере"_s;
    else if (hasControlCharacters(target.login) || hasControlCharacters(target.password) ||
             hasControlCharacters(target.filePath) || hasDotPiece(target.segments()))
        // A line break here would end an FTP command early and start another one.
        message = file ? u"В пути к файлу указаны недопустимые символы"_s : u"В пути указаны недопустимые символы"_s;
    if (message.isEmpty())
        return {};
    errorCode = -1;
    return Failure(message);
}

// The host as it may stand in a URL, or an empty text when it cannot name a host.
QByteArray urlHost(const QString& host)
{
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return {};
    for (const char c : ace) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '-' || c == '_';
        if (!allowed)
            return {};
    }
    return ace;
}

// "ftp://host:port/" followed by the given path pieces, each percent-encoded. From the root, the path starts with
// an encoded "/" so that the client changes to the server root first and then walks down piece by piece.
QByteArray makeUrl(const QByteArray& host, int port, const QStringList& pieces, bool fromRoot, bool folder)
{
    QByteArray url = "ftp://" + host + ':' + QByteArray::number(port) + '/';
    if (fromRoot)
        url += "%2F";
    QByteArrayList encoded;
    for (const QString& piece : pieces)
        encoded.append(QUrl::toPercentEncoding(piece));
    url += encoded.join('/');
    if (folder && !pieces.isEmpty())
        url += '/';
    return url;
}

// A path from the server root as FTP commands take it.
QByteArray rootPath(const QStringList& pieces)
{
    return '/' + pieces.join(u'/').toUtf8();
}

// The server's replies as the client receives them.
struct ReplyLog {
    long lastCode = 0;
    long previousCode = 0;
    QString lastText;
    bool loggedIn = false;
};

size_t onServerReply(char* data, size_t size, size_t count, void* userData)
{
    auto* log = static_cast<ReplyLog*>(userData);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    const auto isDigit = [&line](int i) { return line.at(i) >= '0' && line.at(i) <= '9'; };
    // Only the last line of a reply ("123 text") counts; "123-text" lines continue a reply.
    if (line.size() >= 3 && isDigit(0) && isDigit(1) && isDigit(2) && (line.size() == 3 || line.at(3) == ' ')) {
        log->previousCode = log->lastCode;
        log->lastCode = line.left(3).toLong();
        log->lastText = QString::fromUtf8(line.mid(4)).trimmed();
        if (log->lastCode == 230)
            log->loggedIn = true;
    }
    return length;
}

// Failures of the connection itself: the server gave no reply to the command that failed.
bool isConnectionFailure(CURLcode result)
{
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
            return true;
        default:
            return false;
    }
}

// The byte count of an upload, handed to the caller's progress event.
struct ProgressRelay {
    const TFtpFileTransferProgress* onProgress = nullptr;
    qint64 fileSize = 0;
    qint64 lastValue = -1;
    QElapsedTimer sinceLast;
    bool stopped = false;
};

int onTransferProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* relay = static_cast<ProgressRelay*>(userData);
    if (!relay->onProgress || !*relay->onProgress)
        return 0;
    const qint64 value = qint64(uploaded);
    // The client calls in often; pass on new byte counts, and the same count again once a second so that the
    // caller can still stop a stalled transfer.
    if (value == relay->lastValue && relay->sinceLast.isValid() && relay->sinceLast.elapsed() < 1000)
        return 0;
    relay->lastValue = value;
    relay->sinceLast.start();
    if (!(*relay->onProgress)(value, relay->fileSize)) {
        relay->stopped = true;
        return 1;
    }
    return 0;
}

struct LocalSource {
    QFile* file = nullptr;
    bool failed = false;
};

size_t onReadLocalFile(char* buffer, size_t size, size_t count, void* userData)
{
    auto* source = static_cast<LocalSource*>(userData);
    const qint64 read = source->file->read(buffer, qint64(size * count));
    if (read < 0) {
        source->failed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(read);
}

void wipe(QByteArray& secret)
{
    secret.fill('\0');
    secret.clear();
}

// One FTP connection: logged in with the target's credentials on the first transfer and kept for the following
// ones; logged out when the session ends.
class FtpSession {
public:
    FtpSession(const FtpTarget& target, int readTimeoutSec)
    {
        ensureCurlInitialized();
        m_handle.reset(curl_easy_init());
        if (!m_handle)
            return;
        CURL* h = m_handle.get();
        const long readTimeout = readTimeoutSec > 0 ? readTimeoutSec : DefaultReadTimeoutSec;
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
#else
        curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_FTP));
#endif
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
        // The client copies both texts; ours are wiped at once.
        QByteArray user = target.login.toUtf8();
        QByteArray password = target.password.toUtf8();
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        wipe(user);
        wipe(password);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, readTimeout);
        // A data connection that stalls for as long as a reply may take is given up too.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, readTimeout);
        // Passive mode only (EPSV, then PASV); the client never falls back to PORT.
        curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
        // Data connections go to the address the control connection reached, not to one a PASV reply names
        // (servers behind address translation announce their inner address).
        curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onServerReply);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &m_replies);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    }

    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    bool isValid() const
    {
        return bool(m_handle);
    }
    CURL* handle() const
    {
        return m_handle.get();
    }
    const ReplyLog& replies() const
    {
        return m_replies;
    }

    CURLcode perform(const QByteArray& url)
    {
        curl_easy_setopt(m_handle.get(), CURLOPT_URL, url.constData());
        return curl_easy_perform(m_handle.get());
    }

private:
    CurlEasy m_handle;
    ReplyLog m_replies;
};

Result<> loginFailure(CURLcode result, const ReplyLog& replies, int& errorCode)
{
    const long code = isConnectionFailure(result) ? 0 : replies.lastCode;
    errorCode = int(code);
    if (code == 0)
        return Failure(u"Нет соединения с FTP-сервером. \r\nПроверьте имя сервера и порт."_s);
    if (code == 530)
        return Failure(u"Ошибка при авторизации на FTP-сервере. \r\nНеверное имя пользователя или пароль."_s);
    return Failure(u"Ошибка "_s + QString::number(code) + u" при авторизации на FTP-сервере."_s);
}

// A failure of the transfer itself with its code.
Result<> transferFailure(int code, const QString& message, int& errorCode)
{
    errorCode = code;
    return Failure(message);
}

}  // namespace

void TFtpHelper::ParseFtpUrl(const QString& AUrl, QString& Host, QString& Login, QString& Password, QString& FilePath,
                             int& Port)
{
    Host.clear();
    Login.clear();
    Password.clear();
    FilePath.clear();
    Port = DefaultPort;

    QString text = AUrl;
    if (text.startsWith(u"ftp://"_s, Qt::CaseInsensitive))
        text.remove(0, 6);

    // The user part ends at the last "@": user names and passwords may hold "@" themselves.
    const qsizetype at = text.lastIndexOf(u'@');
    const QString userPart = at >= 0 ? text.left(at) : QString();
    QString hostPart = at >= 0 ? text.mid(at + 1) : text;

    const qsizetype colon = userPart.indexOf(u':');
    Login = colon >= 0 ? userPart.left(colon) : userPart;
    Password = colon >= 0 ? userPart.mid(colon + 1) : QString();

    hostPart.replace(u'\\', u'/');
    const qsizetype slash = hostPart.indexOf(u'/');
    const QString authority = slash >= 0 ? hostPart.left(slash) : hostPart;
    QString path = slash >= 0 ? hostPart.mid(slash + 1) : QString();

    const QStringList hostPieces = authority.split(u':');
    Host = hostPieces.value(0);
    if (hostPieces.size() > 1) {
        bool ok = false;
        const int port = hostPieces.at(1).toInt(&ok);
        Port = ok && port >= 1 && port <= 65535 ? port : -1;
    }

    if (path.endsWith(u'/'))
        path.chop(1);
    FilePath = path;
}

Result<> TFtpHelper::ChangeWorkingDir(const QString& ADirName, int AReadTimeOutSec, int& AErrorCode)
{
    AErrorCode = 0;
    FtpTarget target;
    if (Result<> checked = parseAndCheck(ADirName, UrlUse::Folder, target, AErrorCode); !checked)
        return checked;
    const QByteArray host = urlHost(target.host);
    if (host.isEmpty())
        return loginFailure(CURLE_COULDNT_RESOLVE_HOST, {}, AErrorCode);

    FtpSession session(target, AReadTimeOutSec);
    if (!session.isValid())
        return loginFailure(CURLE_FAILED_INIT, {}, AErrorCode);
    // No path means the server root; otherwise the folder is taken from where the login puts us.
    const QStringList pieces = target.segments();
    curl_easy_setopt(session.handle(), CURLOPT_NOBODY, 1L);
    const CURLcode result = session.perform(makeUrl(host, target.port, pieces, pieces.isEmpty(), true));
    if (result == CURLE_OK)
        return {};

    const ReplyLog& replies = session.replies();
    if (!replies.loggedIn)
        return loginFailure(result, replies, AErrorCode);
    const long code = isConnectionFailure(result) ? 0 : replies.lastCode;
    return transferFailure(int(code), code == 0 ? u"FTP-сервер не отвечает"_s : u"Ошибка "_s + QString::number(code),
                           AErrorCode);
}

Result<> TFtpHelper::WriteFileToFtpEx(const QString& ASourceFileName, const QString& ADestFileName,
                                      int AReadTimeOutSec, const TFtpFileTransferProgress& OnProgress,
                                      int& AErrorCode)
{
    AErrorCode = 0;
    FtpTarget target;
    if (Result<> checked = parseAndCheck(ADestFileName, UrlUse::File, target, AErrorCode); !checked)
        return checked;

    QFile file(ASourceFileName);
    if (!file.open(QIODevice::ReadOnly))
        return transferFailure(-1, u"Не удается открыть файл "_s + ASourceFileName, AErrorCode);

    const QByteArray host = urlHost(target.host);
    if (host.isEmpty())
        return loginFailure(CURLE_COULDNT_RESOLVE_HOST, {}, AErrorCode);

    // "dir/name" is stored as "dir/_temp_/name" first and then renamed to "dir/name".
    QStringList folder = target.segments();
    const QString name = folder.takeLast();
    const QStringList tempFolder = folder + QStringList{TempFolderName};
    const QByteArray destPath = rootPath(folder + QStringList{name});
    const QByteArray tempFolderPath = rootPath(tempFolder);
    const QByteArray tempFilePath = rootPath(tempFolder + QStringList{name});

    FtpSession session(target, AReadTimeOutSec);
    if (!session.isValid())
        return loginFailure(CURLE_FAILED_INIT, {}, AErrorCode);
    CURL* h = session.handle();

    LocalSource source{&file};
    ProgressRelay progress;
    progress.onProgress = &OnProgress;
    progress.fileSize = file.size();

    // A leftover of an earlier upload is deleted first (a missing one is no error); after the store the file is
    // renamed into place and the temporary folder removed (that may fail when something else is left in it).
    const CurlList beforeStore = makeList({"*DELE " + tempFilePath});
    const CurlList afterStore = makeList({"RNFR " + tempFilePath, "RNTO " + destPath, "*RMD " + tempFolderPath});
    if (!beforeStore || !afterStore)
        return loginFailure(CURLE_OUT_OF_MEMORY, {}, AErrorCode);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &onReadLocalFile);
    curl_easy_setopt(h, CURLOPT_READDATA, &source);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(progress.fileSize));
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(h, CURLOPT_PREQUOTE, beforeStore.get());
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, afterStore.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onTransferProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);

    CURLcode result = session.perform(makeUrl(host, target.port, tempFolder + QStringList{name}, true, false));

    if (result == CURLE_QUOTE_ERROR && session.replies().loggedIn && session.replies().previousCode == 350) {
        // The server accepted the source of the rename but refused the destination: some servers do not rename
        // onto an existing file. Delete the old file and rename again on the same connection.
        const CurlList replace =
            makeList({"*DELE " + destPath, "RNFR " + tempFilePath, "RNTO " + destPath, "*RMD " + tempFolderPath});
        if (replace) {
            curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
            curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(h, CURLOPT_QUOTE, replace.get());
            result = session.perform(makeUrl(host, target.port, {}, false, true));
            curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
        }
    }
    if (result == CURLE_OK)
        return {};

    if (progress.stopped)
        return transferFailure(-1, u"Операция прервана."_s, AErrorCode);
    if (source.failed)
        return transferFailure(-1, u"Не удается открыть файл "_s + ASourceFileName, AErrorCode);
    const ReplyLog& replies = session.replies();
    if (!replies.loggedIn)
        return loginFailure(result, replies, AErrorCode);
    const long code = isConnectionFailure(result) ? 0 : replies.lastCode;
    if (code == 0)
        return transferFailure(0, u"FTP-сервер не отвечает"_s, AErrorCode);
    QString message = u"Ошибка на FTP сервере - "_s + QString::number(code);
    if (!replies.lastText.isEmpty())
        message += u" \r\n\r\n"_s + replies.lastText;
    return transferFailure(int(code), message, AErrorCode);
}

bool isSafeFtpPathPiece(QStringView piece)
{
    if (piece.isEmpty() || piece.contains(u"..") || piece.contains(u'/') || piece.contains(u'\\'))
        return false;
    for (const QChar c : piece) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return false;
    }
    return true;
}

QString unsafeFtpPathPieceMessage(const QString& fieldLabel)
{
    return u"Поле \""_s + fieldLabel +
           u"\" содержит недопустимые символы.\r\n\r\nНельзя использовать символы \"/\", \"\\\", \"..\" и управляющие "
           u"символы."_s;
}

Result<QString> registerGoodsFtpPath(const QString& ftpKktID, const QString& factoryNum, bool csv)
{
    if (!isSafeFtpPathPiece(ftpKktID))
        return Failure(unsafeFtpPathPieceMessage(u"ID кассы"_s));
    if (!isSafeFtpPathPiece(factoryNum))
        return Failure(unsafeFtpPathPieceMessage(u"Заводской номер"_s));
    return u"OrbelixKKM/FTP/"_s + ftpKktID + u'/' + factoryNum + u"_BPC."_s + (csv ? u"csv"_s : u"cfg"_s);
}
