/*
 * Offers two kinds of message box: AppMessageBox, whose picture, buttons, check box text and sound
 * come from integer flags, and thin wrappers around QMessageBox. Both normalize line breaks
 * through shownText() and, when given no parent, use the window registered with
 * setMainWindowForMessages(). That window should be registered first, or such boxes have no
 * parent. The calls wait for an answer, except showNoticeBox(), which returns at once.
 */
#include "dialogs/appmessagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using services::AppMessageIcon;

namespace {

// A QPointer turns null when the window is destroyed, so a later box gets no parent instead of a
// dangling one.
QPointer<QWidget> g_mainWindow;

// "a\r\nb" becomes "a\nb"; a lone "\r" is left as it is.
QString shownText(const QString& text)
{
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    return t;
}

// None would also end in the default branch, but the constructor adds no picture for it and does
// not call this.
QStyle::StandardPixmap pixmapOf(AppMessageIcon icon)
{
    switch (icon) {
        case AppMessageIcon::Error:
            return QStyle::SP_MessageBoxCritical;
        case AppMessageIcon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case AppMessageIcon::Warning:
            return QStyle::SP_MessageBoxWarning;
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

// Spoken name of the picture; its cases must stay in step with pixmapOf().
QString iconName(AppMessageIcon icon)
{
    switch (icon) {
        case AppMessageIcon::Error:
            return u"Ошибка"_s;
        case AppMessageIcon::Question:
            return u"Вопрос"_s;
        case AppMessageIcon::Warning:
            return u"Предупреждение"_s;
        default:
            return u"Информация"_s;
    }
}

}  // namespace

void setMainWindowForMessages(QWidget* window)
{
    g_mainWindow = window;
}

QWidget* mainWindowForMessages()
{
    return g_mainWindow.data();
}

AppMessageBox::AppMessageBox(QWidget* host, const QString& text, const QString& caption, int flags,
                             bool showDontAskAgain)
    : QDialog(host ? host : mainWindowForMessages())
{
    const services::AppMessageStyle look = services::appMessageStyle(flags);
    setWindowTitle(caption);
    setAccessibleName(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* top = new QHBoxLayout;
    if (look.icon != AppMessageIcon::None) {
        auto* picture = new QLabel(this);
        const int size = QWidget::style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(QWidget::style()->standardIcon(pixmapOf(look.icon), nullptr, this).pixmap(size, size));
        picture->setAccessibleName(iconName(look.icon));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    // A blank line pair before and after the message, as the box has always shown it.
    m_text = new QLabel(u"\n"_s + shownText(text) + u"\n"_s, this);
    // Characters such as "<" in a message appear literally instead of being taken for rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The accessible name leaves out the padding line breaks.
    m_text->setAccessibleName(shownText(text));
    top->addWidget(m_text, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);

    m_dontAsk = new QCheckBox(look.dontAskAgainText, this);
    m_dontAsk->setChecked(false);
    // The check box exists even when not asked for, so dontAskAgain() can read it without a null
    // test.
    m_dontAsk->setVisible(showDontAskAgain);
    layout->addWidget(m_dontAsk, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The first button in the style's list becomes the default, so the order of look.buttons
    // decides what Enter does.
    bool first = true;
    for (const services::AppMessageResult r : look.buttons) {
        auto* button = new QPushButton(services::appMessageButtonText(r), this);
        button->setAccessibleName(services::appMessageButtonText(r));
        // The result is captured by value and becomes the return value of exec().
        connect(button, &QPushButton::clicked, this, [this, r] { done(r); });
        if (first)
            button->setDefault(true);
        first = false;
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The beep waits for the event loop, so it sounds after construction, and it is dropped if the
    // box is destroyed before that. The event name is tested for being empty but does not select
    // the sound.
    if (!look.soundEvent.isEmpty())
        QTimer::singleShot(0, this, [] { QApplication::beep(); });
}

// Changes the message label alone; the buttons and the check box keep the dialog's font. The size
// is in points.
void AppMessageBox::setMessageFont(const QColor& color, bool bold, int size, const QString& name)
{
    QFont f(name, size);
    f.setBold(bold);
    m_text->setFont(f);
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, color);
    m_text->setPalette(p);
}

// isHidden() reports an explicit hide. isVisible() would not do here, because after exec() the
// closed dialog makes its children invisible too.
bool AppMessageBox::dontAskAgain() const
{
    return !m_dontAsk->isHidden() && m_dontAsk->isChecked();
}

// QDialog::reject() would return 0; this gives MrCancel, even when the row has no Cancel button.
void AppMessageBox::reject()
{
    done(services::MrCancel);
}

// The check box is read after exec() and before the box goes out of scope. dontAskAgain may be
// null.
int ShowAppMessage(QWidget* host, const QString& text, const QString& caption, const QColor& fontColor, bool bold,
                   int fontSize, const QString& fontName, int flags, bool* dontAskAgain, bool showDontAskAgain)
{
    AppMessageBox box(host, text, caption, flags, showDontAskAgain);
    box.setMessageFont(fontColor, bold, fontSize, fontName);
    const int result = box.exec();
    if (dontAskAgain)
        *dontAskAgain = box.dontAskAgain();
    return result;
}

int ShowAppMessage(QWidget* host, const QString& text, const QString& caption, int flags, bool* dontAskAgain,
                   bool showDontAskAgain)
{
    return ShowAppMessage(host, text, caption, Qt::black, false, 9, u"Tahoma"_s, flags, dontAskAgain, showDontAskAgain);
}

namespace {
// Returns the pressed standard button as an int, which the askXxx functions compare. With NoButton
// as preselected, QMessageBox picks the default button itself.
int plainBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& caption,
             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preselected = QMessageBox::NoButton)
{
    QMessageBox box(icon, caption, shownText(text), buttons, parent ? parent : mainWindowForMessages());
    box.setAccessibleName(caption);
    if (preselected != QMessageBox::NoButton)
        box.setDefaultButton(preselected);
    return box.exec();
}
}  // namespace

// The default caption is the same as in showInfoBox(); the icon tells the two apart.
void showErrorBox(QWidget* parent, const QString& text, const QString& caption)
{
    plainBox(parent, QMessageBox::Critical, text, caption.isEmpty() ? u"Информация"_s : caption, QMessageBox::Ok);
}

void showInfoBox(QWidget* parent, const QString& text, const QString& caption)
{
    plainBox(parent, QMessageBox::Information, text, caption.isEmpty() ? u"Информация"_s : caption, QMessageBox::Ok);
}

QMessageBox* showNoticeBox(QWidget* parent, const QString& text, const QString& caption)
{
    const QString title = caption.isEmpty() ? u"Информация"_s : caption;
    auto* box = new QMessageBox(QMessageBox::Information, title, shownText(text), QMessageBox::Ok,
                                parent ? parent : mainWindowForMessages());
    box->setAccessibleName(title);
    // The box deletes itself when closed, so a caller that keeps the returned pointer must guard
    // it, for example with a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);  // the window under it stays usable
    box->show();
    return box;
}

// Closing the box or pressing Esc counts as No, so the result is then false.
bool askYesNo(QWidget* parent, const QString& text, const QString& caption)
{
    return plainBox(parent, QMessageBox::Question, text, caption.isEmpty() ? u"Подтверждение"_s : caption,
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// With No as the default button, a hasty Enter does not confirm.
bool askYesNoNoPreselected(QWidget* parent, const QString& text, const QString& caption, bool warning)
{
    return plainBox(parent, warning ? QMessageBox::Warning : QMessageBox::Question, text, caption,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The caption is used as given; unlike askYesNo() there is no default for an empty one.
bool askOkCancel(QWidget* parent, const QString& text, const QString& caption)
{
    return plainBox(parent, QMessageBox::Question, text, caption, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}
