#pragma once

#include "services/products/scannerinput.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class ScannerReader;

// Hands every scanned code to the window in front: the first visible of the settings window, the product card,
// the grid setup and the search window, else the main window (services::scanReceiver). Without a shown base the
// code is refused with "Не выбрана база товаров"; while a register operation runs the codes wait (up to
// services::scanWaitLimit) and go out once it has ended.
//
// Wiring in the main window:
//     m_scanDispatch->connectReader(m_scannerReader);
//     m_scanDispatch->setState([this] { return operationRunning(); }, [this] { return SelectedBaseID > 0; });
//     m_scanDispatch->setReceiver(services::ScanReceiver::Main, this, [this](const QString& c) { ... });
// and each window that takes codes registers itself (the card: ProductCardWindow::takeScannedCode).
class ScannerDispatcher : public QObject {
    Q_OBJECT
public:
    using Take = std::function<void(const QString& code)>;

    // `host` parents the error boxes.
    explicit ScannerDispatcher(QWidget* host);

    // The window of a receiver and what it does with a code (none: the window keeps the code to itself, as the
    // settings and grid setup windows do). A receiver counts only while its window is visible; the main receiver
    // always counts. A window that is destroyed is forgotten.
    void setReceiver(services::ScanReceiver which, QWidget* window, Take take = {});
    void setState(std::function<bool()> operationRunning, std::function<bool()> baseShown);
    void connectReader(ScannerReader* reader);

    services::ScanReceiver activeReceiver() const;
    QStringList waiting() const { return m_waiting; }

public Q_SLOTS:
    void deliver(const QString& code);
    // A piece that is no barcode (ScannerReader::codeRefused): the error box.
    void refuse(const QString& message);

Q_SIGNALS:
    // After a code went to a receiver.
    void delivered(services::ScanReceiver to, const QString& code);

private:
    struct Receiver {
        QPointer<QWidget> window;
        Take take;
        bool set = false;
    };
    void retryWaiting();

    QWidget* m_host;
    Receiver m_receivers[5];
    std::function<bool()> m_operationRunning;
    std::function<bool()> m_baseShown;
    QStringList m_waiting;
    QTimer m_retry;
};
