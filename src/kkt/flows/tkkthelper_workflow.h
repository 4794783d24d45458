#pragma once

// The parts every register workflow of TKKTHelper shares: the driver contact, the session, the version and VAT
// checks, the polling of the driver's long operations and the file helpers. Private to the workflow sources.

#include "db/store/tdbhelper.h"
#include "kkt/flows/kktflowconvert.h"
#include "kkt/flows/tkkthelper.h"
#include "kkt/protocol/drivermessages.h"
#include "model/taxrules.h"
#include "util/commonhelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace kkt::workflow {

using namespace Qt::StringLiterals;

inline const QString crlf = QStringLiteral("\r\n");

inline qint64 ver(QStringView text)
{
    return TCommonHelper::VerToInt(text);
}

inline QString driverUpdateText()
{
    return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
}

inline QString resetHint()
{
    return u" "_s + crlf + crlf + u"При возникновении ошибки на ККТ необходимо "_s + crlf +
           u"сбросить ее вручную на клавиатуре кассы"_s;
}

inline QString withoutQuotes(QString name)
{
    return name.remove(u'"');
}

// Standard Base64 only; anything else is refused instead of being decoded to damaged bytes.
inline std::optional<QByteArray> decodeBase64(const QString& text)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.isEmpty())
        return std::nullopt;
    return *result;
}

// The stop message of the two reads (two blanks after the first point, unlike the write's).
inline QString readStopText()
{
    return u"Операция прервана.  \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить "
           u"ее вручную на клавиатуре кассы."_s;
}

// The progress text of a finished operation.
inline QString doneText()
{
    return u"Операция успешно завершена"_s;
}

}  // namespace kkt::workflow

using namespace kkt::workflow;

// One run of a workflow: the driver connection, the session and the stop flag. Closes what it opened when it
// goes, whatever path the workflow took.
class TKKTHelper::Workflow {
public:
    Workflow(TKKTHelper& helper, const TQuarKKT& kkt) : h(helper), ecr(*helper.m_ecr), kkt(kkt) {}
    ~Workflow() { close(); }

    TKKTHelper& h;
    TPQQuarionOfflineProtocol& ecr;
    const TQuarKKT& kkt;
    bool stop = false;
    bool connected = false;

    void progress(int value, int max, const QString& text) { h.DoProgress(kkt, value, max, text, stop); }

    // CloseSession when a session is open, then Disconnect.
    void close()
    {
        if (ecr.Session().Opened)
            (void)ecr.CloseSession();
        disconnect();
    }
    void disconnect()
    {
        if (connected) {
            ecr.Disconnect();
            connected = false;
        }
    }
    Result<> fail(const QString& message)
    {
        close();
        return Failure(message);
    }

    // Connects to the driver and checks what it is. `prefixInfoFailure`: a failed GetDriverInfo other than the
    // two known texts is shown after the connection-error line.
    Result<> contactDriver(bool prefixInfoFailure)
    {
        progress(0, 0, u"Установка соединения с драйвером ..."_s);
        pause(250);
        if (Result<> joined = ecr.Connect(h.m_driverIP, h.m_driverPort, h.m_connectTimeout, h.m_readTimeout,
                                          h.m_readTimeoutConstant);
            !joined) {
            const QString message = kkt::connectFailureText(joined.error(), h.m_driverIP, h.m_driverPort);
            ecr.Disconnect();
            return fail(message);
        }
        connected = true;
        if (const Result<> info = ecr.GetDriverInfo(); !info) {
            const QString& text = info.error();
            // The client words its read time-out as "... (Read timed out)"; the driver's own "Read Timeout"
            // means the same: nobody answers on the driver's port.
            if (text == u"Read Timeout" || text.endsWith(u"(Read timed out)"))
                return fail(kkt::driverNotAnsweringText(h.m_driverIP, h.m_driverPort));
            if (!prefixInfoFailure && text != u"Неизвестная команда")
                return fail(text);
            return fail(kkt::driverInfoFailureText(text, h.m_driverIP, h.m_driverPort));
        }
        const QString rejection = kkt::driverInfoRejectionText(ecr.DriverInfo());
        if (!rejection.isEmpty())
            return fail(rejection);
        return {};
    }

    QString protocolMessage(int major) const
    {
        return major < h.m_supportedKktProtocolVer ? driverUpdateText()
                                                   : u"Необходимо обновить программу \"Vestrola\""_s;
    }

