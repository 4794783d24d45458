/*
 * Collects scanner bytes into a burst and turns them into digit codes, then settles where a code
 * goes. A caller passes bytes to feed(), learns from dueAt() when the burst counts as finished,
 * and calls take(), which decodes the buffer, splits it at carriage returns and runs
 * scannedPiece() on the parts until one is refused. These methods share the buffer, the time of
 * the last feed and the overflow mark; the free functions work from their arguments alone.
 */
#include "services/products/scannerinput.h"

#include "util/commonhelper.h"
#include "util/markcode.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace services {

QString scannerBytesText(const QByteArray& bytes)
{
    QByteArray kept;
    kept.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b != 0 && b != 128)
            kept.append(c);
    }
    return TCommonHelper::fromWindows1251(kept);
}

ScannedPiece scannedPiece(QStringView piece)
{
    QString text = piece.toString();
    text.remove(u'\n');
    if (text.isEmpty())
        return {};
    // The repair comes before parsing, because the mark type found in this text decides whether
    // the GTIN or the whole piece must be digits.
    text = TCommonHelper::CorrectMarkLayout(text);
    const TMarkParams mark = ParseMarkCode(text);
    const QString code = mark.MarkType == mtMarkWithGtin ? mark.GTIN : text;
    if (!TCommonHelper::StrIsOnlyDigits(code))
        return {ScannedPiece::Refused, {}, code + u"\r\n"_s + u"\r\n"_s + u"Штрих-код должен быть числовым"_s};
    const QString trimmed = TCommonHelper::TrimLeadingZeros(code);
    // Digits that trim to nothing, such as a run of zeros, count as Empty: neither delivered nor
    // refused.
    if (trimmed.isEmpty())
        return {};
    return {ScannedPiece::Code, trimmed, {}};
}

void ScannerInput::feed(const QByteArray& bytes, qint64 nowMs)
{
    if (bytes.isEmpty())
        return;
    // With 4090 bytes held and 10 arriving, room is 6: six are kept, four dropped and the overflow
    // is remembered until clear().
    const qsizetype room = scannerBufferLimit - m_bytes.size();
    if (bytes.size() > room) {
        m_overflowed = true;
        m_bytes.append(bytes.left(std::max<qsizetype>(room, 0)));
    } else {
        m_bytes.append(bytes);
    }
    m_lastByteAt = nowMs;
}

qint64 ScannerInput::dueAt() const
{
    if (m_bytes.isEmpty())
        return -1;
    // A last byte at 5000 ms makes the burst due at 5100 with a carriage return anywhere in it, at
    // 6100 without.
    const bool complete = m_bytes.contains('\r');
    return m_lastByteAt + scannerByteGapMs + (complete ? 0 : scannerCrWaitMs);
}

ScannerInput::Result ScannerInput::take()
{
    Result result;
    // Must be read before clear(), which resets the mark along with the bytes.
    result.overflowed = m_overflowed;
    const QString text = scannerBytesText(m_bytes);
    clear();
    for (const QString& piece : text.split(u'\r')) {
        const ScannedPiece p = scannedPiece(piece);
        if (p.kind == ScannedPiece::Refused) {
            result.refusal = p.message;
            break;
        }
        if (p.kind == ScannedPiece::Code)
            result.codes.append(p.code);
    }
    return result;
}

void ScannerInput::clear()
{
    m_bytes.clear();
    m_overflowed = false;
}

QStringList scannerPortOrder(const QStringList& computerPorts)
{
    static const QString kinds[] = {u"ttyUSB"_s, u"ttyACM"_s, u"ttyS"_s};
    static const QRegularExpression shape(u"^(ttyUSB|ttyACM|ttyS)(\\d{1,4})$"_s);
    struct Port {
        int kind;
        int number;
        QString name;
    };
    QList<Port> ports;
    for (QString name : computerPorts) {
        if (name.startsWith(u"/dev/"_s))
            name = name.mid(5);
        const QRegularExpressionMatch m = shape.match(name);
        if (!m.hasMatch())
            continue;
        const int kind = int(std::find(std::begin(kinds), std::end(kinds), m.captured(1)) - std::begin(kinds));
        if (std::none_of(ports.cbegin(), ports.cend(), [&](const Port& p) { return p.name == name; }))
            ports.append({kind, m.captured(2).toInt(), name});
    }
    // The index in kinds ranks first, then the number as an integer, so ttyUSB2 precedes ttyUSB10,
    // and both precede ttyACM0.
    std::sort(ports.begin(), ports.end(),
              [](const Port& a, const Port& b) { return a.kind != b.kind ? a.kind < b.kind : a.number < b.number; });
    QStringList names;
    for (const Port& p : ports)
        names.append(p.name);
    return names;
}

QString scannerDevicePath(int port, const QStringList& computerPorts)
{
    const QStringList order = scannerPortOrder(computerPorts);
    if (port >= 1 && port <= order.size())
        return u"/dev/"_s + order.at(port - 1);
    // Port 3 on a computer with two listed ports gives /dev/ttyS2; zero or a negative port gives
    // /dev/ttyS0.
    return u"/dev/ttyS"_s + QString::number(port > 0 ? port - 1 : 0);
}

ScanReceiver scanReceiver(const ScanWindows& visible)
{
    if (visible.settings)
        return ScanReceiver::Settings;
    if (visible.card)
        return ScanReceiver::Card;
    if (visible.gridSetup)
        return ScanReceiver::GridSetup;
    if (visible.search)
        return ScanReceiver::Search;
    return ScanReceiver::Main;
}

ScanDelivery scanDelivery(bool operationRunning, bool baseShown)
{
    // Tested first, so a code waits during an operation even when no base is shown.
    if (operationRunning)
        return ScanDelivery::Wait;
    return baseShown ? ScanDelivery::Deliver : ScanDelivery::NoBase;
}

QString scanNoBaseText()
{
    return u"Не выбрана база товаров"_s;
}

QString scanDroppedText()
{
    return u"Штрих-код не принят: идет операция с ККТ"_s;
}

}  // namespace services
