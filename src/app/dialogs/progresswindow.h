#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of register operations: a title line with a picture, a text line, a bar and "Прервать".
// It stays on top, has no system buttons and ignores attempts to close it: only the operation that opened it
// closes it (finish()), and stopping is the user's request through "Прервать" alone.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    enum class Picture { Write, Read, Load };

    explicit ProgressWindow(QWidget* parent = nullptr);

    QWidget* HostForm = nullptr;  // window to centre on; none: the main window
    bool StopFlag = false;

    void begin(const QString& title, Picture picture);
    void setText(const QString& text);
    void setProgress(qint64 value, qint64 maximum);
    void setStopEnabled(bool enabled);
    // Hides the window at the end of the operation (whatever its result); StopFlag keeps its value.
    void finish();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
};