    // The driver's own versions for the file targets (no session).
    Result<> checkDriverForFile()
    {
        const TDriverInfo& info = ecr.DriverInfo();
        if (ver(info.DriverBaseVer) < ver(kkt.KktBaseVer))
            return fail(driverUpdateText());
        if (info.ProtocolVerMajor != h.m_supportedKktProtocolVer)
            return fail(protocolMessage(info.ProtocolVerMajor));
        return {};
    }

    // Splits the port name, opens the session (one retry after "ClosePorts" when the port is held) and checks
    // the session's protocol.
    Result<> openSession(const QString& portName)
    {
        QString portType;
        int portNum = 0;
        if (portName.isEmpty()) {
            portType = kkt.PortType;
            portNum = kkt.PortNum;
        } else {
            for (const QString& word : {u"COM"_s, u"ttyUSB"_s, u"ttyACM"_s, u"ttyS"_s, u"rfcomm"_s}) {
                if (portName.contains(word)) {
                    portType = word;
                    bool ok = false;
                    portNum = QString(portName).remove(word).toInt(&ok);
                    if (!ok)
                        portNum = kkt.PortNum;
                    break;
                }
            }
        }
        progress(0, 0, u"Установка соединения с ККТ ..."_s);
        pause(500);
        Result<> opened = ecr.OpenSession(kkt.Model, kkt.FactoryNum, 0, portNum, portType, 115200);
        if (!opened && ecr.ErrorCode() == -217) {
            (void)ecr.ClosePorts();
            opened = ecr.OpenSession(kkt.Model, kkt.FactoryNum, 0, portNum, portType, 115200);
        }
        if (!opened)
            return fail(opened.error());
        if (ecr.Session().ProtocolVerMajor != h.m_supportedKktProtocolVer)
            return fail(protocolMessage(ecr.Session().ProtocolVerMajor));
        return {};
    }

    // The register's base version against the application, the driver and the register card.
    Result<> checkBaseVersions(bool appMessageWithPoint)
    {
        if (Result<> read = ecr.GetBaseVer(); !read)
            return fail(read.error());
        const QString r = ecr.KktBaseVer();
        const bool aboveApp = ver(r) > ver(h.m_supportedKktMaxBaseVers);
        const bool aboveDriver = ver(r) > ver(ecr.DriverBaseVer());
        const QString head = u"База товаров ККТ имеет версию \""_s + r + u"\". Эта версия "_s + crlf;
        if (aboveApp && aboveDriver)
            return fail(head + u"не поддерживается установленной программой "_s + crlf + u"и драйвером. "_s + crlf +
                        crlf + u"Необходимо обновить программу \"Vestrola\" и \"Драйвер ККТ Кварион\"."_s);
        if (aboveApp)
            return fail(head + u"не поддерживается установленной программой. "_s + crlf + crlf +
                        (appMessageWithPoint ? u"Необходимо обновить программу \"Vestrola\"."_s
                                             : u"Необходимо обновить программу \"Vestrola\". "_s));
        if (aboveDriver)
            return fail(head + u"не поддерживается установленным драйвером. "_s + crlf + crlf +
                        u"Необходимо обновить \"Драйвер ККТ Кварион\"."_s);
        if (ver(r) != ver(kkt.KktBaseVer)) {
            QString message = u"Версия базы в параметрах ККТ программы ("_s + kkt.KktBaseVer + u")"_s + crlf +
                              u"не совпадает с версией базы в самой ККТ ("_s + r + u")."_s + crlf +
                              u"Для продолжения необходимо изменить версию базы"_s + crlf +
                              u"в параметрах ККТ программы."_s;
            if (ver(r) < ver(kkt.KktBaseVer))
                message += crlf + u"Либо обновить ПО ККТ до соответствующей версии."_s;
            return fail(message);
        }
        return {};
    }

    // The VAT 22 % rules; `checkDriver` false when the driver takes no part (FTP with CSV files).
    Result<> check22(const TQuarProductCollection& products, const QString& dateMessage, bool checkDriver)
    {
        if (!anyTaxRateOf(products, TaxRateGroup::Vat22))
            return {};
        if (!baseVerAllowsVat22(kkt.KktBaseVer))
            return fail(vat22NotSupportedText(kkt.KktBaseVer));
        if (checkDriver && !kkt::driverAllowsVat22(ecr.DriverInfo()))
            return fail(kkt::driverTooOldForVat22Text());
        if (h.today() < vat22StartDate())
            return fail(dateMessage);
        return {};
    }

