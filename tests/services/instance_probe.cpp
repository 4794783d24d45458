// A stand-in for the program's start: takes the single-instance decision in the given runtime folder and reports it
// on stdout ("first", "beside", "running"), then "raised" when a later start asks it to come forward and "owner"
// when a beside start takes over the lock. Runs until killed (or ends at once after "running").
#include "services/mainwindow/instanceguard.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    services::InstanceGuard guard(QString::fromLocal8Bit(argv[1]));
    const auto say = [](const char* word) {
        std::printf("%s\n", word);
        std::fflush(stdout);
    };
    QObject::connect(&guard, &services::InstanceGuard::raiseRequested, [&] { say("raised"); });
    switch (guard.start()) {
        case services::InstanceGuard::Start::First:
            say("first");
            break;
        case services::InstanceGuard::Start::Beside: {
            say("beside");
            auto* poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                if (guard.ownsLock()) {
                    poll->stop();
                    say("owner");
                }
            });
            poll->start(100);
            break;
        }
        case services::InstanceGuard::Start::AlreadyRunning:
            say("running");
            return 1;
    }
    return app.exec();
}
