// korvanex-emulator: a stand-in for the register driver service, so that the program can be developed, tested and
// demonstrated without registers. Options and formats: emulator/README.md and --help.

#include "emulator/emulatorconfig.h"
#include "emulator/emulatorserver.h"
#include "emulator/goodsbase.h"
#include "emulator/salesbin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Errors go to stderr, which leaves stdout to the lines that a calling script may read.
void printErr(const QString& text)
{
    const QByteArray bytes = (u"korvanex-emulator: "_s + text + u"\n"_s).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Flushed at once because stdout is usually block buffered when it is a pipe, and a parent process
// waiting for the "listening" line would not see it.
void printOut(const QString& text)
{
    const QByteArray bytes = (text + u"\n"_s).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The only link between the signal handler and the event loop: the handler sets it and the timer
// in main() reads it. It is never cleared, so one signal is enough.
std::atomic_bool g_stopRequested{false};

// Does nothing but set the flag, because a handler may interrupt the program anywhere, and Qt
// calls such as quit() are not allowed there.
extern "C" void onStopSignal(int)
{
    g_stopRequested.store(true);
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write leaves
// an existing file as it was. The tests run in order, and commit() is reached only after the full
// length was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        printErr(u"cannot write %1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    return true;
}

}  // namespace

// Runs in stages: print the demo configuration, or load a configuration, then either export files
// and exit or start the server. Refused option values and configurations return 2; a failed write
// or server start returns 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"korvanex-emulator"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(VESTROLA_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Stand-in for the register driver service: framed JSON over TCP for virtual registers.\n"
        "Without --config or --demo it serves no registers (conversions and driver information still work)."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listen(u"listen"_s,
                                    u"Address and port to listen on (default 127.0.0.1:50009). "
                                    "Port 0 takes a free port; the bound one is printed on stdout."_s,
                                    u"host:port"_s, u"127.0.0.1:50009"_s);
    const QCommandLineOption config(u"config"_s,
                                    u"Configuration file (driver information, registers, faults, "
                                    "timing; see README.md)."_s,
                                    u"file.json"_s);
    const QCommandLineOption state(u"state"_s,
                                   u"Keep each register's goods base and sales journal in this folder "
                                   "across restarts."_s,
                                   u"dir"_s);
    const QCommandLineOption demo(u"demo"_s,
                                  u"Start with two ready registers (\\\\.\\COM3 + USB, ttyUSB0) and a small "
                                  "sales journal."_s);
    const QCommandLineOption requestLog(u"request-log"_s,
                                        u"Append every request received as one JSON line "
                                        "(time, connection, seq, command, request)."_s,
                                        u"file"_s);
    const QCommandLineOption portFile(u"port-file"_s, u"Write the bound port number to this file once listening."_s,
                                      u"file"_s);
    const QCommandLineOption quiet(u"quiet"_s, u"No log line per request on stderr (refusals are still logged)."_s);
    const QCommandLineOption maxConnections(
        u"max-connections"_s, u"Most simultaneous connections; more are refused (default 512)."_s, u"n"_s, u"512"_s);
    const QCommandLineOption maxFrame(u"max-frame"_s,
                                      u"Largest request body in bytes; a larger announced length closes the "
                                      "connection (default 67108864)."_s,
                                      u"bytes"_s, u"67108864"_s);
    const QCommandLineOption makeSalesBin(u"make-sales-bin"_s,
                                          u"Write the sales journal of a register (see "
                                          "--register) as a sales bin file and exit."_s,
                                          u"file"_s);
    const QCommandLineOption makeCfg(u"make-cfg"_s,
                                     u"Write the goods base of a register (see --register) as a cfg "
                                     "file and exit."_s,
                                     u"file"_s);
    const QCommandLineOption registerOption(u"register"_s,
                                            u"Serial number of the register for --make-sales-bin and "
                                            "--make-cfg (default: the first)."_s,
                                            u"serial"_s);
    const QCommandLineOption printDemo(u"print-demo-config"_s,
                                       u"Print the --demo configuration as JSON (a starting point for own files)."_s);
    parser.addOptions({listen, config, state, demo, requestLog, portFile, quiet, maxConnections, maxFrame, makeSalesBin,
                       makeCfg, registerOption, printDemo});
    // For --help, --version and unknown options process() ends the program itself, so the code
    // below sees only options that were declared above.
    parser.process(app);

    if (parser.isSet(printDemo)) {
        printOut(QString::fromUtf8(QJsonDocument(emu::EmulatorConfig::demoJson()).toJson(QJsonDocument::Indented)));
        return 0;
    }
    if (parser.isSet(config) && parser.isSet(demo)) {
        printErr(u"--config and --demo exclude each other (start from --print-demo-config)"_s);
        return 2;
    }

    emu::EmulatorConfig cfg;
    QString error;
    // Without --config and --demo an empty object goes through the same loader, so all three cases
    // end in one `cfg` and one error path.
    bool loaded = parser.isSet(config)
                      ? emu::EmulatorConfig::fromFile(parser.value(config), cfg, error)
                      : emu::EmulatorConfig::fromJson(
                            parser.isSet(demo) ? emu::EmulatorConfig::demoJson() : QJsonObject(), cfg, error);
    if (!loaded) {
        printErr(u"configuration: "_s + error);
        return 2;
    }

    // Both export options may be given together; the sales file is then written first and stays in
    // place if the cfg step fails. This branch returns before a server exists, so no port is
    // opened.
    if (parser.isSet(makeSalesBin) || parser.isSet(makeCfg)) {
        const emu::RegisterConfig* reg = nullptr;
        for (const auto& r : std::as_const(cfg.registers)) {
            // The first match wins, and without --register that is the first register in the list.
            // `reg` points into cfg.registers, so the list must not change while it is in use.
            if (!reg && (!parser.isSet(registerOption) || r.serialNumber == parser.value(registerOption)))
                reg = &r;
        }
        if (!reg) {
            printErr(u"no such register in the configuration"_s);
            return 2;
        }
        if (parser.isSet(makeSalesBin) && !writeFile(parser.value(makeSalesBin), emu::encodeSalesBin(reg->sales)))
            return 1;
        if (parser.isSet(makeCfg)) {
            // encodeCfg needs the rules of the version to decide which fields to write, so a
            // version without rules is refused before any cfg file is created.
            if (!emu::baseVersionRules(reg->baseVer)) {
                printErr(u"base version %1 has no cfg layout"_s.arg(reg->baseVer));
                return 1;
            }
            if (!writeFile(parser.value(makeCfg), emu::encodeCfg(reg->baseVer, reg->goodsBase)))
                return 1;
        }
        return 0;
    }

    emu::ServerOptions options;
    const QString listenText = parser.value(listen);
    // Splits at the last colon because an IPv6 address has colons of its own: "[::1]:50009" splits
    // at index 5 into "[::1]" and 50009, and the brackets are removed below. With no colon, or
    // with nothing before it, portOk stays false and the text is refused.
    const qsizetype colon = listenText.lastIndexOf(u':');
    bool portOk = false;
    const uint port = colon > 0 ? listenText.mid(colon + 1).toUInt(&portOk) : 0;
    QString host = colon > 0 ? listenText.left(colon) : QString();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // QHostAddress parses numeric addresses and does not look up names, so this one name is
    // translated by hand. Any other host name gives a null address and is refused below.
    if (host == u"localhost")
        host = u"127.0.0.1"_s;
    options.address = QHostAddress(host);
    if (!portOk || port > 65535 || options.address.isNull()) {
        printErr(u"--listen wants host:port, e.g. 127.0.0.1:50009 (got \"%1\")"_s.arg(listenText));
        return 2;
    }
    options.port = quint16(port);
    options.stateDir = parser.value(state);
    options.requestLogPath = parser.value(requestLog);
    options.quiet = parser.isSet(quiet);
    bool ok = false;
    options.maxConnections = parser.value(maxConnections).toInt(&ok);
    if (!ok || options.maxConnections < 1) {
        printErr(u"--max-connections wants a positive number"_s);
        return 2;
    }
    options.maxFrameBytes = parser.value(maxFrame).toLongLong(&ok);
    // The upper limit is the largest length that the signed 32-bit frame header can announce.
    if (!ok || options.maxFrameBytes < 16 || options.maxFrameBytes > std::numeric_limits<qint32>::max()) {
        printErr(u"--max-frame wants a number of bytes from 16 to 2147483647"_s);
        return 2;
    }

    emu::EmulatorServer server(cfg, options);
    if (!server.start(error)) {
        printErr(error);
        return 1;
    }
    // Written only after start() has succeeded, so a script that waits for this file can connect
    // as soon as it appears. The number comes from the server and not from the options, because
    // with port 0 only the server knows the real one.
    if (parser.isSet(portFile) && !writeFile(parser.value(portFile), QByteArray::number(server.port()) + '\n'))
        return 1;
    printOut(u"korvanex-emulator listening on %1:%2 (%3 registers)"_s.arg(options.address.toString())
                 .arg(server.port())
                 .arg(cfg.registers.size()));
    for (const auto& r : std::as_const(cfg.registers))
        printOut(u"  register %1: ports %2, base %3, %4 goods"_s.arg(r.serialNumber, r.ports.join(u", "_s), r.baseVer)
                     .arg(r.goodsBase.size()));
    // SIGINT/SIGTERM end the event loop, so the server closes its connections and frees everything on the way out
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // Turns the flag into a normal quit within about 50 ms. A signal that arrives before exec() is
    // not lost, because the flag stays set until the first tick. Locals are destroyed in reverse
    // order, so the server goes while `app` still exists.
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &app, [] {
        if (g_stopRequested.load())
            QCoreApplication::quit();
    });
    stopPoll.start(50);
    const int code = app.exec();
    printOut(u"korvanex-emulator stopped"_s);
    return code;
}
