#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_status = nullptr;
};
