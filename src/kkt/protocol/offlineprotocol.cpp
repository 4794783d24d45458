/*
 * Talks to a cash-register driver over a blocking TCP connection, one JSON request and one JSON
 * answer at a time. Connect() comes first, then OpenSession(), whose key runCommand() adds to the
 * commands that ask for it. runCommand() passes the request to sendRequest(), which frames it,
 * sends it through writeAll() and reads the answer through readExactly(). The result lands in
 * m_errorCode and m_errorMessage, which outcome() turns into the return value, while the data goes
 * into member records. An error that leaves the byte stream out of step drops the connection, and
 * Connect() is needed again.
 */
#include "kkt/protocol/offlineprotocol.h"

#include "util/cleantext.h"

#include "kkt/protocol/jsonvalue.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Used for an answer that is valid JSON but no object, and for an object without a usable
// "result".
const QString& incorrectResponseText()
{
    static const QString text = u"Получен некорректный ответ от драйвера ККТ"_s;
    return text;
}

// Keys whose values never reach the exchange log: passwords and the like, and the session key of a register.
bool isSecretKey(const QString& key)
{
    // The parts are matched anywhere in the key and in any case, so "userPassword" is masked, and
    // so is a key such as "tokenCount".
    static const QStringList parts = {u"pass"_s, u"pwd"_s, u"secret"_s, u"token"_s, u"sessionkey"_s};
    for (const QString& part : parts) {
        if (key.contains(part, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Searches nested objects and arrays, judges by key names alone and stops at the first hit.
// logText() uses it to build a masked copy only when there is something to mask.
bool containsSecret(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (isSecretKey(it.key()) || containsSecret(it.value()))
                return true;
        }
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) {
            if (containsSecret(v))
                return true;
        }
    }
    return false;
}

// Works on a copy, so the request that is sent keeps its real values. What stands under a secret
// key is replaced whole, even an object or array: {"a":[{"token":5}]} becomes
// {"a":[{"token":"***"}]}.
QJsonValue redactSecrets(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            it.value() = isSecretKey(it.key()) ? QJsonValue(u"***"_s) : redactSecrets(it.value());
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = redactSecrets(a.at(i));
        return a;
    }
    return value;
}

