/*
 * Reads a serial port and turns its bytes into codes. onReadyRead() feeds m_input and sets m_due
 * to the moment it names; takeCodes() then collects the codes and signals them. Port errors and
 * the m_watch check lead to lose(), which reports a vanished device, while close() ends reading
 * without a signal. m_clock runs from construction and gives feeding and due times one scale.
 */
#include "products/scannerreader.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

ScannerReader::ScannerReader(QObject* parent) : QObject(parent)
{
    m_due.setSingleShot(true);
    m_watch.setInterval(1000);
    m_clock.start();
    connect(&m_port, &QSerialPort::readyRead, this, &ScannerReader::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ScannerReader::onError);
    connect(&m_due, &QTimer::timeout, this, &ScannerReader::takeCodes);
    connect(&m_watch, &QTimer::timeout, this, &ScannerReader::checkDevice);
    // A plugged device shows several nodes one after the other: told once they have settled.
    m_devicesSettled.setSingleShot(true);
    m_devicesSettled.setInterval(500);
    m_devices.addPath(u"/dev"_s);
    // Each change restarts the 500 ms: nodes appearing at 0, 200 and 400 ms give one
    // devicesChanged at about 900.
    connect(&m_devices, &QFileSystemWatcher::directoryChanged, &m_devicesSettled, qOverload<>(&QTimer::start));
    connect(&m_devicesSettled, &QTimer::timeout, this, &ScannerReader::devicesChanged);
}

ScannerReader::~ScannerReader()
{
    close();
}

void ScannerReader::setDeviceFolder(const QString& folder)
{
    if (!m_devices.directories().isEmpty())
        m_devices.removePaths(m_devices.directories());
    m_devices.addPath(folder);
}

bool ScannerReader::open(const QString& device)
{
    close();
    m_device = device;
    m_error.clear();
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // A failed open can also raise errorOccurred, but lose() ignores it because the port is
        // not open.
        m_error = m_port.errorString();
        m_port.clearError();
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Read before the line is raised, so that close() can put it back.
    m_rtsBefore = m_port.isRequestToSend();
    m_port.setRequestToSend(true);
    m_port.clearError();  // a line a pseudo-terminal lacks is no failure of the port
    m_watch.start();
    return true;
}

void ScannerReader::close()
{
    m_due.stop();
    m_watch.stop();
    m_input.clear();
    if (!m_port.isOpen())
        return;
    m_port.setRequestToSend(m_rtsBefore);
    m_port.close();
    m_port.clearError();
}

void ScannerReader::onReadyRead()
{
    // Only what is there: never waits for the next byte.
    m_input.feed(m_port.readAll(), m_clock.elapsed());
    const qint64 due = m_input.dueAt();
    // Due at 1250 with the clock at 1200 waits 50 ms; a moment already past gives 0.
    if (due >= 0)
        m_due.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
}

void ScannerReader::takeCodes()
{
    if (m_port.bytesAvailable() > 0)
        m_input.feed(m_port.readAll(), m_clock.elapsed());
    const qint64 due = m_input.dueAt();
    if (due < 0)
        return;
    if (due > m_clock.elapsed()) {
        // Bytes read just above can move the due time on; the timer is then set again and nothing
        // is taken yet.
        m_due.start(int(due - m_clock.elapsed()));
        return;
    }
    const bool open = m_port.isOpen();
    if (open)
        m_port.setRequestToSend(false);
    const services::ScannerInput::Result result = m_input.take();
    for (const QString& code : result.codes)
        Q_EMIT codeScanned(code);
    if (!result.refusal.isEmpty())
        Q_EMIT codeRefused(result.refusal);
    // Asked again because a receiver of the signals may have closed the port meanwhile.
    if (open && m_port.isOpen())
        m_port.setRequestToSend(true);
    m_port.clearError();
}

void ScannerReader::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError)
        lose();
}

void ScannerReader::checkDevice()
{
    if (m_port.isOpen() && !QFileInfo::exists(m_device))
        lose();
}

void ScannerReader::lose()
{
    // onError() and checkDevice() can both get here for one loss; the second finds the port closed
    // and nothing is told twice.
    if (!m_port.isOpen())
        return;
    // Read before clearError() wipes it.
    m_error = m_port.errorString();
    m_due.stop();
    m_watch.stop();
    m_input.clear();
    m_port.close();
    m_port.clearError();
    // Told after the port's own signal has returned: the receiver may open a port again at once.
    const QString device = m_device;
    // device is a copy, as open() may change m_device before the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, device] { Q_EMIT portLost(device); }, Qt::QueuedConnection);
}
