/*
 * Starts the program and takes it down again in a fixed order. The version and help options are
 * answered first, then come the application object, the single instance check and the database
 * engine check, each able to end the run early. Only then are the splash picture and the main
 * window created, and the event loop runs until the window is done. A restart asked for by the
 * window is carried out after the window is gone.
 */
#include "db/files/datadir.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/splashwindow.h"
#include "mainwindow/mainwindow.h"
#include "services/mainwindow/childprocess.h"
#include "services/mainwindow/instanceguard.h"
#include "services/mainwindow/shellrules.h"
#include "startup/appenvironment.h"
#include "startup/startupprobe.h"
#include "util/version.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Writes the UTF-8 bytes unchanged, so the Russian help text does not depend on the locale's
// encoding.
void printUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// How long the start-up picture stays up at least: about 0.6 s (scaled down for tests by VESTROLA_PAUSE_SCALE).
int splashTime()
{
    const double scale = qEnvironmentVariableIsSet("VESTROLA_PAUSE_SCALE")
                             ? qEnvironmentVariable("VESTROLA_PAUSE_SCALE").toDouble()
                             : 1.0;
    return scale > 0 ? int(600 * scale) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Handled before QApplication exists, so both options also work where there is no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            printUtf8(u"vestrola "_s + GetProgramVersion() + u'\n');
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUtf8(
                u"Использование: vestrola [--help] [--version]\n\n"
                u"Vestrola: базы товаров кассовых аппаратов в файле базы данных Firebird.\n"
                u"Программа открывает базу данных, указанную в настройках (по умолчанию\n"
                u"~/.local/share/Orbelix/Vestrola/Vestrola.fdb), и работает с ККТ через драйвер KORVANEX.\n\n"
                u"  -h, --help     показать эту справку\n"
                u"  -v, --version  показать версию программы\n"_s);
            return 0;
        }
    }

    QApplication app(argc, argv);
    prepareApplication(app);

    services::InstanceGuard guard;
    if (guard.start() == services::InstanceGuard::Start::AlreadyRunning) {
        QMessageBox box(QMessageBox::Information, services::startupCaption(), services::alreadyRunningText(),
                        QMessageBox::Ok);
        box.setAccessibleName(services::startupCaption());
        box.exec();
        return 0;
    }

    const services::EngineCheck engine = services::checkDatabaseEngine();
    if (!engine.ok) {
        showErrorBox(nullptr, services::engineMissingText(engine.lookedFor), services::startupCaption());
        return 1;
    }

    auto* splash = new SplashWindow;
    splash->showNow(splashTime());

    int result = 0;
    bool restart = false;
    {
        // The inner block sets the window's lifetime: it is destroyed before the restart below,
        // while the application object and the guard still exist.
        MainWindow window(vestrola::db::dataDir(), splash);
        QObject::connect(&guard, &services::InstanceGuard::raiseRequested, &window, &MainWindow::bringToFront);
        // The session ends: refused while a register operation still works on the database.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
            if (window.operationRunning() && manager.allowsInteraction())
                manager.cancel();
        });
        installStartupProbe(window);
        // A zero timer fires only once the event loop runs, so firstIdle() is called from inside
        // exec() and not before it.
        QTimer::singleShot(0, &window, &MainWindow::firstIdle);
        result = app.exec();
        // Read here because the window no longer exists after the block.
        restart = window.restartRequested();
    }  // the window releases the database here

    if (restart) {
        if (const Result<qint64> started = services::startDetachedClean(QCoreApplication::applicationFilePath(), {});
            !started)
            std::fprintf(stderr, "vestrola: %s\n", started.error().toLocal8Bit().constData());
    }
    return result;
}
