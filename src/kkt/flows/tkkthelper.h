#pragma once

// kkt/flows: the register workflows (write a base, read a base, read sales) over the driver and the database.

#include "kkt/files/ftphelper.h"
#include "kkt/protocol/offlineprotocol.h"
#include "model/records.h"
#include "util/result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TDBHelper;

// Progress of a register operation. MaxValue 0: only the text matters; MaxValue 100: ProgressValue is a
// percentage. The receiver sets StopFlag to ask the operation to stop (acted on while the driver's long
// operation is polled).
using TKktHelperOnProgressNotify = std::function<void(const TQuarKKT& KKT, int ProgressValue, int MaxValue,
                                                      const QString& ProgressMessage, bool& StopFlag)>;

// One progress event on its way to the calling thread.
struct TKktHelperProgressParams {
    TQuarKKT KKT;
    int ProgressValue = 0;
    int MaxValue = 0;
    QString ProgressMessage;
    bool StopFlag = false;
};

// How the calling thread waits for a threaded operation. In both modes it runs the progress handlers itself
// while the worker waits for them.
enum class TKktWaitMode {
    Auto,       // EventLoop on the application's main thread when a Qt application object exists, else Plain
    EventLoop,  // a local QEventLoop: the caller's other events (user interface, timers) keep being processed
    Plain,      // a plain wait that services only the progress hand-over (command line, tests)
};

// The register workflows: writing a product base into a register (or into a cfg file, or onto an FTP server),
// reading a register's goods base back into the database and reading a register's sales journal.
//
// Each operation returns a Result: a failure carries the Russian message for the user. No exception leaves an
// operation except the two programming-error guards (std::logic_error "Parameter KKT not assigned" / "Property
// DBHelper not assigned"). Every path that connected to the driver disconnects, and every
// path that opened a session closes it.
//
// The pauses between the steps are real; the environment variable VESTROLA_PAUSE_SCALE (a number, default 1,
// 0 = no pauses) scales them, read once per process.
//
// One operation at a time: an operation asked for while another one runs (from any thread) is refused at once
// with BusyText() and never touches the protocol client of the running one; the running operation keeps its own
// result. The *Threaded entries run the workflow on a
// worker thread; each progress event is handed to the calling thread, which runs the handler while the worker
// waits for it, so handlers may touch the user interface and set StopFlag without locks. The caller never blocks
// on a blocked worker.
class TKKTHelper {
public:
    TKKTHelper();
    ~TKKTHelper();
    TKKTHelper(const TKKTHelper&) = delete;
    TKKTHelper& operator=(const TKKTHelper&) = delete;

    // Port names with a meaning of their own.
    static QString filePortName();  // "Файл"
    static QString ftpPortName();   // "FTP-сервер"

