/*
 * A modal progress window that is driven from outside: begin resets it for an operation, setText
 * and setProgress update it, and finish hides it. The user can't close it; the stop button merely
 * sets StopFlag, and nothing here interrupts the work.
 */
#include "dialogs/progresswindow.h"

#include "dialogs/appmessagebox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(u"Vestrola"_s);
    setAccessibleName(u"Ход операции"_s);
    setModal(true);

    m_picture = new QLabel(this);
    m_title = new QLabel(u"Операция"_s, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_bar = new QProgressBar(this);
    m_bar->setAccessibleName(u"Ход выполнения"_s);
    QPalette p = m_bar->palette();
    p.setColor(QPalette::Highlight, QColor(0, 90, 200));
    m_bar->setPalette(p);
    m_stop = new QPushButton(u"Прервать"_s, this);
    m_stop->setAccessibleName(u"Прервать"_s);
    connect(m_stop, &QPushButton::clicked, this, [this] { StopFlag = true; });

    auto* head = new QHBoxLayout;
    head->addWidget(m_picture);
    head->addWidget(m_title, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(m_stop, 0, Qt::AlignHCenter);
    // Comes last because begin writes to the widgets created above.
    begin(u"Операция"_s, Picture::Load);
}

// Clears StopFlag, or a stop from the previous operation would carry over. The stop button stays
// as setStopEnabled last left it.
void ProgressWindow::begin(const QString& title, Picture picture)
{
    StopFlag = false;
    m_title->setText(title);
    m_title->setAccessibleName(title);
    QStyle::StandardPixmap icon = QStyle::SP_BrowserReload;
    QString name = u"Загрузка"_s;
    if (picture == Picture::Write) {
        icon = QStyle::SP_ArrowUp;
        name = u"Запись"_s;
    } else if (picture == Picture::Read) {
        icon = QStyle::SP_ArrowDown;
        name = u"Чтение"_s;
    }
    m_picture->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(24, 24));
    m_picture->setAccessibleName(name);
    m_text->clear();
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void ProgressWindow::setText(const QString& text)
{
    m_text->setText(text);
    m_text->setAccessibleName(text);
}

void ProgressWindow::setProgress(qint64 value, qint64 maximum)
{
    // The bar holds int: large byte counts are scaled to per mille.
    if (maximum > 1000000) {
        // For example 3000000 of 12000000 becomes 250 of 1000. Value must be scaled before maximum
        // is overwritten.
        value = maximum > 0 ? value * 1000 / maximum : 0;
        maximum = 1000;
    }
    // With maximum 0 the range is 0 to 0, which Qt draws as a busy bar. A value beyond the maximum
    // is cut to it: 120 of 100 shows 100.
    m_bar->setRange(0, int(qMax<qint64>(maximum, 0)));
    m_bar->setValue(int(qBound<qint64>(0, value, maximum)));
}

void ProgressWindow::setStopEnabled(bool enabled)
{
    m_stop->setEnabled(enabled);
}

// Uses hide, since reject does nothing here; the object stays usable for another begin.
void ProgressWindow::finish()
{
    hide();
}

void ProgressWindow::reject()
{
    // Esc neither closes the window nor stops the operation.
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing through the window system, such as Alt+F4, arrives here and is refused.
    event->ignore();
}

void ProgressWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QWidget* host = HostForm ? HostForm : mainWindowForMessages();
    if (host && host->isVisible()) {
        const QRect area = host->geometry();
        // Both centres are subtracted to get the top left corner: a 1000x800 host at (100, 100)
        // has its centre at (599, 499), a 400x150 window at (199, 74), so it moves to (400, 425).
        // Without a visible host the position is left alone.
        move(area.center() - rect().center());
    }
}
