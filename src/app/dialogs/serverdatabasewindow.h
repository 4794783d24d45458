#pragma once

#include "services/settings/databaselogin.h"

#include <QDialog>

class QLineEdit;

namespace services {
class LocalSettings;
}

// Opening a database that a Firebird server holds: its path "server[/port]:file" and the login. The password
// field starts empty (a kept password is never shown); left empty, the kept one is used.
class ServerDatabaseWindow : public QDialog {
    Q_OBJECT
public:
    ServerDatabaseWindow(const services::LocalSettings& settings, const QString& path, QWidget* parent = nullptr);

    // The checked entry; valid once the window was accepted.
    const services::ServerDatabaseEntry& entry() const { return m_entry; }

    void accept() override;

private:
    const services::LocalSettings& m_settings;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    services::ServerDatabaseEntry m_entry;
};
