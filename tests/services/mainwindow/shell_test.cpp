/*
 * Covers the rules around the main window: message box flags, window placement, the scanner panel,
 * database file checks, help files and the restart flag. These are mostly plain calls on values or
 * on files in a temporary folder. The single-instance tests start a separate probe program several
 * times in one folder and follow the words it prints, since the lock has to be contested by real
 * processes. The last test starts a detached shell that lists its own open descriptors.
 */
#include "services/mainwindow/childprocess.h"
#include "services/mainwindow/instanceguard.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/appmessagestyle.h"
#include "services/settings/localsettings.h"

#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

TEST(AppMessageStyle, FlagsChooseButtonsIconSoundAndBoxText)
{
    struct Row {
        int flags;
        QList<AppMessageResult> buttons;
        AppMessageIcon icon;
        QString sound;
        QString box;
    };
    const QString warn = u"Больше не предупреждать"_s;
    // The flags combine a button value with an icon value, as in the Windows message box: 35 is 3
    // (yes, no, cancel) plus 32 (question). The icon part is compared as a whole, so 80 is an
    // unknown icon and not 64 together with 16. The "don't ask again" wording follows the icon.
    const Row rows[] = {
        {0, {MrOk}, AppMessageIcon::None, {}, warn},
        {16, {MrOk}, AppMessageIcon::Error, u"SystemHand"_s, warn},
        {1 | 32, {MrOk, MrCancel}, AppMessageIcon::Question, u"SystemExclamation"_s, u"Больше не спрашивать"_s},
        {35, {MrYes, MrNo, MrCancel}, AppMessageIcon::Question, u"SystemExclamation"_s, u"Больше не спрашивать"_s},
        {4 | 48, {MrYes, MrNo}, AppMessageIcon::Warning, u"SystemExclamation"_s, warn},
        {64, {MrOk}, AppMessageIcon::Information, u"SystemExclamation"_s, u"Больше не сообщать"_s},
        {4 | 80, {MrYes, MrNo}, AppMessageIcon::None, {}, warn},  // an unknown icon value: no picture, no sound
        {2, {MrOk}, AppMessageIcon::None, {}, warn},              // an unknown button value: OK
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const AppMessageStyle s = appMessageStyle(row.flags);
        EXPECT_EQ(s.buttons, row.buttons);
        EXPECT_EQ(s.icon, row.icon);
        EXPECT_EQ(s.soundEvent, row.sound);
        EXPECT_EQ(s.dontAskAgainText, row.box);
    }
    // The numbers equal the Windows dialog results IDOK, IDCANCEL, IDYES and IDNO.
    EXPECT_EQ(int(MrOk), 1);
    EXPECT_EQ(int(MrCancel), 2);
    EXPECT_EQ(int(MrYes), 6);
    EXPECT_EQ(int(MrNo), 7);
}

TEST(ShellRules, MainWindowBoundsCentreTheSizeRead)
{
    QTemporaryDir dir;
    LocalSettings ini(dir.path() + u'/');
    const WindowBounds d = mainWindowBounds(ini, {1366, 768});
    // The size is three fifths by four fifths of the screen, divided before multiplying: 1366 / 5
    // = 273, times 3 is 819, and 768 / 5 = 153, times 4 is 612. Centring halves the screen and the
    // window separately, so the left edge is 683 - 409 = 274, while halving the difference would
    // give 273.
    EXPECT_EQ(d, (WindowBounds{683 - 409, 384 - 306, 819, 612, 0}));
    ini.writeInteger(LocalSettings::MainForm, u"Width"_s, 1000);  // only the width stored: centred for that width
    // Left is 960 - 500 = 460. The height is still the default 864, so top is 540 - 432 = 108.
    EXPECT_EQ(mainWindowBounds(ini, {1920, 1080}), (WindowBounds{460, 108, 1000, 864, 0}));
    ini.setWindowBounds(LocalSettings::MainForm, WindowBounds{10, 20, 800, 600, 2});
    // A fully stored position is returned as it is, without centring.
    EXPECT_EQ(mainWindowBounds(ini, {1920, 1080}), (WindowBounds{10, 20, 800, 600, 2}));
}