// The JSON text as it goes to the log: secrets masked, CR LF line ends.
QString logText(const QJsonObject& json, const QString& rawText)
{
    QString text = containsSecret(json) ? TPQQuarionOfflineProtocol::JsonText(redactSecrets(json).toObject()) : rawText;
    // Indented JSON ends in a line feed, and the caller adds its own line end. The chop has to
    // come before the replacement: afterwards it would remove only half of a CR LF.
    if (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(u"\n"_s, u"\r\n"_s);
    return text;
}

// Digits of a fixed-width field; nullopt when the field is short or holds anything else.
std::optional<int> fixedNumber(QStringView text, qsizetype from, qsizetype length)
{
    // For "2024-03-15", position 5 and length 2 give 3. For "2024-3-15" the same call meets the
    // '-' and gives nullopt. Signs and blanks are refused too, unlike with toInt().
    if (from + length > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = from; i < from + length; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Number before the first point and between the first and the second; each 0 when it is not a number.
std::pair<int, int> versionNumbers(const QString& version)
{
    // "2.10.3" gives {2, 10}, and "3" gives {3, 0} because value(1) past the end is an empty text.
    // "v2.1" gives {0, 1}: each part is judged on its own.
    const QStringList parts = version.split(u'.');
    bool ok = false;
    const int major = parts.value(0).trimmed().toInt(&ok);
    const int majorValue = ok ? major : 0;
    const int minor = parts.value(1).trimmed().toInt(&ok);
    return {majorValue, ok ? minor : 0};
}

}  // namespace

TPQQuarionOfflineProtocol::TPQQuarionOfflineProtocol(QObject* owner) : m_owner(owner) {}

TPQQuarionOfflineProtocol::~TPQQuarionOfflineProtocol()
{
    // abort() on a connected socket emits disconnected(), so the signals are cut first. Otherwise
    // onTcpDisconnected() would run on an object that is being destroyed.
    if (m_tcpClient) {
        QObject::disconnect(m_tcpClient.get(), nullptr, nullptr, nullptr);
        m_tcpClient->abort();
    }
}

QString TPQQuarionOfflineProtocol::JsonText(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

bool TPQQuarionOfflineProtocol::isSocketConnected() const
{
    // Asks the socket itself and not the Opened flag; before the first Connect() there is no
    // socket, which counts as not connected.
    return m_tcpClient && m_tcpClient->state() == QAbstractSocket::ConnectedState;
}

// Runs inside the socket's own signal, so it may only change the flag; deleting the socket here
// would pull it away from under its caller.
void TPQQuarionOfflineProtocol::onTcpDisconnected()
{
    m_connection.Opened = false;
}

// Blocks for up to connectTimeout milliseconds. The settings are stored even when the attempt
// fails, and sendRequest() later takes its time-outs from them. The session record is not touched
// here.
Result<> TPQQuarionOfflineProtocol::Connect(const QString& ipAddress, int port, int connectTimeout, int readTimeout,
                                        int readTimeoutConstant)
{
    m_connection.IPAddress = ipAddress;
    m_connection.Port = port;
    m_connection.ConnectTimeout = connectTimeout;
    m_connection.ReadTimeout = readTimeout;
    m_connection.ReadTimeoutConstant = readTimeoutConstant;
    m_connection.Opened = false;
    // An empty message writes a bare line end, which sets the connections apart in the log.
    WriteLog(QString());

    // Every connection gets a fresh socket, created on the thread that runs the commands.
    if (m_tcpClient) {
        QObject::disconnect(m_tcpClient.get(), nullptr, nullptr, nullptr);
        m_tcpClient->abort();
        m_tcpClient.reset();
    }
    m_tcpClient = std::make_unique<QTcpSocket>();
    // The socket is its own context object, so the handler goes away with it. The direct
    // connection runs the handler within the signal, so Opened changes without an event loop.
    QObject::connect(
        m_tcpClient.get(), &QAbstractSocket::disconnected, m_tcpClient.get(), [this] { onTcpDisconnected(); },
        Qt::DirectConnection);

    const QString endpoint = ipAddress + u':' + QString::number(port);
    // Has to come before the cast to quint16, which would wrap: 65616 would silently become port
    // 80.
    if (port <= 0 || port > 65535) {
        fail("ConnectError", u"Некорректный порт драйвера ККТ: "_s + QString::number(port));
        return outcome();
    }
    m_tcpClient->connectToHost(ipAddress, quint16(port));
    // Qt takes -1 as "wait forever", so zero and negative settings are raised to 1 ms.
    if (!m_tcpClient->waitForConnected(std::max(connectTimeout, 1))) {
        QString text;
        switch (m_tcpClient->error()) {
            case QAbstractSocket::ConnectionRefusedError:
                text = u"Connection refused"_s;
                break;
            case QAbstractSocket::SocketTimeoutError:
                text = u"Connect timed out"_s;
                break;
            default:
                text = m_tcpClient->errorString();
                // A connect that is still pending when the wait gave up is a time-out as well.
                if (m_tcpClient->state() != QAbstractSocket::UnconnectedState || text.isEmpty())
                    text = u"Connect timed out"_s;
                break;
        }
        // Ends an attempt that may still be running, so it cannot succeed after the failure has
        // been reported.
        m_tcpClient->abort();
        fail("ConnectError", text + u" ("_s + endpoint + u')');
        return outcome();
    }
    // Turns off Nagle's algorithm, so a short request goes out at once instead of waiting to be
    // joined with later data.
    m_tcpClient->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    WriteLog(u"Connect to "_s + endpoint + u"\r\n"_s);
    m_connection.Opened = true;
    m_errorCode = 0;
    m_errorMessage.clear();
    return {};
}

// Sends no CloseSession; that command needs the connection, so it has to be called before this.
// Without a connection the call does nothing.
void TPQQuarionOfflineProtocol::Disconnect()
{
    if (!isSocketConnected())
        return;
    m_tcpClient->disconnectFromHost();
    // disconnectFromHost() may finish at once when nothing is left to send. Otherwise the
    // remaining bytes get up to one second before abort() cuts the connection.
    if (m_tcpClient->state() != QAbstractSocket::UnconnectedState)
        m_tcpClient->waitForDisconnected(1000);
    m_tcpClient->abort();
    m_connection.Opened = false;
    WriteLog(u"Disconnect\r\n"_s);
}

// Drops unsent and unread bytes alike. The socket object stays, but sendRequest() answers
// NotConnected until the next Connect().
void TPQQuarionOfflineProtocol::abortConnection()
{
    if (m_tcpClient)
        m_tcpClient->abort();
    m_connection.Opened = false;
}

// Puts a local failure into the same two fields that hold the driver's result, with code -1. The
// kind goes only to the log. The connection is left alone, so a caller that has lost its place in
// the stream must also call abortConnection().
void TPQQuarionOfflineProtocol::fail(const char* kind, const QString& message)
{
    m_errorCode = -1;
    m_errorMessage = message;
    WriteLog(u"Exception \""_s + QLatin1StringView(kind) + u"\": "_s + message + u"\r\n"_s);
}

// ---------------------------------------------------------------------------------------------------------------
// Framing

bool TPQQuarionOfflineProtocol::writeAll(const QByteArray& data, int timeoutMs)
{
    // write() only puts the data into Qt's buffer; the loop below sends it, as no event loop is
    // relied on.
    if (m_tcpClient->write(data) != data.size()) {
        fail("WriteError", u"Не удалось передать запрос драйверу ККТ: "_s + m_tcpClient->errorString());
        abortConnection();
        return false;
    }
    // The time-out counts from the last progress: a large base may take longer than one period to go out.
    while (m_tcpClient->bytesToWrite() > 0) {
        if (!m_tcpClient->waitForBytesWritten(timeoutMs)) {
            const bool timedOut = m_tcpClient->error() == QAbstractSocket::SocketTimeoutError;
            fail(timedOut ? "WriteTimeout" : "WriteError",
                 timedOut ? u"Драйвер ККТ не принимает запрос: превышено время ожидания (Write timed out)"_s
                          : u"Не удалось передать запрос драйверу ККТ: "_s + m_tcpClient->errorString());
            // Part of the frame may already be out. The driver would take the next request for the
            // rest of it, so the connection cannot be used further.
            abortConnection();
            return false;
        }
    }
    return true;
}

// Takes exactly size bytes and leaves what follows in the socket; size 0 succeeds at once with an
// empty result. The deadline belongs to the caller, so time spent on the length is missing for the
// body.
bool TPQQuarionOfflineProtocol::readExactly(qint64 size, QByteArray& out, const QDeadlineTimer& deadline)
{
    out.clear();
    // The size is what the other side announced, so at most 1 MiB is reserved ahead; beyond that
    // the buffer grows with the data that really arrives.
    out.reserve(qsizetype(std::min<qint64>(size, 1024 * 1024)));
    while (out.size() < size) {
        // Buffered bytes are taken before the state is looked at, so an answer sent just before
        // the driver closed the connection is still read.
        if (m_tcpClient->bytesAvailable() > 0) {
            out.append(m_tcpClient->read(size - out.size()));
            continue;
        }
        if (m_tcpClient->state() != QAbstractSocket::ConnectedState) {
            fail("ConnectionClosed", u"Драйвер ККТ закрыл соединение, не дав ответа полностью (Connection closed)"_s);
            abortConnection();
            return false;
        }
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0 || !m_tcpClient->waitForReadyRead(int(std::min<qint64>(remaining, INT_MAX)))) {
            // The wait can fail although data came in with the close. Those bytes are taken first,
            // and the next round decides again.
            if (m_tcpClient->bytesAvailable() > 0)
                continue;
            if (remaining <= 0 || m_tcpClient->error() == QAbstractSocket::SocketTimeoutError) {
                fail("ReadTimeout", u"Драйвер ККТ не ответил за "_s +
                                        QString::number(m_connection.ReadTimeout + m_connection.ReadTimeoutConstant) +
                                        u" мс (Read timed out)"_s);
            } else {
                fail("ConnectionClosed",
                     u"Драйвер ККТ закрыл соединение, не дав ответа полностью (Connection closed)"_s);
            }
            // A late answer would otherwise be taken for the answer to the next request.
            abortConnection();
            return false;
        }
    }
    return true;
}

// Gives the answer as an object, or nullopt with the error fields set. Nothing is sent a second
// time. Errors in transfer or length drop the connection, while bad JSON does not: its frame has
// been read to the end, so the next answer starts where expected.
std::optional<QJsonObject> TPQQuarionOfflineProtocol::sendRequest(const QJsonObject& request)
{
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Indented);
    // Stored and logged before the connection is checked, so a request that never went out can
    // still be seen.
    m_writeRawData = QString::fromUtf8(body);
    if (m_log.Enabled)
        WriteLog(u"-> ECR\r\n"_s + logText(request, m_writeRawData) + u"\r\n"_s);

    if (!isSocketConnected()) {
        fail("NotConnected", u"Нет соединения с драйвером ККТ (Not connected)"_s);
        m_connection.Opened = false;
        return std::nullopt;
    }
    // Checked before the cast to the 32-bit length field. Nothing has been written yet, so the
    // connection stays usable.
    if (body.size() > std::numeric_limits<qint32>::max()) {
        fail("FrameError", u"Запрос к драйверу ККТ слишком велик"_s);
        return std::nullopt;
    }
    // A frame is a 4-byte big-endian length followed by the body, and the length does not count
    // itself: a body of 300 bytes starts with 00 00 01 2C.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size()), frame.data());
    frame.append(body);
    // Settings of 5000 and 2000 allow 7000 ms. The sum serves twice: as the longest pause without
    // progress while sending, and as the limit for the whole answer.
    const int readTimeout = std::max(m_connection.ReadTimeout + m_connection.ReadTimeoutConstant, 1);
    if (!writeAll(frame, readTimeout))
        return std::nullopt;

    // The whole answer, length and body, has to arrive within the read time-out.
    const QDeadlineTimer deadline(readTimeout);
    QByteArray header;
    if (!readExactly(4, header, deadline))
        return std::nullopt;
    const std::optional<qint32> length = ResponseLength(header, m_maxResponseSize);
    if (!length) {
        fail("FrameError", u"Драйвер ККТ сообщил недопустимую длину ответа: "_s +
                               QString::number(qFromBigEndian<qint32>(header.constData())) +
                               u" байт (допустимо от 0 до "_s + QString::number(m_maxResponseSize) + u')');
        // What follows cannot be told apart from the next answer: the connection is dropped.
        abortConnection();
        return std::nullopt;
    }
    QByteArray response;
    if (!readExactly(*length, response, deadline))
        return std::nullopt;

    const Result<QJsonDocument> parsed = ParseResponse(response);
    if (!parsed) {
        // At most 4096 bytes of an unreadable answer are kept as its raw text.
        m_readRawData = QString::fromUtf8(response.left(4096));
        fail("JsonError", u"Ответ драйвера ККТ не является корректным JSON: "_s + parsed.error());
        return std::nullopt;
    }
    const QJsonDocument& doc = *parsed;
    const QJsonObject object = doc.object();
    // This is the parsed answer written out again, so its layout and key order may differ from the
    // bytes received.
    m_readRawData = doc.isObject() ? JsonText(object) : QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    if (m_log.Enabled)
        WriteLog(u"<- ECR\r\n"_s + logText(object, m_readRawData) + u"\r\n"_s);
    if (!doc.isObject()) {
        m_errorCode = -1;
        m_errorMessage = incorrectResponseText();
        return std::nullopt;
    }
    return object;
}

// Reads the length as signed: FF FF FF FF is -1 and is refused. Zero and maxSize itself are
// accepted; an empty body then fails later, in ParseResponse().
std::optional<qint32> TPQQuarionOfflineProtocol::ResponseLength(QByteArrayView header, qint64 maxSize)
{
    if (header.size() < 4)
        return std::nullopt;
    const qint32 length = qFromBigEndian<qint32>(header.data());
    if (length < 0 || length > maxSize)
        return std::nullopt;
    return length;
}

// Accepts any valid document, arrays included; sendRequest() insists on an object. The failure
// text gives the byte position, except for broken UTF-8.
Result<QJsonDocument> TPQQuarionOfflineProtocol::ParseResponse(const QByteArray& body)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return doc;
    return Failure(error.error == QJsonParseError::IllegalUTF8String
                       ? u"текст не в кодировке UTF-8"_s
                       : error.errorString() + u", позиция "_s + QString::number(error.offset));
}

