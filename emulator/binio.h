#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace emu {

// Little-endian writer of the emulator's binary files.
class BinWriter {
public:
    void raw(const QByteArray& bytes) { m_data.append(bytes); }
    void u8(quint8 v) { m_data.append(static_cast<char>(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void i32(qint32 v) { put(v); }
    void i64(qint64 v) { put(v); }
    void f64(double v)
    {
        quint64 bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        put(bits);
    }
    // UTF-8 text with a 16-bit byte count (texts longer than 65535 bytes are cut at a character boundary).
    void shortText(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        if (utf8.size() > 0xFFFF) {
            qsizetype n = 0xFFFF;
            while (n > 0 && (static_cast<quint8>(utf8.at(n)) & 0xC0) == 0x80)
                --n;
            utf8.truncate(n);
        }
        u16(static_cast<quint16>(utf8.size()));
        m_data.append(utf8);
    }
    // UTF-8 text with a 32-bit byte count.
    void longText(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        u32(static_cast<quint32>(utf8.size()));
        m_data.append(utf8);
    }
    const QByteArray& data() const { return m_data; }

private:
    template <typename T>
    void put(T v)
    {
        char buf[sizeof(T)];
        qToLittleEndian<T>(v, buf);
        m_data.append(buf, sizeof(T));
    }
    QByteArray m_data;
};

// Little-endian reader; a read past the end sets the failed state and returns zeros, so callers check ok() once
// after a group of reads.
class BinReader {
public:
    explicit BinReader(const QByteArray& data) : m_data(data) {}
    bool ok() const { return m_ok; }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    void skip(qsizetype n)
    {
        if (!need(n))
            return;
        m_pos += n;
    }
    quint8 u8() { return need(1) ? static_cast<quint8>(m_data.at(m_pos++)) : 0; }
    quint16 u16() { return get<quint16>(); }
    quint32 u32() { return get<quint32>(); }
    qint32 i32() { return get<qint32>(); }
    qint64 i64() { return get<qint64>(); }
    double f64()
    {
        const quint64 bits = get<quint64>();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QString shortText() { return bytesAsText(u16()); }
    QString longText() { return bytesAsText(u32()); }

private:
    bool need(qint64 n)
    {
        if (!m_ok || n < 0 || n > remaining()) {
            m_ok = false;
            return false;
        }
        return true;
    }
    template <typename T>
    T get()
    {
        if (!need(sizeof(T)))
            return T{};
        const T v = qFromLittleEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    QString bytesAsText(qint64 n)
    {
        if (!need(n))
            return {};
        const QByteArrayView bytes(m_data.constData() + m_pos, n);
        if (!bytes.isValidUtf8()) {  // damaged text is refused, not repaired
            m_ok = false;
            return {};
        }
        const QString text = QString::fromUtf8(bytes);
        m_pos += n;
        return text;
    }
    const QByteArray m_data;  // a shared copy: readers may be built from temporaries
    qsizetype m_pos = 0;
    bool m_ok = true;
};

}  // namespace emu
