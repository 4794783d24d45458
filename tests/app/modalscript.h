#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class MainWindow;
class QWidget;
class QTimer;

// Answers the modal windows a piece of code opens, one step per window, in order: each step sees the window (its
// title and all its label texts) and acts on it. What each window showed is kept for the test to check.
class ModalScript : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString text;  // the texts of its labels, joined by "\n"
    };
    using Step = std::function<void(QWidget* window)>;

    explicit ModalScript(QList<Step> steps);
    ~ModalScript() override;

    const QList<Seen>& seen() const { return m_seen; }
    bool finished() const { return m_steps.isEmpty(); }

    // Step helpers: press the button with this caption; pick a file in Qt's own file dialog.
    static Step press(const QString& caption);
    static Step chooseFile(const QString& path);

private:
    void poll();

    QList<Step> m_steps;
    QList<Seen> m_seen;
    QTimer* m_timer = nullptr;
};

// Runs `action` (which opens modal windows) while `steps` answer them, waiting up to 3 s for windows that open
// after it returned; what the windows showed comes back. Steps left unused are reported as a warning and, with
// `allAnswered`, as false there.
QList<ModalScript::Seen> answering(QList<ModalScript::Step> steps, const std::function<void()>& action,
                                   bool* allAnswered = nullptr);

// The first idle of a new main window with its modal windows answered by `steps`: whether the window opened, what
// the windows showed and whether every step was used.
struct Started {
    bool opened = false;
    QList<ModalScript::Seen> seen;
    bool scriptDone = false;
};
Started runFirstIdle(MainWindow& window, QList<ModalScript::Step> steps, int waitMs = 20000);