std::optional<qint64> TPQQuarionOfflineProtocol::ResultCode(const QJsonObject& response)
{
    // The type is checked first because toInt64Opt() also accepts booleans: a result of true would
    // pass as code 1. Both 0 and "0" give 0, while "ok" or a missing key gives nullopt.
    const QJsonValue result = response.value(u"result"_s);
    // "result" must be a number (a numeric text is taken as well); anything else is not an answer.
    return (result.isDouble() || result.isString()) ? kkt::json::toInt64Opt(result) : std::nullopt;
}

// A returned object only means that the driver answered. Its result code may still report an
// error, so callers finish with outcome(). On nullopt the error code is already -1.
std::optional<QJsonObject> TPQQuarionOfflineProtocol::runCommand(const QString& command, QJsonObject request,
                                                                 SessionKey sessionKey)
{
    // Cleared first, so that a failed command does not show the texts of the one before.
    m_writeRawData.clear();
    m_readRawData.clear();
    request.insert(u"command"_s, command);
    // insert() replaces a key of the same name, so OpenSession() has to pass Omit to keep the null
    // "sessionKey" it puts in itself.
    if (sessionKey == SessionKey::Send)
        request.insert(u"sessionKey"_s, m_session.SessionKey);

    std::optional<QJsonObject> response = sendRequest(request);
    if (!response)
        return std::nullopt;

    if (!ResultCode(*response)) {
        m_errorCode = -1;
        m_errorMessage = incorrectResponseText();
        return std::nullopt;
    }
    // toInt() clamps instead of wrapping. A code of 4294967296 cut to 32 bits would be 0, which
    // means success; here it becomes 2147483647.
    m_errorCode = kkt::json::toInt(response->value(u"result"_s));
    m_errorMessage = kkt::json::toText(response->value(u"description"_s));
    return response;
}

