#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

// The start-up picture: a borderless framed window of 396 by 283 pixels, centred, with a status line at its lower
// left that is shown only while the database is converted.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    SplashWindow();

    void showStatus(const QString& text);
    void clearStatus();

    // Shows the picture and starts counting how long it has been up; it stays at least `minimumMs` in all.
    void showNow(int minimumMs);
    // Before it closes: keeps the picture up (window messages processed) until its minimum time has passed. The
    // start-up works while it is shown instead of waiting in front of it.
    void holdForMinimumTime();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_status = nullptr;
    QElapsedTimer m_shown;
    int m_minimumMs = 0;
};
