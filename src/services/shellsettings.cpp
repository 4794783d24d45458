/*
 * Maps the shell's settings to keys of a QSettings object that the caller owns, caching nothing. A
 * setter and its reader name the same key, so the two strings must change together.
 */
#include "services/shellsettings.h"

#include "services/shellrules.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace services::shell {

QString databasePath(const QSettings& ini, const QString& dataDir)
{
    const QString path = ini.value(u"Common/Database"_s).toString();
    // `dataDir` is joined without a separator, so it must already end with one. An empty stored
    // path counts as absent.
    return path.isEmpty() ? dataDir + u"Vestrola.fdb"_s : path;
}

void setDatabasePath(QSettings& ini, const QString& path)
{
    ini.setValue(u"Common/Database"_s, path);
}

bool readSalesSupported(const QSettings& ini)
{
    return ini.value(u"Common/ReadSalesSupported"_s, false).toBool();
}

namespace {
int intValue(const QSettings& ini, const QString& key, int fallback)
{
    // toInt() fails for a missing key and for text that is no number, so both give the fallback.
    bool ok = false;
    const int v = ini.value(key).toInt(&ok);
    return ok ? v : fallback;
}
}  // namespace

QRect mainWindowBounds(const QSettings& ini, const QSize& screen)
{
    const QRect d = defaultMainWindowBounds(screen);
    const int width = intValue(ini, u"MainForm/Width"_s, d.width());
    const int height = intValue(ini, u"MainForm/Height"_s, d.height());
    // Centring uses the height just read, not the default: a screen 1000 high and a height of 600
    // give a top of 200.
    const int top = intValue(ini, u"MainForm/Top"_s, screen.height() / 2 - height / 2);
    const int left = intValue(ini, u"MainForm/Left"_s, screen.width() / 2 - width / 2);
    return {left, top, width, height};
}

void setMainWindowBounds(QSettings& ini, const QRect& bounds)
{
    ini.setValue(u"MainForm/Width"_s, bounds.width());
    ini.setValue(u"MainForm/Height"_s, bounds.height());
    ini.setValue(u"MainForm/Top"_s, bounds.top());
    ini.setValue(u"MainForm/Left"_s, bounds.left());
}

bool mainWindowMaximized(const QSettings& ini)
{
    // Any stored value other than 2 counts as not maximised.
    return intValue(ini, u"MainForm/WindowState"_s, 0) == 2;
}

void setMainWindowMaximized(QSettings& ini, bool maximized)
{
    ini.setValue(u"MainForm/WindowState"_s, maximized ? 2 : 0);
}

bool queryScannerDisable(const QSettings& ini)
{
    return ini.value(u"Confirm/QueryScannerDisable"_s, true).toBool();
}

void setQueryScannerDisable(QSettings& ini, bool on)
{
    ini.setValue(u"Confirm/QueryScannerDisable"_s, on);
}

}  // namespace services::shell