TEST(ShellRules, ScannerPanel)
{
    struct Row {
        bool enabled;
        int port;
        bool opened;
        QString text;
        std::optional<unsigned> rgb;
    };
    // A disabled scanner shows neither port nor colour, even with a port number set. An enabled
    // one has one background for an open port and another for a port that failed to open.
    const Row rows[] = {
        {false, 3, false, u"Сканер ШК: отключен"_s, std::nullopt},
        {true, 3, true, u"Сканер ШК: COM3"_s, 0xC4FFC4u},
        {true, 12, false, u"Сканер ШК: COM12"_s, 0xFFA6A6u},
    };
    for (const Row& row : rows) {
        const ScannerPanelState s = scannerPanelState(row.enabled, row.port, row.opened);
        EXPECT_EQ(s.text, row.text);
        EXPECT_EQ(s.rgb, row.rgb);
    }
    EXPECT_EQ(scannerDisableQuestion(2),
              u"Порт COM2 сканера ШК недоступен               \r\n\r\nОтключить использование сканера?"_s);
}

TEST(ShellRules, DatabaseMenuChecksAndHelpFiles)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"a.fdb"_s);
    // An empty file is enough, as these checks ask whether the path exists and not what it holds.
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(checkNewDatabaseTarget(existing), u"Файл уже существует. Укажите другое имя файла."_s);
    // No value means there is no objection to the path.
    EXPECT_EQ(checkNewDatabaseTarget(dir.filePath(u"b.fdb"_s)), std::nullopt);
    EXPECT_EQ(checkOpenDatabaseTarget(dir.filePath(u"b.fdb"_s)),
              u"Указанного файла не существует. Укажите другой файл."_s);
    EXPECT_EQ(checkOpenDatabaseTarget(existing), std::nullopt);
    EXPECT_TRUE(databaseSwitchedInSettings(u"/x/a.fdb"_s, u"/x/b.fdb"_s));
    // Paths that differ in letter case alone count as the same database, so this is not a switch.
    EXPECT_FALSE(databaseSwitchedInSettings(u"/x/A.FDB"_s, u"/x/a.fdb"_s));

    // Starts as true so that the call has to write false itself. The later lookup starts from that
    // false and has to write true.
    bool found = true;
    const QString missing = helpFilePath(dir.path(), HelpFile::UserGuide, &found);
    EXPECT_FALSE(found);
    // A path is returned even when nothing is found, so that the message can name the file that
    // was expected.
    EXPECT_EQ(missing, dir.filePath(u"Vestrola.pdf"_s));
    EXPECT_EQ(helpFileMissingText(missing), u"Не найден файл \r\n\r\n"_s + missing);
    QDir(dir.path()).mkpath(u"share/vestrola"_s);
    QDir(dir.path()).mkpath(u"bin"_s);
    QFile h(dir.filePath(u"share/vestrola/vestrola_history.pdf"_s));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.close();
    // Given the bin folder, the lookup also reaches the share/vestrola folder beside it, and the
    // result has no ".." left in it.
    EXPECT_EQ(helpFilePath(dir.filePath(u"bin"_s), HelpFile::History, &found),
              dir.filePath(u"share/vestrola/vestrola_history.pdf"_s));
    EXPECT_TRUE(found);
}

TEST(ShellRules, DatabaseEngineIsPresent)
{
    // Depends on the machine: the database engine must be installed where the program looks for
    // it. On failure the output names the path that was tried.
    const EngineCheck check = checkDatabaseEngine();
    EXPECT_TRUE(check.ok) << check.lookedFor.toStdString();
    EXPECT_EQ(engineMissingText(u"/p/libEngine12.so"_s),
              u"Не удается запустить программу\r\n\r\nНе найден файл\r\n\r\n/p/libEngine12.so"_s);
}

