/*
 * Packs and unpacks frames made of a four-byte big-endian signed length and a body. Received bytes
 * go through feed(), then next() is called until it stops returning Frame, since one chunk may
 * hold several frames.
 */
#include "emulator/framing.h"

#include <QtEndian>

namespace emu {

QByteArray encodeFrameHeader(qint32 length)
{
    QByteArray header(4, '\0');
    qToBigEndian<qint32>(length, header.data());
    return header;
}

QByteArray encodeFrame(const QByteArray& body)
{
    return encodeFrameHeader(static_cast<qint32>(body.size())) + body;
}

void FrameDecoder::feed(const QByteArray& bytes)
{
    if (!m_broken)
        m_buffer.append(bytes);
}

qint64 FrameDecoder::announcedLength() const
{
    if (m_buffer.size() < 4)
        return -1;
    return qFromBigEndian<qint32>(m_buffer.constData());
}

FrameDecoder::Status FrameDecoder::next(QByteArray& body)
{
    if (m_broken)
        return Status::Error;
    if (m_buffer.size() < 4)
        return Status::NeedMore;
    const qint32 length = qFromBigEndian<qint32>(m_buffer.constData());
    // Checked before waiting for the body. The error is permanent because the next frame boundary
    // is unknown.
    if (length < 0 || length > m_maxFrameBytes) {
        m_broken = true;
        m_errorText = QStringLiteral("announced length %1 is outside 0..%2").arg(length).arg(m_maxFrameBytes);
        m_buffer.clear();
        return Status::Error;
    }
    // With length 5 and 7 bytes buffered, 3 < 5 consumes nothing.
    if (m_buffer.size() - 4 < length)
        return Status::NeedMore;
    body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    return Status::Frame;
}

}  // namespace emu
