/*
 * Runs ScannerReader against a real terminal device and ScannerDispatcher on top of it. Before
 * each test init starts socat, which links two terminals under names in the temporary folder; send
 * writes to one, and signal spies record what the reader makes of the bytes from the other.
 * Signals arrive through the event loop, so the tests poll with a time limit, and some then wait a
 * fixed time to catch a surplus signal. Without socat the tests are skipped.
 */
#include "apptest.h"
#include "modalscript.h"

#include "products/scannerdispatch.h"
#include "products/scannerreader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// A scanner on a pseudo-terminal pair: the reader opens one end, the test writes what a scanner sends into the
// other.
class ScannerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_socat;
    QFile m_feeder;
    QString m_port;

    void send(const QByteArray& bytes)
    {
        // By default a failed check here marks the test as failed but returns only from send, so
        // the calling test carries on.
        QCOMPARE(m_feeder.write(bytes), bytes.size());
        QVERIFY(m_feeder.flush());
    }

private Q_SLOTS:
    void init()
    {
        if (QStandardPaths::findExecutable(u"socat"_s).isEmpty())
            QSKIP("socat is not installed");
        m_port = m_dir.filePath(u"scanner"_s);
        const QString feeder = m_dir.filePath(u"feeder"_s);
        // Raw mode stops the terminal from rewriting bytes, such as the carriage return that ends
        // a code, and echo=0 keeps them from being sent back.
        m_socat.start(u"socat"_s,
                      {u"-d"_s, u"-d"_s, u"pty,raw,echo=0,link="_s + m_port, u"pty,raw,echo=0,link="_s + feeder});
        QVERIFY(m_socat.waitForStarted());
        // A started process has not necessarily made its links yet, and opening either end too
        // early would fail.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_port) && QFileInfo::exists(feeder), 5000);
        m_feeder.setFileName(feeder);
        // Unbuffered, so each burst reaches the terminal when it is written and the pauses between
        // bursts are real.
        QVERIFY(m_feeder.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    }

    void cleanup()
    {
        m_feeder.close();
        // portThatDisappearsIsReported stops socat itself, so there may be nothing left to
        // terminate.
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.terminate();
            m_socat.waitForFinished(3000);
        }
    }

    void codesEndToEnd_data()
    {
        QTest::addColumn<QList<QByteArray>>("bursts");  // written 30 ms apart
        QTest::addColumn<QStringList>("codes");
        // An empty refusal means that codeRefused must not be emitted at all.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("one code") << QList<QByteArray>{"4600000000015\r"} << QStringList{u"4600000000015"_s}
                                  << QString();
        // The pieces join as 46000 + 00000015 and 2000 + 000000152; the line feed after each
        // carriage return must not produce an empty code.
        QTest::newRow("code in pieces, two codes") << QList<QByteArray>{"46000", "00000015\r\n2000", "000000152\r\n"}
                                                   << QStringList{u"4600000000015"_s, u"2000000000152"_s} << QString();
        // With no terminator the code is still delivered after a wait, and its leading zeros are
        // dropped: 00123 becomes 123.
        QTest::newRow("without CR") << QList<QByteArray>{"00123"} << QStringList{u"123"_s} << QString();
        // Only the product number after the 01 prefix is expected, without its leading zero. The
        // literal is split after \x1d because a hex escape would otherwise take in the digits 93
        // as well.
        QTest::newRow("marking code with GS")
            << QList<QByteArray>{"010460000000001521ABC\x1d" "93XYZ1\r"} << QStringList{u"4600000000015"_s}
            << QString();
        // The explicit length 6 is needed because QByteArray would otherwise stop at the zero
        // byte; the split keeps \0 from absorbing the following 01 as an octal escape.
        QTest::newRow("zero bytes dropped") << QList<QByteArray>{QByteArray("46\0"
                                                                            "01\r",
                                                                            6)}
                                            << QStringList{u"4601"_s} << QString();
        // 456 is expected in neither list: a refusal also discards what follows it in the same
        // burst.
        QTest::newRow("letters refused") << QList<QByteArray>{"123\rABC\r456\r"} << QStringList{u"123"_s}
                                         << u"ABC\r\n\r\nШтрих-код должен быть числовым"_s;
    }

    void codesEndToEnd()
    {
        QFETCH(QList<QByteArray>, bursts);
        QFETCH(QStringList, codes);
        QFETCH(QString, refusal);
        ScannerReader reader;
        QVERIFY2(reader.open(m_port), qPrintable(reader.errorString()));
        QSignalSpy scanned(&reader, &ScannerReader::codeScanned);
        QSignalSpy refused(&reader, &ScannerReader::codeRefused);
        for (const QByteArray& b : bursts) {
            send(b);
            // Running the event loop here lets the reader take in one piece before the next is
            // written.
            QTest::qWait(30);
        }
        QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), int(codes.size()), 3000);
        // Reaching the expected count does not prove that nothing more follows; this pause gives
        // an extra code or refusal time to show up in the exact comparisons below.
        QTest::qWait(200);
        QStringList got;
        for (const QList<QVariant>& args : scanned)
            got.append(args.at(0).toString());
        QCOMPARE(got, codes);
        QCOMPARE(refused.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(refused.at(0).at(0).toString(), refusal);
    }

    void codeWithoutCrWaitsForMore()
    {
        ScannerReader reader;
        QVERIFY(reader.open(m_port));
        QSignalSpy scanned(&reader, &ScannerReader::codeScanned);
        send("4600");
        QTest::qWait(400);  // past the byte gap, within the wait for the carriage return
        QCOMPARE(scanned.size(), 0);
        // The held 4600 must be joined with these digits into one code, not reported separately.
        send("000000015\r");
        QTRY_COMPARE_WITH_TIMEOUT(scanned.size(), 1, 2000);
        QCOMPARE(scanned.at(0).at(0).toString(), u"4600000000015"_s);
    }

    void portThatDisappearsIsReported()
    {
        ScannerReader reader;
        QVERIFY(reader.open(m_port));
        QSignalSpy lost(&reader, &ScannerReader::portLost);
        // Ending socat takes away the other side of the reader's open terminal, much as unplugging
        // a scanner would.
        m_feeder.close();
        m_socat.terminate();
        QVERIFY(m_socat.waitForFinished(3000));
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QCOMPARE(lost.at(0).at(0).toString(), m_port);
        QVERIFY(!reader.isOpen());
        QVERIFY(!reader.open(m_port));  // gone: opening fails with a reason
        QVERIFY(!reader.errorString().isEmpty());
    }

    void newDeviceNodesAreTold()
    {
        ScannerReader reader;
        // Watching the temporary folder lets plain files stand in for device nodes, with no
        // hardware involved.
        reader.setDeviceFolder(m_dir.path());
        QSignalSpy changed(&reader, &ScannerReader::devicesChanged);
        for (const QString& name : {u"ttyUSB0"_s, u"ttyUSB0.lock"_s}) {
            QFile node(m_dir.filePath(name));
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 3000);  // one notice for nodes that came together
        // A second, separate notice for the other file would arrive during this wait and break the
        // count.
        QTest::qWait(700);
        QCOMPARE(changed.size(), 1);
    }

    void dispatcherWaitsForAnOperationAndNeedsABase()
    {
        QWidget main;
        QWidget search;
        ScannerDispatcher dispatch(&main);
        bool running = true;
        bool base = true;
        // The dispatcher gets callbacks, not values, so changing the two locals later changes what
        // it is told.
        dispatch.setState([&] { return running; }, [&] { return base; });
        QStringList toMain, toSearch;
        dispatch.setReceiver(services::ScanReceiver::Main, &main, [&](const QString& c) { toMain.append(c); });
        dispatch.setReceiver(services::ScanReceiver::Search, &search, [&](const QString& c) { toSearch.append(c); });
        ScannerReader reader;
        QVERIFY(reader.open(m_port));
        dispatch.connectReader(&reader);
        send("111\r222\r");
        QTRY_COMPARE_WITH_TIMEOUT(dispatch.waiting().size(), 2, 2000);
        QVERIFY(toMain.isEmpty());
        // Nothing notifies the dispatcher of this change; it has to notice by itself and hand over
        // the queue in scan order.
        running = false;
        QTRY_COMPARE_WITH_TIMEOUT(toMain, (QStringList{u"111"_s, u"222"_s}), 2000);
        // Once visible, the search window takes the scan instead of the main one.
        search.show();
        send("333\r");
        QTRY_COMPARE_WITH_TIMEOUT(toSearch, QStringList{u"333"_s}, 2000);
        base = false;
        // The script must exist before deliver, since the message box is expected to open and be
        // answered within that call.
        ModalScript script({ModalScript::press(u"OK"_s)});
        dispatch.deliver(u"444"_s);
        QCOMPARE(script.seen().size(), 1);
        QVERIFY(script.seen()[0].text.contains(u"Не выбрана база товаров"_s));
        // Without a base, 444 is dropped after the message and reaches no receiver.
        QCOMPARE(toSearch, QStringList{u"333"_s});
    }
};

VESTROLA_QTEST_MAIN(ScannerTest)
#include "scanner_test.moc"
