#pragma once

// kkt/protocol: the client of the register driver service and the goods-base and sales-journal JSON it speaks.

#include "kkt/protocol/quarproduct.h"
#include "model/quarsales.h"
#include "util/result.h"
#include "util/tdatetime.h"

#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QTcpSocket;
class QObject;

// TCP endpoint of the driver service.
struct TConnectionInfo {
    bool Opened = false;
    QString IPAddress;
    int Port = 0;
    int ConnectTimeout = 3000;       // ms
    int ReadTimeout = 5000;          // ms
    int ReadTimeoutConstant = 5000;  // ms; a response may take ReadTimeout + ReadTimeoutConstant
};

// The driver session on one register.
struct TSessionInfo {
    bool Opened = false;
    int ConnectionType = 0;  // 0 = serial port (PortType + PortNum), otherwise USB (by serial number)
    int PortNum = 0;
    QString PortType;  // "COM", "ttyUSB", "ttyACM", "ttyS", "rfcomm" or empty
    int BaudRate = 0;
    QString SessionKey;
    QString ProtocolVer;
    int ProtocolVerMajor = 0;
    int ProtocolVerMinor = 0;
    int QuarDeviceModel = 0;
    QString QuarDeviceSerialNumber;
    TDateTime ProgramDate;
    QString FFDTotalVer;
};

// The daily exchange log.
struct TLog {
    bool Enabled = false;
    QString Directory;  // root folder; one sub-folder per month
    QString FileName;   // base name such as "Vestrola.log"; the date goes before the extension
};

// Answer of "GetDriverInfo".
struct TDriverInfo {
    QString DriverVer;
    QString ProtocolVer;
    int ProtocolVerMajor = 0;
    QString DriverBaseVer;
    QString Locale;
};

// Answer of "GetEcrVer".
struct TEcrVerInfo {
    QString FwBuildDateTime;
    int FwBuild = 0;
    QString KktNum;
    QString Model;
    QString Local;
    QString FwVer;
    int KktBaseVer = 0;
    int VerProto = 0;
    QString CodePage;
};

// Answer of "getProgress". OperStatus: -1 while the long operation runs, 0 when it finished well, any other value
// when it failed (Description then says why).
struct TProgressInfo {
    QString Refer;
    int Progress = 0;
    int OperStatus = 0;
    QString Description;
};

// Answer of "GetCommonInfo".
struct TCommonInfo {
    QString Model;
    QString KktNum;
    QString FNNum;
    QString FfdFnVer;
    QString FfdKktVer;
    QString FfdTotalVer;
    QString ProgramVer;
    TDateTime ProgramDate;
    TDateTime DateTime;
    QString Cpl;
    qint64 MaxGoodsSum = 0;
    qint64 MaxCheckSum = 0;
    int MaxGoodsQty = 0;
};

// Client of the driver service's offline protocol: JSON objects over TCP, each framed by a 4-byte big-endian
// byte count. One instance owns one connection and holds one driver session.
//
// Every command blocks the calling thread (use it from a worker thread in the user interface) and is bounded by
// the connection's time-outs. A command returns a Result: a failure carries the driver's "description" (or the
// failure text), and ErrorCode() keeps the driver's "result" of the last command (-1 for a transport or data
// failure) for the callers that act on a particular code.
// An instance is used by one thread at a time; Connect() and Disconnect() belong to the thread that runs the
// commands (the socket is created by Connect() on the calling thread).
class TPQQuarionOfflineProtocol {
public:
    static constexpr qint64 DefaultMaxResponseSize = 64 * 1024 * 1024;

    explicit TPQQuarionOfflineProtocol(QObject* owner = nullptr);
    ~TPQQuarionOfflineProtocol();
    TPQQuarionOfflineProtocol(const TPQQuarionOfflineProtocol&) = delete;
    TPQQuarionOfflineProtocol& operator=(const TPQQuarionOfflineProtocol&) = delete;

    // Connection and log.
    Result<> Connect(const QString& ipAddress, int port, int connectTimeout = 3000, int readTimeout = 5000,
                 int readTimeoutConstant = 5000);
    void Disconnect();
    void SetLogParams(bool enabled, const QString& directory, const QString& fileName);

    // Session and information commands.
    Result<> GetDriverInfo();
    Result<> OpenSession(int deviceModel, const QString& deviceSerialNumber, int connectionType, int portNum,
                         const QString& portType, int baudRate);
    Result<> CloseSession();
    Result<> ClosePorts();
    Result<> GetBaseVer();
    Result<> GetEcrVer();
    Result<> GetCommonInfo();
    Result<> BreakOperation();
    Result<TProgressInfo> GetProgress();

    // Goods bases. Lists handed out through std::optional are set as soon as the driver answered with a
    // "result", whatever its value.
    Result<> WriteProducts(const TQuarProductCollection& products);
    Result<> ConvertBaseToBin(const TQuarProductCollection& products, const QString& baseVer, QString& base64Data);
    Result<> ReadProducts();
    Result<> GetProducts(std::optional<TQuarProductCollection>& products);
    Result<> ConvertBaseFromBin(const QString& base64Data, QString& baseVer,
                                std::optional<TQuarProductCollection>& products);

