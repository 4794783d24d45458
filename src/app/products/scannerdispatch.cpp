/*
 * Routes scanned codes from a ScannerReader to one receiver at a time. deliver() asks
 * scanDelivery() whether to wait, refuse or go on; waiting codes collect in m_waiting, and m_retry
 * polls until the operation has ended, when retryWaiting() sends them through deliver() again. The
 * receiver is therefore chosen at delivery, not when the code was scanned.
 */
#include "products/scannerdispatch.h"

#include "dialogs/appmessagebox.h"
#include "products/scannerreader.h"

using services::ScanReceiver;

ScannerDispatcher::ScannerDispatcher(QWidget* host) : QObject(host), m_host(host)
{
    m_retry.setInterval(250);
    connect(&m_retry, &QTimer::timeout, this, &ScannerDispatcher::retryWaiting);
}

void ScannerDispatcher::setReceiver(ScanReceiver which, QWidget* window, Take take)
{
    m_receivers[int(which)] = {window, std::move(take), true};
}

void ScannerDispatcher::setState(std::function<bool()> operationRunning, std::function<bool()> baseShown)
{
    m_operationRunning = std::move(operationRunning);
    m_baseShown = std::move(baseShown);
}

void ScannerDispatcher::connectReader(ScannerReader* reader)
{
    connect(reader, &ScannerReader::codeScanned, this, &ScannerDispatcher::deliver);
    connect(reader, &ScannerReader::codeRefused, this, &ScannerDispatcher::refuse);
}

ScanReceiver ScannerDispatcher::activeReceiver() const
{
    auto visible = [this](ScanReceiver which) {
        const Receiver& r = m_receivers[int(which)];
        return r.set && r.window && r.window->isVisible();
    };
    return services::scanReceiver({.settings = visible(ScanReceiver::Settings),
                                   .card = visible(ScanReceiver::Card),
                                   .gridSetup = visible(ScanReceiver::GridSetup),
                                   .search = visible(ScanReceiver::Search)});
}

void ScannerDispatcher::deliver(const QString& code)
{
    // Until setState() supplies the checks, no operation counts as running and a base counts as
    // shown.
    const bool running = m_operationRunning && m_operationRunning();
    const bool base = !m_baseShown || m_baseShown();
    switch (services::scanDelivery(running, base)) {
        case services::ScanDelivery::Wait:
            // At the limit the new code is dropped; those already waiting stay.
            if (m_waiting.size() >= services::scanWaitLimit) {
                showErrorBox(m_host, services::scanDroppedText());
                return;
            }
            m_waiting.append(code);
            // Starting a running timer begins its 250 ms anew.
            m_retry.start();
            return;
        case services::ScanDelivery::NoBase:
            showErrorBox(m_host, services::scanNoBaseText());
            return;
        case services::ScanDelivery::Deliver:
            break;
    }
    const ScanReceiver to = activeReceiver();
    const Receiver& r = m_receivers[int(to)];
    if (r.take)
        r.take(code);
    // Sent also when the receiver has no take function.
    Q_EMIT delivered(to, code);
}

void ScannerDispatcher::refuse(const QString& message)
{
    showErrorBox(m_host, message);
}

void ScannerDispatcher::retryWaiting()
{
    if (m_operationRunning && m_operationRunning())
        return;
    // The timer is stopped and the list emptied before the loop, because a delivered code may
    // start an operation; deliver() then queues the rest in m_waiting and starts the timer again.
    m_retry.stop();
    const QStringList codes = std::exchange(m_waiting, {});
    for (const QString& code : codes)
        deliver(code);
}
