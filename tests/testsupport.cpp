/*
 * Gives a test process its own temporary folder, points Qt, the XDG folders and the Firebird lock
 * folder into it, and finds the source and build trees. The folder is made once, on the first
 * call. Qt reads its platform when the application object is created, so the setup has to run
 * before that.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace vestrola::test {

namespace {

std::unique_ptr<QTemporaryDir>& rootHolder()
{
    // Destroyed at normal program exit, which is when QTemporaryDir removes the folder.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void setIfUnset(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

}  // namespace

void prepareTestEnvironment()
{
    auto& root = rootHolder();
    if (!root) {
        root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vestrola-test-XXXXXX"));
        // An invalid QTemporaryDir has an empty path, and the folders below would then land in the
        // file system root.
        if (!root->isValid())
            std::abort();
    }
    const QString base = root->path();
    QDir().mkpath(base + QStringLiteral("/runtime"));
    // The XDG rules want a runtime folder open to its owner alone (0700).
    QFile::setPermissions(base + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(base + QStringLiteral("/fblock"));
    QDir().mkpath(base + QStringLiteral("/data"));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    // Every test program gets its own engine lock folder: embedded Firebird files are never shared.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(base + QStringLiteral("/fblock")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    setIfUnset("VESTROLA_PAUSE_SCALE", "0");
}

QString testRootDir()
{
    prepareTestEnvironment();
    return rootHolder()->path();
}

QString sourceDir()
{
    // The environment wins over the path compiled in.
    const QString dir = qEnvironmentVariable("VESTROLA_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(VESTROLA_TEST_SOURCE_DIR) : dir;
}

QString binaryDir()
{
    const QString dir = qEnvironmentVariable("VESTROLA_BINARY_DIR");
    return dir.isEmpty() ? QStringLiteral(VESTROLA_TEST_BINARY_DIR) : dir;
}

}  // namespace vestrola::test
