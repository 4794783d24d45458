/*
 * Answers modal windows from a test: a timer looks every 30 ms for the active modal window,
 * records its title and label texts and hands it to the next step. The timer also fires inside the
 * nested event loop of a dialog, so it can answer while the code under test is blocked there. Both
 * free functions build the script first and only then start the code that opens windows.
 */
#include "modalscript.h"

#include "mainwindow/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

ModalScript::ModalScript(QList<Step> steps) : m_steps(std::move(steps))
{
    m_timer = new QTimer(this);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, &ModalScript::poll);
    m_timer->start();
}

ModalScript::~ModalScript() = default;

void ModalScript::poll()
{
    QWidget* window = QApplication::activeModalWidget();
    // The property marks a window as answered; without it a window still open at the next poll
    // would use up another step.
    if (!window || !window->isVisible() || m_steps.isEmpty() || window->property("modalScriptSeen").toBool())
        return;
    window->setProperty("modalScriptSeen", true);
    Seen seen;
    seen.title = window->windowTitle();
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    seen.text = texts.join(QLatin1Char('\n'));
    m_seen << seen;
    qInfo("window \"%s\": %s", qPrintable(seen.title), qPrintable(seen.text.left(300)));
    // The step is taken off before it runs, so finished() can be true while the last action is
    // still pending.
    const Step step = m_steps.takeFirst();
    QTimer::singleShot(0, window, [step, window] { step(window); });
}

ModalScript::Step ModalScript::press(const QString& caption)
{
    return [caption](QWidget* window) {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            QString text = b->text();
            // Captions may carry shortcut marks, so "&OK" has to match "OK".
            text.remove(QLatin1Char('&'));
            if (text == caption && b->isVisible()) {
                b->click();
                return;
            }
        }
        qWarning("no button %s", qPrintable(caption));
    };
}

ModalScript::Step ModalScript::chooseFile(const QString& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            qWarning("not a file dialog");
            return;
        }
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(path);
        // The name typed in the dialog's own field, then its default button, as a user does.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        QTest::keyClick(dialog, Qt::Key_Return);
    };
}

QList<ModalScript::Seen> answering(QList<ModalScript::Step> steps, const std::function<void()>& action,
                                   bool* allAnswered)
{
    ModalScript script(std::move(steps));
    action();
    const bool finished = QTest::qWaitFor([&] { return script.finished(); }, 3000);
    if (allAnswered)
        *allAnswered = finished;
    if (!finished)
        qWarning("modal windows were left unanswered");
    return script.seen();
}

Started runFirstIdle(MainWindow& window, QList<ModalScript::Step> steps, int waitMs)
{
    ModalScript script(std::move(steps));
    // The spy is set before firstIdle(), since the signal may arrive before that call returns; a
    // timeout counts as not opened.
    QSignalSpy finished(&window, &MainWindow::startupFinished);
    window.firstIdle();
    if (finished.isEmpty())
        finished.wait(waitMs);
    return {!finished.isEmpty() && finished.first().first().toBool(), script.seen(), script.finished()};
}