    // Sales journal. The journal is set as soon as the driver answered with a "result", whatever its value.
    Result<> ReadSales();
    Result<> GetSales(std::optional<TQuarSalesData>& salesData);
    Result<> ClearSales();
    Result<> ConvertSalesFromBin(const QString& base64Data, std::optional<TQuarSalesData>& salesData);

    // The goods-base JSON of a base version: adds "baseVer" and "base" (absent for an unknown version).
    static void ProductsToJson(const TQuarProductCollection& products, const QString& baseVer, QJsonObject& json);
    // Appends the products of "base", read as version `baseVer`; an unknown version or no "base" adds none.
    static void ProductsFromJson(const QJsonObject& json, const QString& baseVer, TQuarProductCollection& products);
    // Fills `salesData` from a sales response object (absent keys leave the fields as they are).
    static void SalesFromJson(const QJsonObject& json, TQuarSalesData& salesData);

    // "yyyy-mm-dd[ hh:nn:ss]" as the driver writes dates; blank, "2000-00-00" or invalid gives 0, an invalid
    // time part gives the date alone.
    static TDateTime ParseDriverDateTime(QStringView text);
    // The one CleanText of util: DEL and control characters removed, line breaks (CR LF, CR, LF) one blank each.
    static QString CleanText(QStringView text);
    static QString CleanText(const QString& text);  // shares `text` when there is nothing to clean
    // Indented JSON text with non-ASCII characters written literally.
    static QString JsonText(const QJsonObject& json);

    // Reading of one answer frame, without the socket. The body length of a 4-byte big-endian header; nullopt
    // when the header is short or the length is negative or above `maxSize`.
    static std::optional<qint32> ResponseLength(QByteArrayView header, qint64 maxSize);
    // The JSON document of an answer's body; a failure with the reason (for the message) when it is not JSON.
    static Result<QJsonDocument> ParseResponse(const QByteArray& body);
    // The "result" code of an answer: a number or a numeric text; nullopt when the answer carries none.
    static std::optional<qint64> ResultCode(const QJsonObject& response);

    int ErrorCode() const { return m_errorCode; }
    const TConnectionInfo& Connection() const { return m_connection; }
    const TSessionInfo& Session() const { return m_session; }
    const QString& KktBaseVer() const { return m_kktBaseVer; }
    const QString& DriverBaseVer() const { return m_driverBaseVer; }
    const TCommonInfo& CommonInfo() const { return m_commonInfo; }
    const TDriverInfo& DriverInfo() const { return m_driverInfo; }
    const TEcrVerInfo& EcrVerInfo() const { return m_ecrVerInfo; }
    const TLog& Log() const { return m_log; }
    const QString& ReadRawData() const { return m_readRawData; }
    const QString& WriteRawData() const { return m_writeRawData; }
    QObject* Owner() const { return m_owner; }

    // Largest response body accepted; a longer announced length fails the command before anything is allocated.
    qint64 maxResponseSize() const { return m_maxResponseSize; }
    void setMaxResponseSize(qint64 bytes) { m_maxResponseSize = bytes; }

private:
    enum class SessionKey { Send, Omit };

    // Runs one command: builds the request, exchanges it and checks "result". Returns the response when it
    // carried a "result" (success or not); the code and the description are kept either way.
    std::optional<QJsonObject> runCommand(const QString& command, QJsonObject request, SessionKey sessionKey);
    // One framed exchange. On a transport or data failure sets the error, writes the log entry and returns
    // nullopt.
    std::optional<QJsonObject> sendRequest(const QJsonObject& request);
    void fail(const char* kind, const QString& message);
    // The outcome of the last command: a failure with its description when its code is not 0.
    Result<> outcome() const;
    void abortConnection();
    bool isSocketConnected() const;

    bool writeAll(const QByteArray& data, int timeoutMs);
    bool readExactly(qint64 size, QByteArray& out, const class QDeadlineTimer& deadline);

    void WriteLog(const QString& message) const;
    QString logMonthFolder() const;
    void onTcpDisconnected();

    QObject* m_owner = nullptr;
    std::unique_ptr<QTcpSocket> m_tcpClient;
    int m_errorCode = 0;
    QString m_errorMessage;  // the description of the last command, or its failure text
    TConnectionInfo m_connection;
    TSessionInfo m_session;
    QString m_kktBaseVer;
    QString m_driverBaseVer;
    TDriverInfo m_driverInfo;
    TCommonInfo m_commonInfo;
    TEcrVerInfo m_ecrVerInfo;
    TLog m_log;
    QString m_readRawData;
    QString m_writeRawData;
    qint64 m_maxResponseSize = DefaultMaxResponseSize;
};
