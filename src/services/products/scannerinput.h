#pragma once

// What a barcode scanner on a serial port sends, turned into codes: the bytes of one burst gathered with their
// timing, split at carriage returns, each piece repaired (keyboard layout, group separators), the GTIN of a
// marking code taken, checked to be digits and stripped of leading zeros. Also which serial device a scanner
// port number stands for and which window receives a code. Pure rules: no port, no clock, no window.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace services {

// Bytes of one code come at most this far apart.
inline constexpr int scannerByteGapMs = 100;
// A burst without a carriage return gets this much longer before it is taken as it is.
inline constexpr int scannerCrWaitMs = 1000;
// Most bytes held between two takes; more are dropped.
inline constexpr int scannerBufferLimit = 4096;

// Bytes of the port as text: bytes 0 and 128 dropped, the others read as Windows-1251 characters.
QString scannerBytesText(const QByteArray& bytes);

// One piece between carriage returns.
struct ScannedPiece {
    enum Kind { Empty, Code, Refused };
    Kind kind = Empty;
    QString code;     // Code: the code to deliver
    QString message;  // Refused: the text of the error box

    friend bool operator==(const ScannedPiece&, const ScannedPiece&) = default;
};

// Line feeds removed, the layout repaired, the GTIN of a marking code that carries one, digits only (else the
// piece is refused with the piece followed by "\r\n\r\nШтрих-код должен быть числовым"), leading zeros removed.
// Empty when nothing is left.
ScannedPiece scannedPiece(QStringView piece);

// Gathers what the port delivers until a code is complete. Times are milliseconds of a monotonic clock.
class ScannerInput {
public:
    struct Result {
        QStringList codes;  // in the order scanned
        QString refusal;    // the first refused piece: its message (the pieces after it are dropped)
        bool overflowed = false;
    };

    // Bytes read at `nowMs`. Beyond scannerBufferLimit held bytes the rest is dropped.
    void feed(const QByteArray& bytes, qint64 nowMs);
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // When what is held is complete: a byte gap after a carriage return, a gap plus the longer wait without one;
    // -1 when nothing is held.
    qint64 dueAt() const;
    // The codes of everything held (called at or after dueAt()); the buffer is emptied.
    Result take();
    void clear();

private:
    QByteArray m_bytes;
    qint64 m_lastByteAt = 0;
    bool m_overflowed = false;
};

// The serial ports of this computer that a scanner may be on, in the order the port numbers count them: ttyUSB,
// then ttyACM, then ttyS, each by its number. Other names are left out.
QStringList scannerPortOrder(const QStringList& computerPorts);

// The device of scanner port N (1..99, "COM" N in the settings): the N-th port of scannerPortOrder(), so that port
// 1 is the first USB scanner when there is one; "/dev/ttyS" + (N - 1) when the computer has fewer ports.
QString scannerDevicePath(int port, const QStringList& computerPorts);

// The window a scanned code goes to: the first visible of the settings window, the product card, the grid setup
// and the search window, else the main window. The settings and grid setup windows keep it to themselves.
enum class ScanReceiver { Settings, Card, GridSetup, Search, Main };
struct ScanWindows {
    bool settings = false;
    bool card = false;
    bool gridSetup = false;
    bool search = false;
};
ScanReceiver scanReceiver(const ScanWindows& visible);

// What happens to a scanned code when it arrives.
enum class ScanDelivery { Deliver, Wait, NoBase };
// A register operation runs: it waits; no base is shown: "Не выбрана база товаров"; else it goes.
ScanDelivery scanDelivery(bool operationRunning, bool baseShown);
QString scanNoBaseText();
// A code that waited too long or found too many before it.
QString scanDroppedText();
// Most codes that wait for a register operation to end.
inline constexpr int scanWaitLimit = 16;

}  // namespace services
