#pragma once

#include "services/products/scannerinput.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// Reads a barcode scanner on a serial port without blocking: the bytes of a burst are gathered until the code is
// complete (services::ScannerInput), RTS is dropped while the codes are taken and raised again, each code comes out
// as codeScanned(). The RTS line is set on opening and put back as it was on closing. A port that goes away
// (unplugged, its device gone) is closed and reported by portLost().
class ScannerReader : public QObject {
    Q_OBJECT
public:
    explicit ScannerReader(QObject* parent = nullptr);
    ~ScannerReader() override;

    // Opens a device ("/dev/ttyUSB0") for reading at 9600 baud, 8N1. False with errorString() when it cannot.
    bool open(const QString& device);
    void close();
    bool isOpen() const { return m_port.isOpen(); }
    QString device() const { return m_device; }
    QString errorString() const { return m_error; }
    // The folder of the device nodes watched for devicesChanged() ("/dev").
    void setDeviceFolder(const QString& folder);

Q_SIGNALS:
    void codeScanned(const QString& code);
    // A piece that is no barcode: the text of the error box.
    void codeRefused(const QString& message);
    void portLost(const QString& device);
    // Device nodes of this computer came or went (a scanner plugged in): a closed scanner may be opened again.
    void devicesChanged();

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void takeCodes();
    void checkDevice();
    void lose();

    QSerialPort m_port;
    services::ScannerInput m_input;
    QTimer m_due;
    QTimer m_watch;
    QFileSystemWatcher m_devices;
    QTimer m_devicesSettled;
    QElapsedTimer m_clock;
    QString m_device;
    QString m_error;
    bool m_rtsBefore = false;
};
