#include "mainwindow/shellsettingsaccess.h"

#include "db/datadir.h"
#include "db/tdbinifile.h"

#include <QSettings>

using namespace Qt::StringLiterals;

ShellSettingsAccess::ShellSettingsAccess(const QString& dataDir)
    : m_ini(std::make_unique<QSettings>(vestrola::db::localSettingsPath(dataDir), QSettings::IniFormat))
{
}

ShellSettingsAccess::~ShellSettingsAccess() = default;

void ShellSettingsAccess::syncIni()
{
    m_ini->sync();
}

bool ShellSettingsAccess::openStore(vestrola::db::FbConnection& connection, QString* error)
{
    m_store = TDBIniFile::create(connection, error);
    return m_store != nullptr;
}

void ShellSettingsAccess::closeStore()
{
    m_store.reset();
}

ShellSettingsAccess::Loaded ShellSettingsAccess::load() const
{
    Loaded l;
    if (!m_store)
        return l;
    l.driverIp = m_store->ReadString(u"DriverKKT"_s, u"IP"_s, l.driverIp);
    l.driverPort = m_store->ReadInteger(u"DriverKKT"_s, u"Port"_s, l.driverPort);
    l.logFileEnabled = m_store->ReadBool(u"DriverKKT"_s, u"LogFileEnabled"_s, l.logFileEnabled);
    l.scannerEnabled = m_store->ReadBool(u"COMScaner"_s, u"Enabled"_s, l.scannerEnabled);
    l.scannerPort = m_store->ReadInteger(u"COMScaner"_s, u"Port"_s, l.scannerPort);
    return l;
}

void ShellSettingsAccess::setScannerEnabled(bool on)
{
    if (m_store)
        m_store->WriteBool(u"COMScaner"_s, u"Enabled"_s, on);
}

bool ShellSettingsAccess::selectedMode() const
{
    return m_store && m_store->ReadBool(u"Common"_s, u"SelectedMode"_s, false);
}

bool ShellSettingsAccess::viewOnlyMarked() const
{
    return m_store && m_store->ReadBool(u"Common"_s, u"ViewOnlyMarked"_s, false);
}

int ShellSettingsAccess::selectedKktID() const
{
    return m_store ? m_store->ReadInteger(u"Common"_s, u"SelectedKktID"_s, -1) : -1;
}

void ShellSettingsAccess::setSelectedKktID(int id)
{
    if (m_store)
        m_store->WriteInteger(u"Common"_s, u"SelectedKktID"_s, id);
}