TEST(RestartFlag, CreatedExclusivelyAndTakenOnce)
{
    QTemporaryDir dir;
    const QString flag = restartFlagPath(dir.path() + u'/');
    EXPECT_FALSE(takeRestartFlag(flag));
    ASSERT_TRUE(writeRestartFlag(flag));
    // Masks out the bits for other users, which must both be clear.
    EXPECT_EQ(QFileInfo(flag).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    EXPECT_FALSE(writeRestartFlag(flag));  // exclusive: a second writer fails
    EXPECT_TRUE(takeRestartFlag(flag));
    EXPECT_FALSE(QFileInfo::exists(flag));
    EXPECT_FALSE(takeRestartFlag(flag));  // one start only

    // A link planted at the name is neither followed when writing nor taken as a flag.
    const QString target = dir.filePath(u"victim"_s);
    // The link dangles, because its target was never created. Following it on writing would create
    // the target, which the exists check below would reveal.
    ASSERT_TRUE(QFile::link(target, flag));
    QString error;
    EXPECT_FALSE(keepMessage(writeRestartFlag(flag), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(takeRestartFlag(flag));
    // Asks about the link itself, since exists() follows links and reports false for a dangling
    // one.
    EXPECT_TRUE(QFileInfo(flag).isSymLink());
}

namespace {

QString probePath()
{
    // The probe is a program of its own and must be built before these tests run.
    return vestrola::test::binaryDir() + u"/tests/services/instance_probe"_s;
}

// Reads lines of the probe's output until `word` or the time-out.
bool waitForLine(QProcess& p, const QByteArray& word, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    while (t.elapsed() < ms) {
        // Waits in short slices so that the overall time-out is checked between them.
        if (p.bytesAvailable() == 0)
            p.waitForReadyRead(100);
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line == word)
                return true;
            // Lines passed over are consumed and a later call cannot find them, so callers must
            // wait for words in the order they are printed. They are kept here for the failure
            // message.
            seen += line + ' ';
        }
        // Gives up early once the probe has ended and its output is used up.
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            break;
    }
    ADD_FAILURE() << "expected " << word.constData() << ", saw: " << seen.constData();
    return false;
}

// Suits a probe that ends by itself, as one does after "running". One that became the first
// instance would stay alive, fail the wait after 10 seconds and be killed when p is destroyed.
QByteArray runOnce(const QString& dir)
{
    QProcess p;
    p.start(probePath(), {dir});
    EXPECT_TRUE(p.waitForFinished(10000));
    return p.readAllStandardOutput().trimmed();
}

}  // namespace

TEST(InstanceGuard, SecondStartRaisesTheFirstAndTheFlagLetsOneThrough)
{
    QTemporaryDir dir;
    QProcess first;
    first.start(probePath(), {dir.path()});
    // The first probe must hold the lock before another starts, or the two would race for it.
    ASSERT_TRUE(waitForLine(first, "first"));

    EXPECT_EQ(runOnce(dir.path()), "running");
    EXPECT_TRUE(waitForLine(first, "raised"));

    ASSERT_TRUE(writeRestartFlag(restartFlagPath(dir.path() + u'/')));
    QProcess beside;
    beside.start(probePath(), {dir.path()});
    ASSERT_TRUE(waitForLine(beside, "beside"));
    // The start that used the flag has removed it, so the next start is treated as an ordinary
    // second one.
    EXPECT_FALSE(QFileInfo::exists(restartFlagPath(dir.path() + u'/')));
    EXPECT_EQ(runOnce(dir.path()), "running");  // the flag let exactly one start through

    // When the old instance ends, the restarted one takes the lock and answers later starts itself.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(5000));
    // This wait has to come before the next start: until the restarted instance owns the lock, a
    // new start could take it instead.
    EXPECT_TRUE(waitForLine(beside, "owner"));
    EXPECT_EQ(runOnce(dir.path()), "running");
    EXPECT_TRUE(waitForLine(beside, "raised"));
    beside.terminate();
    beside.waitForFinished(5000);
}

TEST(ChildProcess, ChildKeepsNoDescriptorAboveStderr)
{
    QTemporaryDir dir;
    // A descriptor without close-on-exec, as the database engine opens its files.
    const int leaked = ::open(QFile::encodeName(dir.filePath(u"engine.db"_s)).constData(), O_RDWR | O_CREAT, 0600);
    // Descriptors 0 to 2 are the standard streams, which a child may keep.
    ASSERT_GE(leaked, 3);
    const QString out = dir.filePath(u"fds.txt"_s);
    // The shell expands $$ to its own process id. The listing is written under a temporary name
    // and then renamed, so fds.txt appears complete, and the relative names resolve in the folder
    // passed last.
    const Result<qint64> pid = startDetachedClean(
        u"/bin/sh"_s, {u"-c"_s, u"ls -l /proc/$$/fd/ > fds.tmp && mv fds.tmp fds.txt"_s}, dir.path());
    ASSERT_TRUE(succeeded(pid));
    EXPECT_GT(*pid, 0);
    QElapsedTimer t;
    t.start();
    // A detached process cannot be waited for, so its result file is polled.
    while (!QFileInfo::exists(out) && t.elapsed() < 10000)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray listing = f.readAll();
    ::close(leaked);
    EXPECT_TRUE(listing.contains("fds.tmp")) << listing.constData();  // the listing is of the right process
    EXPECT_FALSE(listing.contains("engine.db")) << listing.constData();
    // Looks for the descriptor by number as well as by file name. The leading space keeps 3 from
    // matching 13 in the "3 -> path" form that ls prints.
    EXPECT_FALSE(listing.contains(" " + QByteArray::number(leaked) + " ->")) << listing.constData();

    // A program that cannot be started must be reported to the caller as a failure, both for a
    // full path and for a bare name.
    const Result<qint64> missing = startDetachedClean(u"/nonexistent/program"_s, {});
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error().isEmpty());
    EXPECT_FALSE(startDetachedClean(u"no-such-program-anywhere"_s, {}));
}
