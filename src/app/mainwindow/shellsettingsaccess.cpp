/*
 * Holds the settings of the local file and those of the open database. loadDb must come first, as
 * it remembers the connection that storeDb writes to. The setters change the value in memory and
 * then store only the part it belongs to, so after a failed store the new value still applies in
 * memory.
 */
#include "mainwindow/shellsettingsaccess.h"

#include "db/store/tdbhelper.h"

ShellSettingsAccess::ShellSettingsAccess(const QString& dataDir) : m_local(dataDir)
{
    (void)m_local.load();  // an unreadable file reads as an empty one: every key gives its default
}

Result<> ShellSettingsAccess::saveLocal()
{
    if (!m_local.isModified())
        return {};
    return m_local.save();
}

Result<> ShellSettingsAccess::loadDb(TDBHelper& db)
{
    // Not owned, and kept even when loading fails.
    m_db = &db;
    return services::loadDbSettings(db, m_settings);
}

Result<> ShellSettingsAccess::storeDb(services::DbSettingsParts parts)
{
    if (!m_db)
        return Failure(TDBHelper::notConnectedMessage());
    return services::saveDbSettings(*m_db, m_settings, parts);
}

Result<> ShellSettingsAccess::setScannerEnabled(bool on)
{
    m_settings.scanner.enabled = on;
    return storeDb(services::DbSettingsPart::Scanner);
}

Result<> ShellSettingsAccess::setSelectedKktID(int id)
{
    m_settings.common.selectedKktId = id;
    return storeDb(services::DbSettingsPart::Common);
}

Result<> ShellSettingsAccess::setViewState(bool selectedMode, bool viewOnlyMarked)
{
    m_settings.common.selectedMode = selectedMode;
    m_settings.common.viewOnlyMarked = viewOnlyMarked;
    return storeDb(services::DbSettingsPart::Common);
}
