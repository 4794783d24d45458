/*
 * Collects the path, user and password of a database on a server and closes as accepted only once
 * the entry passes the check. The fields start from the given path and the user in the local
 * settings, and the focus goes to the path when it is empty, otherwise to the password. The
 * settings are held by reference and read again on OK, so they must outlive the window.
 */
#include "dialogs/serverdatabasewindow.h"

#include "dialogs/appmessagebox.h"
#include "dialogs/dialogbuttons.h"
#include "services/settings/localsettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The "&" in the label marks the Alt shortcut, which moves to the field through the buddy link. It
// is removed from the accessible name: "Па&роль" is announced as "Пароль".
QLineEdit* newField(const QString& label, QFormLayout* form, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(field);
    field->setAccessibleName(QString(label).remove(u'&'));
    form->addRow(caption, field);
    return field;
}

}  // namespace

ServerDatabaseWindow::ServerDatabaseWindow(const services::LocalSettings& settings, const QString& path,
                                           QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(u"База данных на сервере"_s);
    setAccessibleName(windowTitle());

    auto* form = new QFormLayout;
    m_path = newField(u"&База данных"_s, form, this);
    m_path->setMinimumWidth(420);
    m_path->setPlaceholderText(u"сервер[/порт]:путь к файлу"_s);
    m_path->setText(path);
    auto* hint = new QLabel(services::serverDatabaseHint(), this);
    hint->setEnabled(false);
    form->addRow(QString(), hint);
    m_user = newField(u"&Пользователь"_s, form, this);
    m_user->setText(settings.databaseUser());
    m_password = newField(u"Па&роль"_s, form, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"сохраненный пароль"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(newOkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    (m_path->text().isEmpty() ? m_path : m_password)->setFocus();
}

void ServerDatabaseWindow::accept()
{
    // The settings go along with the typed values because an empty password stands for the kept
    // one.
    const Result<services::ServerDatabaseEntry> entry =
        services::checkServerDatabaseEntry({m_path->text(), {m_user->text(), m_password->text()}}, m_settings);
    // A refused entry leaves m_entry as it was and the typed text in place for correction.
    if (!entry) {
        showErrorBox(this, entry.error(), windowTitle());
        m_path->setFocus();
        return;
    }
    m_entry = *entry;
    QDialog::accept();
}
