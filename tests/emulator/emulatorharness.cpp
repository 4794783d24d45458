/*
 * Gives the emulator tests ready-made configurations and a blocking client for its wire format, a
 * four-byte big-endian length followed by a JSON body. A request goes out through sendFrame, and
 * readFrame fetches the answer by asking readExactly first for the length and then for the body.
 * Bytes that arrive early wait in m_pending, which the reading and waiting methods share. The
 * session helpers build on call: openSession yields the key that pollUntilDone sends until the
 * operation ends.
 */
#include "emulatorharness.h"

#include "testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace emutest {

// Ten steps of 10, each 10 ms apart, take the progress from 0 to 100.
QJsonObject fastTiming()
{
    return QJsonObject{{u"progressStepMs"_s, 10}, {u"progressStep"_s, 10}};
}

QJsonObject twoRegisterConfig()
{
    // The first item spells out all its fields, the second only a few, so both forms of input are
    // used. The barcode needs qint64 because it does not fit into 32 bits.
    const QJsonArray goods061{
        QJsonObject{{u"code"_s, 1},
                    {u"barcode"_s, qint64(4601234567893)},
                    {u"name"_s, u"Хлеб пшеничный"_s},
                    {u"price"_s, 4590},
                    {u"section"_s, 1},
                    {u"typeCode"_s, 1},
                    {u"undivided"_s, true},
                    {u"taxCode"_s, 6},
                    {u"measureUnit"_s, 0},
                    {u"partsCount"_s, 0},
                    {u"partPrice"_s, 0},
                    {u"blocked"_s, false},
                    {u"alcohol"_s, false},
                    {u"jewelry"_s, false}},
        QJsonObject{{u"code"_s, 2}, {u"name"_s, u"Молоко"_s}, {u"price"_s, 8990}, {u"undivided"_s, true}}};
    // Amounts are consistent: quantity 20000 is 2 pieces in ten-thousandths, and 2 × 4590 = 9180.
    const QJsonObject sales{
        {u"kktRegNum"_s, u"0001234567012345"_s},
        {u"ffd"_s, u"1.2"_s},
        {u"salesVer"_s, u"1.0"_s},
        {u"shifts"_s, QJsonArray{QJsonObject{
                          {u"num"_s, 12},
                          {u"fnNum"_s, u"7380440700123456"_s},
                          {u"open"_s, QJsonObject{{u"fiscalDocNum"_s, 101}, {u"dateTime"_s, u"2025-03-14 09:00:05"_s}}},
                          {u"checks"_s, QJsonArray{QJsonObject{
                                            {u"num"_s, 1},
                                            {u"total"_s, 9180},
                                            {u"goods"_s, QJsonArray{QJsonObject{{u"code"_s, 1},
                                                                                {u"productName"_s, u"Хлеб пшеничный"_s},
                                                                                {u"qty"_s, 20000},
                                                                                {u"sum"_s, 9180}}}}}}}}}}};
    const QJsonObject first{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s, u"USB"_s}},
                            {u"serialNumber"_s, u"00106700123456"_s},
                            {u"baseVer"_s, u"0.6.1"_s},
                            {u"fwBuild"_s, 4050},
                            {u"goodsBase"_s, goods061},
                            {u"sales"_s, sales}};
    // Here `ports` is a plain string, while the first register gives an array; the configuration
    // accepts both. Tests address this register as index 1.
    const QJsonObject second{{u"ports"_s, u"ttyUSB0"_s},
                             {u"serialNumber"_s, u"00106700654321"_s},
                             {u"baseVer"_s, u"0.4"_s},
                             {u"ffdTotalVer"_s, u"1.05"_s},
                             {u"protocolVer"_s, u"3.9"_s},
                             {u"goodsBase"_s, QJsonArray{QJsonObject{{u"code"_s, 10}, {u"name"_s, u"Тетрадь"_s}}}}};
    return QJsonObject{{u"timing"_s, fastTiming()}, {u"registers"_s, QJsonArray{first, second}}};
}

// Blocks until connected or timed out and does not report a failure; connected() tells. The
// time-out is kept as the default for later reads and writes.
RawClient::RawClient(quint16 port, int timeoutMs) : m_timeoutMs(timeoutMs)
{
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    m_socket.waitForConnected(timeoutMs);
}

// write() only queues the bytes; the wait pushes them out without an event loop.
void RawClient::sendRaw(const QByteArray& bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(m_timeoutMs);
}

// The length counts the body alone, without its own four bytes: the body "{}" goes out as 00 00 00
// 02 and then the two characters.
void RawClient::sendFrame(const QByteArray& body)
{
    QByteArray header(4, '\0');
    qToBigEndian<qint32>(qint32(body.size()), header.data());
    sendRaw(header + body);
}

