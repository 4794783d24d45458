#pragma once

#include <QByteArray>
#include <QString>

namespace emu {

// The driver protocol frames every JSON text with a 4-byte big-endian signed byte count.
QByteArray encodeFrame(const QByteArray& body);

// The 4-byte header alone (for a peer that wants to announce a length it does not send).
QByteArray encodeFrameHeader(qint32 length);

// Incremental decoder of the framed stream of one connection. Bytes are fed as they arrive; complete bodies are
// taken out one by one. A negative or oversized announced length is a protocol violation: the decoder stops and
// reports it, and the connection is to be closed (its stream can no longer be resynchronised).
class FrameDecoder {
public:
    enum class Status { NeedMore, Frame, Error };

    explicit FrameDecoder(qint64 maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

    void feed(const QByteArray& bytes);
    // Takes the next complete body into `body` (Frame), or says that more bytes are needed or that the stream is
    // broken (Error, with errorText()).
    Status next(QByteArray& body);

    QString errorText() const { return m_errorText; }
    // Bytes held in the buffer (a part of a frame that has not arrived whole yet).
    qsizetype pendingBytes() const { return m_buffer.size(); }
    // The length announced by the header of the frame being received, or -1 before its header is complete.
    qint64 announcedLength() const;

private:
    qint64 m_maxFrameBytes;
    QByteArray m_buffer;
    QString m_errorText;
    bool m_broken = false;
};

}  // namespace emu
