/*
 * Paints the start-up picture and keeps it on screen for a minimum time. showNow stores the
 * minimum and starts the clock, and holdForMinimumTime later waits for what is left of it, so the
 * wait has no effect unless showNow ran first. The status text is a child label lying over the
 * painted background.
 */
#include "dialogs/splashwindow.h"

#include "util/version.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QThread>

using namespace Qt::StringLiterals;

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(u"Vestrola"_s);
    setAccessibleName(u"Vestrola"_s);
    setFixedSize(396, 283);
    // The label is placed from width() and height(), so the fixed size must be set before: its top
    // is 283 - 30 = 253.
    m_status = new QLabel(this);
    m_status->setGeometry(12, height() - 30, width() - 24, 20);
    m_status->setStyleSheet(u"color: white;"_s);
    m_status->hide();
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashWindow::showStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
    m_status->show();
}

void SplashWindow::showNow(int minimumMs)
{
    m_minimumMs = minimumMs;
    show();
    // Paints at once, since the caller may be busy for a while before an event loop runs. The
    // clock starts after this first painting.
    repaint();
    QApplication::processEvents();
    m_shown.start();
}

void SplashWindow::holdForMinimumTime()
{
    // Only the remainder is waited for: with a minimum of 2000 ms and 1500 ms of start-up work,
    // about 500 ms. Hiding the window ends the wait early.
    while (isVisible() && m_shown.isValid() && m_shown.elapsed() < m_minimumMs) {
        repaint();
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void SplashWindow::clearStatus()
{
    m_status->clear();
    m_status->hide();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(28, 76, 140));
    g.setColorAt(1, QColor(10, 32, 72));
    p.fillRect(rect(), g);
    p.setPen(QColor(200, 210, 230));
    // The outline is drawn one pixel beyond the rectangle's width and height, so without the -1
    // its right and bottom edges would fall outside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QPixmap icon = QApplication::windowIcon().pixmap(72, 72);
    p.drawPixmap(32, 60, icon);
    QFont title = font();
    title.setPointSize(26);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(120, 60, width() - 130, 50), Qt::AlignLeft | Qt::AlignVCenter, u"Vestrola"_s);
    QFont small = font();
    small.setPointSize(10);
    p.setFont(small);
    p.drawText(QRect(120, 110, width() - 130, 24), Qt::AlignLeft | Qt::AlignVCenter,
               u"Базы товаров кассовых аппаратов"_s);
    p.drawText(QRect(120, 134, width() - 130, 24), Qt::AlignLeft | Qt::AlignVCenter,
               u"Версия "_s + GetProgramVersion());
}
