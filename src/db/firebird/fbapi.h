#pragma once

#include <QString>

#include <functional>

namespace Firebird {
class IMaster;
class IProvider;
class IUtil;
}  // namespace Firebird

namespace vestrola::db {

// Access to the Firebird client library (embedded engine). The first call prepares the process:
// the engine's lock folder (FIREBIRD_LOCK) is set to a folder of the current user before the client library
// is touched, and a shutdown callback is registered so that the engine's own SIGINT/SIGTERM handling
// (which closes every attachment but does not end the process) ends the process afterwards.
class FbApi {
public:
    FbApi() = delete;

    static Firebird::IMaster* master();
    static Firebird::IProvider* provider();  // the dispatcher; owned by FbApi
    static Firebird::IUtil* util();

    // The lock folder the engine uses (prepared by the first call). Without FIREBIRD_LOCK in the environment it
    // is $XDG_RUNTIME_DIR/vestrola-firebird, or <temp>/vestrola-firebird-<uid> (mode 0700).
    static QString lockDir();

    // Sets FIREBIRD_LOCK (when the environment does not set it already). Safe to call more than once; every
    // other call of FbApi calls it first.
    static void prepareEnvironment();

    // What happens after the engine has closed its attachments because the process got SIGINT/SIGTERM.
    // The default ends the process with exit code 128 + 2 (after the engine's clean-up). The handler runs on
    // the engine's shutdown thread.
    static void setSignalShutdownHandler(std::function<void()> handler);

    // True once the engine has shut down (a signal or shutdown()); no attachment works afterwards.
    static bool isShutDown();

    // Called after every successful attach or create: the first one replaces the engine's SIGINT/SIGTERM
    // handling by ours (the engine is shut down on a thread of its own, then the process ends).
    static void engineAttached();

    // Ends the engine for this process (at program exit). errno is cleared first: the 3.0 engine spins when it
    // finds EINTR there.
    static void shutdown();

    // Password of the database files (a setting; the default "quillbern"). Never logged.
    static QString defaultPassword();
};

}  // namespace vestrola::db