// ---------------------------------------------------------------------------------------------------------------
// Exchange log

void TPQQuarionOfflineProtocol::SetLogParams(bool enabled, const QString& directory, const QString& fileName)
{
    // WriteLog() reads these on each call, so a change counts from the next entry. The driver is
    // told its debug flag and folder only by OpenSession().
    m_log.Enabled = enabled;
    m_log.Directory = directory;
    m_log.FileName = fileName;
}

QString TPQQuarionOfflineProtocol::logMonthFolder() const
{
    return QDir::toNativeSeparators(m_log.Directory + u'/' + QDate::currentDate().toString(u"yyyy.MM"_s));
}

// Opens, appends and closes the file for each entry. Any failure returns silently, so a full disk
// or a missing right does not fail a command.
void TPQQuarionOfflineProtocol::WriteLog(const QString& message) const
{
    if (!m_log.Enabled || m_log.Directory.isEmpty() || m_log.FileName.isEmpty())
        return;
    // The clock is read once, so folder, file name and time stamp agree even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = m_log.Directory + u'/' + now.date().toString(u"yyyy.MM"_s);
    if (!QDir().mkpath(folder))
        return;
    // Only the base name of the setting counts: the log never leaves its folder.
    const QFileInfo nameInfo(QFileInfo(m_log.FileName).fileName());
    // "kkt.log" on 15 March 2024 becomes "kkt_2024.03.15.log", and a name without a suffix ends
    // after the date. Each day thus gets its own file.
    const QString suffix = nameInfo.suffix();
    const QString fileName = nameInfo.completeBaseName() + u'_' + now.date().toString(u"yyyy.MM.dd"_s) +
                             (suffix.isEmpty() ? QString() : u'.' + suffix);
    QFile file(folder + u'/' + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line;
    if (!message.isEmpty())
        line = u'[' + now.time().toString(u"hh:mm:ss.zzz"_s) + u"]  "_s + message;
    // The messages written here end in CR LF themselves, so this second one leaves an empty line
    // between entries.
    line += u"\r\n"_s;
    // The log is a text file in the system's code page (UTF-8 on Linux, the ANSI code page on Windows).
    QStringEncoder encoder(QStringConverter::System);
    file.write(encoder.encode(line));
}

// ---------------------------------------------------------------------------------------------------------------
// Dates and texts

TDateTime TPQQuarionOfflineProtocol::ParseDriverDateTime(QStringView text)
{
    // Reads by position, with the year at 0, month at 5, day at 8, hour at 11, minute at 14 and
    // second at 17. The separators are not looked at, so a 'T' or a blank before the time both
    // work. An impossible date such as "2024-02-30" gives an empty value.
    if (text.trimmed().isEmpty() || text == u"2000-00-00")
        return {};
    const auto year = fixedNumber(text, 0, 4);
    const auto month = fixedNumber(text, 5, 2);
    const auto day = fixedNumber(text, 8, 2);
    if (!year || !month || !day)
        return {};
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return {};
    // An incomplete or invalid time does not spoil the date: "2024-03-15 10:20" has no seconds and
    // gives the date alone.
    if (text.size() > 10) {
        const auto hour = fixedNumber(text, 11, 2);
        const auto minute = fixedNumber(text, 14, 2);
        const auto second = fixedNumber(text, 17, 2);
        if (hour && minute && second && QTime::isValid(*hour, *minute, *second, 0))
            return TDateTime::fromDateTime(date, QTime(*hour, *minute, *second));
    }
    return TDateTime::fromDate(date);
}

QString TPQQuarionOfflineProtocol::CleanText(const QString& text)
{
    // The leading :: selects the free function; without it the call would find this member again
    // and recurse without end.
    return ::CleanText(text);
}

QString TPQQuarionOfflineProtocol::CleanText(QStringView text)
{
    return ::CleanText(text);
}

// ---------------------------------------------------------------------------------------------------------------
// Session and information commands

Result<> TPQQuarionOfflineProtocol::GetDriverInfo()
{
    // Goes out without a session key, so it does not depend on OpenSession().
    const auto response = runCommand(u"GetDriverInfo"_s, {}, SessionKey::Omit);
    if (!response)
        return outcome();
    using namespace kkt::json;
    // Emptied only once an answer is there: without one the old record stays, and with one no old
    // field survives. A missing key gives an empty text or 0.
    m_driverInfo = TDriverInfo{};
    m_driverInfo.DriverVer = toText(response->value(u"driverVer"_s));
    m_driverInfo.ProtocolVer = toText(response->value(u"protocolVer"_s));
    m_driverInfo.ProtocolVerMajor = versionNumbers(m_driverInfo.ProtocolVer).first;
    m_driverInfo.DriverBaseVer = toText(response->value(u"driverBaseVer"_s));
    m_driverInfo.Locale = toText(response->value(u"locale"_s));
    if (m_driverInfo.Locale.isEmpty())
        m_driverInfo.Locale = u"ru"_s;
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::OpenSession(int deviceModel, const QString& deviceSerialNumber, int connectionType,
                                            int portNum, const QString& portType, int baudRate)
{
    m_session.QuarDeviceModel = deviceModel;
    m_session.QuarDeviceSerialNumber = deviceSerialNumber;
    m_session.ConnectionType = connectionType;
    m_session.PortNum = portNum;
    m_session.PortType = portType;
    m_session.BaudRate = baudRate;
    // The old session is wiped before the request, so a failed attempt leaves no earlier key
    // behind. No CloseSession is sent for it.
    m_session.Opened = false;
    m_session.SessionKey.clear();
    m_session.ProtocolVer.clear();
    m_session.ProtocolVerMajor = 0;
    m_session.ProtocolVerMinor = 0;
    m_session.ProgramDate = {};
    m_session.FFDTotalVer.clear();

    QJsonObject request;
    request.insert(u"sessionKey"_s, QJsonValue::Null);
    request.insert(u"model"_s, u"440F"_s);
    // Connection type 0 with "COM" and 5 gives \\.\COM5, a prefix Windows needs from COM10 upward;
    // "ttyS" and 0 give "ttyS0". Other connection types give "USB" and ignore the port number.
    QString portName;
    if (connectionType != 0)
        portName = u"USB"_s;
    else if (portType == u"COM")
        portName = u"\\\\.\\COM"_s + QString::number(portNum);
    else
        portName = portType + QString::number(portNum);
    request.insert(u"portName"_s, portName);
    if (connectionType != 0 && !deviceSerialNumber.isEmpty())
        request.insert(u"serialNumber"_s, deviceSerialNumber);
    if (connectionType == 0)
        request.insert(u"baudRate"_s, baudRate);
    request.insert(u"debug"_s, m_log.Enabled);
    request.insert(u"logPath"_s, logMonthFolder());

    const auto response = runCommand(u"OpenSession"_s, request, SessionKey::Omit);
    if (!response)
        return outcome();
    using namespace kkt::json;
    // A numeric key is kept as its digits and sent back as text; a JSON null becomes an empty text
    // and is caught below.
    const QJsonValue key = response->value(u"sessionKey"_s);
    m_session.SessionKey = key.isString() ? key.toString() : toText(key);
    m_session.ProtocolVer = toText(response->value(u"protocolVer"_s));
    const auto [major, minor] = versionNumbers(m_session.ProtocolVer);
    m_session.ProtocolVerMajor = major;
    m_session.ProtocolVerMinor = minor;
    m_session.ProgramDate = ParseDriverDateTime(toText(response->value(u"programDate"_s)));
    m_session.FFDTotalVer = toText(response->value(u"ffdTotalVer"_s));
    // The fields above are filled even when the driver refused, so Opened and not the key tells
    // whether the session can be used.
    if (m_errorCode != 0)
        return outcome();
    // A session without a usable key cannot be used for any later command.
    if (m_session.SessionKey.isEmpty() || m_session.SessionKey == u"null") {
        // The driver reported success here, so without this code outcome() would do the same.
        m_errorCode = -1;
        if (m_errorMessage.isEmpty())
            m_errorMessage = u"Драйвер ККТ не выдал ключ сессии"_s;
        return outcome();
    }
    m_session.Opened = true;
    return {};
}

// Any answer ends the session on this side, even one with an error code. Without an answer the key
// and the Opened flag stay as they were.
Result<> TPQQuarionOfflineProtocol::CloseSession()
{
    const auto response = runCommand(u"CloseSession"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    m_session.Opened = false;
    m_session.SessionKey.clear();
    m_session.ProtocolVer.clear();
    m_session.ProtocolVerMajor = 0;
    m_session.ProtocolVerMinor = 0;
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::ClosePorts()
{
    // The returned object is not needed: runCommand() has already set the error fields that
    // outcome() reads.
    runCommand(u"ClosePorts"_s, {}, SessionKey::Omit);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::GetBaseVer()
{
    const auto response = runCommand(u"getBaseVer"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    // Both texts are overwritten by any answer, also by one with an error code, where a missing
    // key leaves an empty text.
    m_kktBaseVer = kkt::json::toText(response->value(u"kktBaseVer"_s));
    m_driverBaseVer = kkt::json::toText(response->value(u"driverBaseVer"_s));
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::GetEcrVer()
{
    const auto response = runCommand(u"GetEcrVer"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    using namespace kkt::json;
    const QJsonObject& r = *response;
    // Same rule as in GetDriverInfo(): reset after an answer, kept without one. A number of 0 can
    // also mean that the key was missing or unreadable.
    m_ecrVerInfo = TEcrVerInfo{};
    m_ecrVerInfo.FwBuildDateTime = toText(r.value(u"fwBuildDateTime"_s));
    m_ecrVerInfo.FwBuild = toInt(r.value(u"fwBuild"_s));
    m_ecrVerInfo.KktNum = toText(r.value(u"kktNum"_s));
    m_ecrVerInfo.Model = toText(r.value(u"model"_s));
    m_ecrVerInfo.Local = toText(r.value(u"local"_s));
    m_ecrVerInfo.FwVer = toText(r.value(u"fwVer"_s));
    m_ecrVerInfo.KktBaseVer = toInt(r.value(u"kktBaseVer"_s));
    m_ecrVerInfo.VerProto = toInt(r.value(u"verProto"_s));
    m_ecrVerInfo.CodePage = toText(r.value(u"codePage"_s));
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::GetCommonInfo()
{
    const auto response = runCommand(u"GetCommonInfo"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    using namespace kkt::json;
    const QJsonObject& r = *response;
    m_commonInfo = TCommonInfo{};
    m_commonInfo.Model = toText(r.value(u"model"_s));
    m_commonInfo.KktNum = toText(r.value(u"kktNum"_s));
    m_commonInfo.FNNum = toText(r.value(u"fnNum"_s));
    m_commonInfo.FfdFnVer = toText(r.value(u"ffdFnVer"_s));
    m_commonInfo.FfdKktVer = toText(r.value(u"ffdKktVer"_s));
    m_commonInfo.FfdTotalVer = toText(r.value(u"ffdTotalVer"_s));
    m_commonInfo.ProgramVer = toText(r.value(u"programVer"_s));
    // Unreadable dates become empty values and do not fail the command.
    m_commonInfo.ProgramDate = ParseDriverDateTime(toText(r.value(u"programDate"_s)));
    m_commonInfo.DateTime = ParseDriverDateTime(toText(r.value(u"dateTime"_s)));
    m_commonInfo.Cpl = toText(r.value(u"cpl"_s));
    // The two sums are stored as the driver's plain 64-bit integers, with no conversion to
    // Currency.
    m_commonInfo.MaxGoodsSum = toInt64(r.value(u"maxGoodsSum"_s));
    m_commonInfo.MaxCheckSum = toInt64(r.value(u"maxCheckSum"_s));
    m_commonInfo.MaxGoodsQty = toInt(r.value(u"maxGoodsQty"_s));
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::BreakOperation()
{
    runCommand(u"breakOperation"_s, {}, SessionKey::Send);
    return outcome();
}

Result<TProgressInfo> TPQQuarionOfflineProtocol::GetProgress()
{
    const auto response = runCommand(u"getProgress"_s, {}, SessionKey::Send);
    // Either condition ends the call: no answer, or an answer with an error code. Progress is thus
    // returned only for result 0.
    if (Result<> answered = outcome(); !response || !answered)
        return failureOf(answered);
    TProgressInfo info;
    info.Refer = kkt::json::toText(response->value(u"cmdRefer"_s));
    info.Progress = kkt::json::toInt(response->value(u"progress"_s));
    info.OperStatus = kkt::json::toInt(response->value(u"opStatus"_s));
    // runCommand() has put the answer's "description" into m_errorMessage, so on success this is
    // the driver's status text and no error.
    info.Description = m_errorMessage;
    return info;
}

// Looks only at the fields left by the latest command or failure, so it has to be called before
// the next command overwrites them.
Result<> TPQQuarionOfflineProtocol::outcome() const
{
    if (m_errorCode == 0)
        return {};
    return Failure(m_errorMessage);
}
