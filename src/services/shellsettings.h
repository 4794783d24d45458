#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QSettings;

// The keys of Vestrola.ini that the program's shell reads and writes, with their defaults.
namespace services::shell {

// "Common"/"Database", default dataDir + "Vestrola.fdb".
QString databasePath(const QSettings& ini, const QString& dataDir);
void setDatabasePath(QSettings& ini, const QString& path);

// "Common"/"ReadSalesSupported", default false.
bool readSalesSupported(const QSettings& ini);

// "MainForm" bounds of the normal state: each key falls back to defaultMainWindowBounds() of the screen (the
// position is centred for the size actually read).
QRect mainWindowBounds(const QSettings& ini, const QSize& screen);
void setMainWindowBounds(QSettings& ini, const QRect& bounds);
// "MainForm"/"WindowState": 2 maximised, 0 normal.
bool mainWindowMaximized(const QSettings& ini);
void setMainWindowMaximized(QSettings& ini, bool maximized);

// "Confirm"/"QueryScannerDisable", default true.
bool queryScannerDisable(const QSettings& ini);
void setQueryScannerDisable(QSettings& ini, bool on);

}  // namespace services::shell
