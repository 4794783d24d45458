#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace emu {

// Speed of the long operations: every `progressStepMs` the progress rises by `progressStep` per cent.
struct Timing {
    int progressStepMs = 200;
    int progressStep = 10;
};

// A command answered with a chosen answer instead of its own (a failure, or an odd success).
struct FailRule {
    QJsonObject answer;  // always has an integer "result"
    qint64 times = -1;   // how many requests get it; -1 = all
};

// Switchable misbehaviour; each is a real behaviour on the wire (emulator/README.md).
struct Faults {
    QSet<QString> unknownCommands;        // answered "Неизвестная команда"
    bool holdOnFirstOpenSession = false;  // every port starts held: -217 until "ClosePorts"
    QSet<QString> busyChannelOn;          // long operations that end failed with a "Канал: Занят" description
    int busyChannelAtPercent = 50;
    QString busyChannelText;
    qint64 stopAnsweringAfter = -1;   // requests after the first N (server-wide) are read but never answered
    qint64 closeAfter = -1;           // request N+1 (server-wide) gets its connection closed instead of an answer
    QSet<QString> silentOn;           // these commands are never answered
    QSet<QString> closeOn;            // these commands close the connection instead of answering
    QSet<QString> noResultOn;         // answered without "result"
    QSet<QString> nonJsonOn;          // answered with a body that is not JSON
    QSet<QString> hugeLengthOn;       // answered with the announced length 2^31-1
    QHash<QString, FailRule> failOn;  // answered with the rule's answer instead
};

// One virtual register.
struct RegisterConfig {
    QStringList ports;  // as the program sends "portName": "\\.\COM3", "ttyUSB0", "USB"
    QString serialNumber;
    QString baseVer = QStringLiteral("0.6.1");
    QString ffdTotalVer = QStringLiteral("1.2");
    int fwBuild = 4050;
    QString programDate = QStringLiteral("2025-02-21");
    QString protocolVer;  // of the session; empty = the driver's
    QString model = QStringLiteral("Кварион-02Ф");
    int maxGoods = 10000;
    QJsonObject ecrVer;      // extra or replaced keys of the "GetEcrVer" answer
    QJsonObject commonInfo;  // extra or replaced keys of the "GetCommonInfo" answer
    QJsonArray goodsBase;
    QJsonObject sales;
};

struct EmulatorConfig {
    // Answer of "GetDriverInfo" without "result"; a key set to null in the file is left out of the answer.
    QJsonObject driver;
    Timing timing;
    Faults faults;
    int maxGoods = 10000;  // limit of "ConvertBaseToBin"/"ConvertBaseFromBin"
    QList<RegisterConfig> registers;

    // Reads a configuration; unknown keys are refused so that a misspelt fault switch does not pass unnoticed.
    static bool fromJson(const QJsonObject& json, EmulatorConfig& config, QString& error);
    static bool fromFile(const QString& path, EmulatorConfig& config, QString& error);
    // The built-in demonstration: two ready registers and a small sales journal.
    static QJsonObject demoJson();
};

}  // namespace emu