    // VAT checks of the file targets against the card's base version.
    Result<> checkTaxForFile(const TQuarProductCollection& products, bool checkDriver)
    {
        if (anyTaxRateOf(products, TaxRateGroup::Vat5And7) && !baseVerAllowsVat5And7(kkt.KktBaseVer))
            return fail(vat5And7NotSupportedText(kkt.KktBaseVer));
        return check22(products, u"НДС 22% можно будет записать в ККТ начиная с 01.01.2026 г."_s, checkDriver);
    }

    // VAT checks of the port target against the register itself.
    Result<> checkTaxForRegister(const TQuarProductCollection& products)
    {
        const QString r = ecr.KktBaseVer();
        if (anyTaxRateOf(products, TaxRateGroup::Vat5And7)) {
            const QString ffd = ecr.Session().FFDTotalVer;
            const bool ffd105 = ffd == u"1.05" || ffd == u"1.0.5";
            const QString head =
                u"Для работы с НДС 5%,7% необходимо обновить ПО ККТ.\r\nДата выпуска ПО ККТ должна быть "_s;
            if (!ffd105 && ver(r) < ver(u"0.5.1"))
                return fail(head + u"16.12.2024 или выше."_s);
            if (ffd105 && ver(r) < ver(u"0.3.1")) {
                if (Result<> read = ecr.GetEcrVer(); !read)
                    return fail(read.error());
                switch (ecr.EcrVerInfo().FwBuild) {
                    case 1000:
                    case 2000:
                    case 3000:
                    case 4000:
                        return fail(head + u"21.02.2025 или выше."_s);
                    case 1020:
                    case 2020:
                    case 3020:
                    case 4020:
                    case 4040:
                        return fail(head + u"16.01.2025 или выше."_s);
                    default:
                        return fail(u"Данная версия ПО ККТ не поддерживает работу с НДС 5%,7%"_s);
                }
            }
        }
        return check22(products,
                       u"В списке товаров для загрузки в ККТ присутствуют\r\nтовары с НДС 22%. Эту налоговую ставку "
                       u"можно будет\r\nзаписать в ККТ только начиная с 01.01.2026 г."_s,
                       true);
    }

    // Polls the driver's long operation until it ends or the user stops it. Returns the final answer (OperStatus
    // 0 = done, otherwise failed with its Description), or the failure of the workflow.
    Result<TProgressInfo> poll(const QString& progressText, const QString& stopMessage)
    {
        const int interval = int(1000 * pauseScale());
        QElapsedTimer sincePoll;
        bool first = true;
        for (;;) {
            if (stop) {
                (void)ecr.BreakOperation();
                return failureOf(fail(stopMessage));
            }
            if (!first && sincePoll.elapsed() < interval) {
                const qint64 rest = interval - sincePoll.elapsed();
                std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(rest, 1, 50)));
                continue;
            }
            first = false;
            sincePoll.start();
            Result<TProgressInfo> answer = ecr.GetProgress();
            if (!answer)
                return failureOf(fail(answer.error()));
            progress(answer->Progress, 100, progressText);
            if (answer->OperStatus != -1)
                return answer;
        }
    }

    // A failed long operation: the driver's text, with the reset hint for a busy channel.
    Result<> failOperation(const QString& message)
    {
        return fail(message.contains(u"Канал: Занят") ? message + resetHint() : message);
    }

    // Writes the Base64 text of a converted base to `path` whole (or not at all).
    Result<> writeBase64File(const QString& base64, const QString& path)
    {
        const auto bytes = decodeBase64(base64);
        if (!bytes)
            return fail(u"Драйвер ККТ вернул данные файла базы в неверном формате (не Base64)."_s);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            return fail(u"Не удается записать файл \""_s + QDir::toNativeSeparators(path) + u"\""_s + crlf +
                        file.errorString());
        return {};
    }

    // The whole file as standard Base64.
    Result<QString> readFileBase64(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failureOf(fail(u"Не удается открыть файл \""_s + QDir::toNativeSeparators(path) + u"\""_s + crlf +
                                  file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failureOf(fail(u"Не удается прочитать файл \""_s + QDir::toNativeSeparators(path) + u"\""_s +
                                  crlf + file.errorString()));
        return QString::fromLatin1(bytes.toBase64());
    }
};