// The deadline covers the whole read, not each piece. On failure `out` is untouched and whatever
// has arrived stays in m_pending.
bool RawClient::readExactly(QByteArray& out, qint64 n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_pending.size() < n) {
        // Received bytes are taken before the state is looked at, so an answer sent just before
        // the peer closed is still delivered.
        if (m_socket.bytesAvailable() > 0) {
            m_pending += m_socket.readAll();
            continue;
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return false;
        // At least 1 ms, because a negative value would make Qt wait without limit.
        m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    out = m_pending.left(n);
    m_pending.remove(0, n);
    return true;
}

// A negative time-out selects the default. Header and body each get the full time, so a call can
// last up to twice as long.
std::optional<QByteArray> RawClient::readFrame(int timeoutMs, qint64* header)
{
    const int timeout = timeoutMs < 0 ? m_timeoutMs : timeoutMs;
    QByteArray head;
    if (!readExactly(head, 4, timeout))
        return std::nullopt;
    const qint32 length = qFromBigEndian<qint32>(head.constData());
    // Set before the length is judged, so a caller also learns of a length that is refused.
    if (header)
        *header = length;
    // The limit is 64 MiB. The four header bytes are already consumed at this point, so the stream
    // no longer stands at the start of a frame.
    if (length < 0 || length > 64 * 1024 * 1024)
        return std::nullopt;
    QByteArray body;
    if (!readExactly(body, length, timeout))
        return std::nullopt;
    return body;
}

// Answers carry no request number and are matched by order alone: an answer that comes after its
// time-out would be read by the next call.
std::optional<QJsonObject> RawClient::call(const QJsonObject& request, int timeoutMs)
{
    sendFrame(QJsonDocument(request).toJson(QJsonDocument::Compact));
    const auto body = readFrame(timeoutMs);
    if (!body)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*body);
    // Also taken for JSON that is not an object, such as an array; the raw text is kept for the
    // failure message.
    if (!doc.isObject())
        return QJsonObject{{u"__invalid"_s, QString::fromUtf8(*body)}};
    return doc.object();
}

// Data that comes in while waiting is added to m_pending, so a last frame can still be read
// afterwards.
bool RawClient::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        m_pending += m_socket.readAll();
    }
    return m_socket.state() != QAbstractSocket::ConnectedState;
}

// Unread bytes from earlier answers count as noise, so read those first. The wait also ends when
// the peer closes, hence the check of the state.
bool RawClient::staysSilent(int ms)
{
    if (m_socket.bytesAvailable() > 0 || !m_pending.isEmpty())
        return false;
    m_socket.waitForReadyRead(ms);
    return m_socket.bytesAvailable() == 0 && m_socket.state() == QAbstractSocket::ConnectedState;
}

// USB registers are chosen by serial number, which is left out when empty; other ports get a baud
// rate and ignore `serial`.
QJsonObject openSessionRequest(const QString& portName, const QString& serial)
{
    QJsonObject request{{u"command"_s, u"OpenSession"_s},
                        {u"sessionKey"_s, QJsonValue::Null},
                        {u"model"_s, u"440F"_s},
                        {u"portName"_s, portName},
                        {u"debug"_s, false},
                        {u"logPath"_s, u"C:\\TraceLog\\2026.12"_s}};
    if (portName == u"USB") {
        if (!serial.isEmpty())
            request.insert(u"serialNumber"_s, serial);
    } else {
        request.insert(u"baudRate"_s, 115200);
    }
    return request;
}

QString openSession(RawClient& client, const QString& portName, const QString& serial)
{
    const auto answer = client.call(openSessionRequest(portName, serial));
    // An answer without a numeric result counts as a failure, because the default is -1 and not 0.
    if (!answer || answer->value(u"result"_s).toInt(-1) != 0)
        return {};
    return answer->value(u"sessionKey"_s).toString();
}

// Also stops when an answer is missing or its result is not 0. The list is empty if the first poll
// gets no answer, so callers that use last() rely on at least one. The pauses alone allow 2000 × 5
// ms = 10 s by default.
QList<QJsonObject> pollUntilDone(RawClient& client, const QString& key, int maxPolls)
{
    QList<QJsonObject> answers;
    for (int i = 0; i < maxPolls; ++i) {
        const auto answer = client.call(QJsonObject{{u"command"_s, u"getProgress"_s}, {u"sessionKey"_s, key}});
        if (!answer)
            break;
        answers << *answer;
        if (answer->value(u"opStatus"_s).toInt() != -1 || answer->value(u"result"_s).toInt() != 0)
            break;
        QThread::msleep(5);
    }
    return answers;
}

}  // namespace emutest
