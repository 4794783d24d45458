#pragma once

// services/mainwindow: the program's shell: start-up, single instance, the main window's frame and menus.

#include "util/result.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class TDBHelper;

namespace services {
class LocalSettings;
struct WindowBounds;
}  // namespace services

// Rules of the program's shell: start-up, the main window's frame, the database menu and the help menu.
namespace services {

// "Vestrola v" + the version text: the main window's caption.
QString appTitle();

// Caption of the boxes shown before any window exists (second start, missing database engine).
QString startupCaption();

QString alreadyRunningText();       // "Одна копия программы уже запущена"
QString anotherDatabaseQuestion();  // "Открыть другой файл базы данных?"
QString registerSetupQuestion();    // the offer to set up a register when the register directory is empty
QString baseVersionMissingText();   // a selected register without a base version
QString restartNoticeText();        // the database file changed in the settings
QString databaseFileFilter();       // filter of the database file dialogs
QString databaseOpenFileFilter();   // the open dialogs: database files and their backups (*.fbk)

// The main window's bounds from Vestrola.ini: each missing key falls back to three fifths of the screen wide, four
// fifths high, and a position that centres the size actually read.
WindowBounds mainWindowBounds(const LocalSettings& ini, const QSize& screen);

// Status panel 0: the scanner's port state. `rgb` is 0xRRGGBB, or nullopt for the button-face colour.
struct ScannerPanelState {
    QString text;
    std::optional<unsigned> rgb;
};
ScannerPanelState scannerPanelState(bool enabled, int port, bool opened);

// Offer to switch the scanner off after its port failed to open.
QString scannerDisableQuestion(int port);

// The database engine of this program: the client library and the engine plugin it loads. `lookedFor` is the file
// that is missing when !ok.
struct EngineCheck {
    bool ok = false;
    QString lookedFor;
};
EngineCheck checkDatabaseEngine();
QString engineMissingText(const QString& lookedFor);

// Database menu checks: nullopt when the chosen file may be used, else the message for the error box. A server's
// database passes: it is not looked at as a file (opening it tells whether it exists).
std::optional<QString> checkNewDatabaseTarget(const QString& path);
std::optional<QString> checkOpenDatabaseTarget(const QString& path);

// "Save as": vestrola::db::SaveDatabaseAs replacing an older `target`: disconnects, copies the open file beside the
// target and renames it into place, reconnects to the open file. A failure carries the message for the error
// box; the open file stays connected in every case it can be.
Result<> copyOpenDatabase(TDBHelper& db, const QString& target);

// True when the database file named in Vestrola.ini is not the open one (compared in upper case): the program
// restarts to open it.
bool databaseSwitchedInSettings(const QString& iniDatabase, const QString& openDatabase);

// Help menu.
enum class HelpFile { UserGuide, History };
QString helpFileName(HelpFile file);
// Where a help file is: the program's folder, else ../share/vestrola/ beside it (an installed program). The
// program-folder path when neither holds it.
QString helpFilePath(const QString& programDir, HelpFile file, bool* found = nullptr);
QString helpFileMissingText(const QString& path);

}  // namespace services