    // --- Workflows ---------------------------------------------------------------------------------------------
    // Writes the products of KKT->BaseID (the first KktMaxBaseSize in the sort order) to the register on
    // PortName, to the cfg file OutputFileName (PortName "Файл") or to the register's FTP server ("FTP-сервер").
    // Nothing is written to the database.
    Result<> WriteBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                   bool NeedSynchronize = false);
    Result<> WriteBaseThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                           TKktWaitMode waitMode = TKktWaitMode::Auto);

    // Replaces the products of KKT->BaseID by the goods base of the register on PortName, or of the cfg file
    // InputFileName (PortName "Файл"). The base is replaced whole or left as it was.
    Result<> ReadBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                  bool NeedSynchronize = false);
    Result<> ReadBaseThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                          TKktWaitMode waitMode = TKktWaitMode::Auto);

    // Stores the sales journal of the register on PortName (then clears it in the register) or of the sales file
    // InputFileName (PortName "Файл") under KKT->ID. The journal lands whole or not at all; the register's journal
    // is cleared only after the database accepted it.
    Result<> ReadSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                   bool NeedSynchronize = false);
    Result<> ReadSalesThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                           TKktWaitMode waitMode = TKktWaitMode::Auto);

    // True while an operation runs (a window refuses to close then).
    bool isBusy() const { return m_busy.load(); }
    // "Операция с ККТ уже выполняется. Дождитесь ее завершения."
    static const QString& BusyText();

    // --- Properties ---------------------------------------------------------------------------------------------
    TDBHelper* DBHelper() const { return m_dbHelper; }
    void setDBHelper(TDBHelper* db) { m_dbHelper = db; }  // not owned

    const TKktHelperOnProgressNotify& OnProgress() const { return m_onProgress; }
    void setOnProgress(TKktHelperOnProgressNotify handler) { m_onProgress = std::move(handler); }
    // Upload progress of the FTP target (bytes sent, bytes in all); returning false stops the upload.
    const TFtpFileTransferProgress& FtpWriteBaseOnPregress() const { return m_ftpWriteOnProgress; }
    void setFtpWriteBaseOnPregress(TFtpFileTransferProgress handler) { m_ftpWriteOnProgress = std::move(handler); }
    const TFtpFileTransferProgress& FtpReadBaseOnPregress() const { return m_ftpReadOnProgress; }
    void setFtpReadBaseOnPregress(TFtpFileTransferProgress handler) { m_ftpReadOnProgress = std::move(handler); }

    // Folder for temporary files ("temp.cfg", "temp.csv"); a missing trailing separator is added when used.
    const QString& AppDataDir() const { return m_appDataDir; }
    void setAppDataDir(const QString& dir) { m_appDataDir = dir; }
    // Most products sent to a register; 0 or less means DefaultKktMaxBaseSize.
    static constexpr int DefaultKktMaxBaseSize = 10000;
    int KktMaxBaseSize() const { return m_kktMaxBaseSize; }
    void setKktMaxBaseSize(int count) { m_kktMaxBaseSize = count; }
    const QString& DriverIP() const { return m_driverIP; }
    void setDriverIP(const QString& ip) { m_driverIP = ip; }
    int DriverPort() const { return m_driverPort; }
    void setDriverPort(int port) { m_driverPort = port; }
    int SupportedKktProtocolVer() const { return m_supportedKktProtocolVer; }
    void setSupportedKktProtocolVer(int major) { m_supportedKktProtocolVer = major; }
    const QString& SupportedKktMaxBaseVers() const { return m_supportedKktMaxBaseVers; }
    void setSupportedKktMaxBaseVers(const QString& ver) { m_supportedKktMaxBaseVers = ver; }
    const QString& ProdListSortField() const { return m_prodListSortField; }
    void setProdListSortField(const QString& field) { m_prodListSortField = field; }
    bool ProdListSortDir() const { return m_prodListSortDir; }
    void setProdListSortDir(bool descending) { m_prodListSortDir = descending; }

    // CSV export settings of the FTP target with CSV files.
    const QStringList& CsvExpFieldList() const { return m_csvExpFieldList; }
    void setCsvExpFieldList(const QStringList& fields) { m_csvExpFieldList = fields; }
    const QString& CsvExpSeparator() const { return m_csvExpSeparator; }
    void setCsvExpSeparator(const QString& separator) { m_csvExpSeparator = separator; }
    bool CsvExpCommaValues() const { return m_csvExpCommaValues; }
    void setCsvExpCommaValues(bool comma) { m_csvExpCommaValues = comma; }
    int CsvExpCodePage() const { return m_csvExpCodePage; }
    void setCsvExpCodePage(int codePage) { m_csvExpCodePage = codePage; }
    const QStringList& CsvExpExtStr() const { return m_csvExpExtStr; }
    void setCsvExpExtStr(const QStringList& lines) { m_csvExpExtStr = lines; }

    // The application's usual settings: KktMaxBaseSize 10000, protocol 3, newest base "0.6.1", driver
    // 127.0.0.1:50009, sort by "PROD_CODE" ascending.
    void applyDefaults();

    // The driver-protocol client (exchange log settings, the driver information of the last contact).
    TPQQuarionOfflineProtocol& ECR() { return *m_ecr; }

    // Today's date for the VAT rules; the system date unless replaced (tests).
    void setTodayProvider(std::function<QDate()> today) { m_today = std::move(today); }
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }

    // Time-outs of the driver connection in ms (defaults 5000 / 7000 / 7000).
    void setDriverTimeouts(int connectMs, int readMs, int readConstantMs);

    // A pause of `ms` milliseconds scaled by VESTROLA_PAUSE_SCALE.
    static void pause(int ms);
    static double pauseScale();

private:
    class Relay;
    class Workflow;
    class BusyScope;
    friend class Workflow;

    // The workflows themselves (the public entries hold the busy guard around them).
    Result<> writeBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName, bool NeedSynchronize);
    Result<> readBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName, bool NeedSynchronize);
    Result<> readSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName, bool NeedSynchronize);

    Result<> runThreaded(const TQuarKKT* KKT, TKktWaitMode waitMode, const std::function<Result<>()>& work);
    void checkGuards(const TQuarKKT* KKT) const;
    Result<> WriteProductsAndPoll(Workflow& w, const TQuarProductCollection& products);

    // Progress hand-over (to the calling thread when a threaded operation runs).
    void DoProgress(const TQuarKKT& KKT, int ProgressValue, int MaxValue, const QString& ProgressMessage,
                    bool& StopFlag);
    bool DoFtpWriteProgress(qint64 ProgressValue, qint64 MaxValue);

    std::unique_ptr<TPQQuarionOfflineProtocol> m_ecr;
    TDBHelper* m_dbHelper = nullptr;
    TKktHelperOnProgressNotify m_onProgress;
    TFtpFileTransferProgress m_ftpWriteOnProgress;
    TFtpFileTransferProgress m_ftpReadOnProgress;
    QString m_appDataDir;
    int m_kktMaxBaseSize = 0;
    QString m_driverIP;
    int m_driverPort = 0;
    int m_supportedKktProtocolVer = 0;
    QString m_supportedKktMaxBaseVers;
    QString m_prodListSortField;
    bool m_prodListSortDir = false;
    QStringList m_csvExpFieldList;
    QString m_csvExpSeparator;
    bool m_csvExpCommaValues = false;
    int m_csvExpCodePage = 0;
    QStringList m_csvExpExtStr;
    bool m_needSynchronize = false;
    Relay* m_relay = nullptr;  // the hand-over of the running threaded operation
    std::atomic<bool> m_busy{false};
    std::function<QDate()> m_today;
    int m_connectTimeout = 5000;
    int m_readTimeout = 7000;
    int m_readTimeoutConstant = 7000;
};
