#include "mainwindow/shellsettingsaccess.h"

ShellSettingsAccess::ShellSettingsAccess(const QString& dataDir) : m_local(dataDir)
{
    m_local.load();  // an unreadable file reads as an empty one: every key gives its default
}

bool ShellSettingsAccess::saveLocal(QString* error)
{
    return !m_local.isModified() || m_local.save(error);
}

bool ShellSettingsAccess::loadDb(TDBHelper& db, QString* error)
{
    m_db = &db;
    return services::loadDbSettings(db, m_settings, error);
}

bool ShellSettingsAccess::setScannerEnabled(bool on, QString* error)
{
    m_settings.scanner.enabled = on;
    return m_db && services::saveDbSettings(*m_db, m_settings, services::DbSettingsPart::Scanner, error);
}

bool ShellSettingsAccess::setSelectedKktID(int id, QString* error)
{
    m_settings.common.selectedKktId = id;
    return m_db && services::saveDbSettings(*m_db, m_settings, services::DbSettingsPart::Common, error);
}

bool ShellSettingsAccess::setViewState(bool selectedMode, bool viewOnlyMarked, QString* error)
{
    m_settings.common.selectedMode = selectedMode;
    m_settings.common.viewOnlyMarked = viewOnlyMarked;
    return m_db && services::saveDbSettings(*m_db, m_settings, services::DbSettingsPart::Common, error);
}
