/*
 * Runs three blocking workflows: writing a goods base to a register, a file or an FTP server,
 * reading a base back, and reading the sales journal. Each one creates a Workflow object that
 * drives the helper's protocol client through contact, version checks, the transfer and the
 * closing steps. Long register operations are started by one command, then polled until they end,
 * and only then is the result fetched. A failing step stores its message in m_errorMessage, closes
 * the connection and returns false, so callers simply pass the false on. The port name chooses
 * between register, file and FTP.
 */
#include "db/tdbhelper.h"
#include "kkt/drivermessages.h"
#include "kkt/kktflowconvert.h"
#include "kkt/tkkthelper.h"
#include "model/taxrules.h"
#include "util/commonhelper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString crlf = u"\r\n"_s;

// Versions are compared as numbers because text order misleads: as text, "3.9" sorts after "3.10".
qint64 ver(QStringView text)
{
    return TCommonHelper::VerToInt(text);
}

QString driverUpdateText()
{
    return u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;
}

QString resetHint()
{
    return u" "_s + crlf + crlf + u"При возникновении ошибки на ККТ необходимо "_s + crlf +
           u"сбросить ее вручную на клавиатуре кассы"_s;
}

// True when at least one product has one of the codes. An empty list gives false, so an empty base
// passes the tax checks.
bool hasTaxCode(const TQuarProductCollection& products, std::initializer_list<int> codes)
{
    return std::any_of(products.begin(), products.end(), [&](const TQuarProduct& p) {
        return std::find(codes.begin(), codes.end(), p.TaxCode) != codes.end();
    });
}

// Removes every double quote, not just an enclosing pair, so a path typed in quotes can be opened.
QString withoutQuotes(QString name)
{
    return name.remove(u'"');
}

// Standard Base64 only; anything else is refused instead of being decoded to damaged bytes.
std::optional<QByteArray> decodeBase64(const QString& text)
{
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without error to zero bytes, so it needs its own test; otherwise an empty
    // file would be written as if the conversion had worked.
    if (!result || text.isEmpty())
        return std::nullopt;
    return *result;
}

}  // namespace

// One run of a workflow: the driver connection, the session and the stop flag. Closes what it opened when it
// goes, whatever path the workflow took.
class TKKTHelper::Workflow {
public:
    // Holds references only: the helper, its protocol client and the register card must outlive
    // the run.
    Workflow(TKKTHelper& helper, const TQuarKKT& kkt) : h(helper), ecr(*helper.m_ecr), kkt(kkt) {}
    // Covers early returns and exceptions. Running after an explicit close() does no harm, because
    // disconnect() checks its flag.
    ~Workflow() { close(); }

    TKKTHelper& h;
    TPQQuarionOfflineProtocol& ecr;
    const TQuarKKT& kkt;
    // Handed to DoProgress with every progress step; poll() is the one place that acts on it.
    bool stop = false;
    // Set only after Connect() succeeded, and makes a repeated disconnect() do nothing.
    bool connected = false;

    void progress(int value, int max, const QString& text) { h.DoProgress(kkt, value, max, text, stop); }

    // CloseSession when a session is open, then Disconnect.
    void close()
    {
        // The session goes first, since CloseSession is itself a command that needs the TCP
        // connection.
        if (ecr.Session().Opened)
            ecr.CloseSession();
        disconnect();
    }
    // Drops the connection alone. The file and FTP flows use it directly because they never open a
    // session.
    void disconnect()
    {
        if (connected) {
            ecr.Disconnect();
            connected = false;
        }
    }
    bool fail(const QString& message)
    {
        // The message is stored before close(), because CloseSession replaces the client's last
        // error text, from which many callers take their message. The constant false lets a caller
        // write "return fail(...)".
        h.m_errorMessage = message;
        close();
        return false;
    }

    // Connects to the driver and checks what it is. `prefixInfoFailure`: a failed GetDriverInfo other than the
    // two known texts is shown after the connection-error line.
    bool contactDriver(bool prefixInfoFailure)
    {
        progress(0, 0, u"Установка соединения с драйвером ..."_s);
        pause(250);
        if (!ecr.Connect(h.m_driverIP, h.m_driverPort, h.m_connectTimeout, h.m_readTimeout, h.m_readTimeoutConstant)) {
            // The text is built from the client's error state, so it is taken before Disconnect().
            // That call is explicit because `connected` is still false here and close() would skip
            // it.
            const QString message = kkt::connectFailureText(ecr, h.m_driverIP, h.m_driverPort);
            ecr.Disconnect();
            return fail(message);
        }
        connected = true;
        if (!ecr.GetDriverInfo()) {
            const QString& text = ecr.ErrorMessage();
            // The client words its read time-out as "... (Read timed out)"; the driver's own "Read Timeout"
            // means the same: nobody answers on the driver's port.
            if (text == u"Read Timeout" || text.endsWith(u"(Read timed out)"))
                return fail(kkt::driverNotAnsweringText(h.m_driverIP, h.m_driverPort));
            // WriteBase passes true, the two reading flows false. The unknown-command answer gets
            // the longer text in both cases.
            if (!prefixInfoFailure && text != u"Неизвестная команда")
                return fail(text);
            return fail(kkt::driverInfoFailureText(ecr, h.m_driverIP, h.m_driverPort));
        }
        // An empty text means that the driver is accepted.
        const QString rejection = kkt::driverInfoRejectionText(ecr.DriverInfo());
        if (!rejection.isEmpty())
            return fail(rejection);
        return true;
    }

    // Names the side that is behind: with supported version 3, a major of 2 asks for a newer
    // driver and 4 for a newer program. Callers use it only after finding the two different, so
    // equality does not arise.
    QString protocolMessage(int major) const
    {
        return major < h.m_supportedKktProtocolVer ? driverUpdateText()
                                                   : u"Необходимо обновить программу \"Vestrola\""_s;
    }

    // The driver's own versions for the file targets (no session).
    bool checkDriverForFile()
    {
        const TDriverInfo& info = ecr.DriverInfo();
        // No register is connected here, so the card's base version stands in for it. The driver
        // may be newer than the card, but not older.
        if (ver(info.DriverBaseVer) < ver(kkt.KktBaseVer))
            return fail(driverUpdateText());
        if (info.ProtocolVerMajor != h.m_supportedKktProtocolVer)
            return fail(protocolMessage(info.ProtocolVerMajor));
        return true;
    }

    // Splits the port name, opens the session (one retry after "ClosePorts" when the port is held) and checks
    // the session's protocol.
    bool openSession(const QString& portName)
    {
        QString portType;
        int portNum = 0;
        // Without a port name the card's own type and number are used. A name that contains none
        // of the known words leaves an empty type and number 0.
        if (portName.isEmpty()) {
            portType = kkt.PortType;
            portNum = kkt.PortNum;
        } else {
            for (const QString& word : {u"COM"_s, u"ttyUSB"_s, u"ttyACM"_s, u"ttyS"_s, u"rfcomm"_s}) {
                if (portName.contains(word)) {
                    portType = word;
                    bool ok = false;
                    // "COM3" gives type COM and number 3. "/dev/ttyUSB0" leaves "/dev/0", which is
                    // not a number, so the card's PortNum is used instead.
                    portNum = QString(portName).remove(word).toInt(&ok);
                    if (!ok)
                        portNum = kkt.PortNum;
                    break;
                }
            }
        }
        progress(0, 0, u"Установка соединения с ККТ ..."_s);
        pause(500);
        // Connection type 0 selects the serial port, so portType and portNum are what identify the
        // register's port.
        bool opened = ecr.OpenSession(kkt.Model, kkt.FactoryNum, 0, portNum, portType, 115200);
        // Only the code for a held port earns a retry, and only one. The result of ClosePorts is
        // not examined, as the second OpenSession shows whether it helped.
        if (!opened && ecr.ErrorCode() == -217) {
            ecr.ClosePorts();
            opened = ecr.OpenSession(kkt.Model, kkt.FactoryNum, 0, portNum, portType, 115200);
        }
        if (!opened)
            return fail(ecr.ErrorMessage());
        // Checks the protocol reported for the session with this register, whereas
        // checkDriverForFile() looks at the driver's own.
        if (ecr.Session().ProtocolVerMajor != h.m_supportedKktProtocolVer)
            return fail(protocolMessage(ecr.Session().ProtocolVerMajor));
        return true;
    }

    // The register's base version against the application, the driver and the register card.
    bool checkBaseVersions(bool appMessageWithPoint)
    {
        // Needs an open session and has to come before checkTaxForRegister(), which reads the
        // KktBaseVer obtained here.
        if (!ecr.GetBaseVer())
            return fail(ecr.ErrorMessage());
        const QString r = ecr.KktBaseVer();
        // A version equal to the limit is accepted. Both limits are tested before the card is
        // compared, so the user is not told to set the card to a version that the program or the
        // driver cannot handle.
        const bool aboveApp = ver(r) > ver(h.m_supportedKktMaxBaseVers);
        const bool aboveDriver = ver(r) > ver(ecr.DriverBaseVer());
        const QString head = u"База товаров ККТ имеет версию \""_s + r + u"\". Эта версия "_s + crlf;
        if (aboveApp && aboveDriver)
            return fail(head + u"не поддерживается установленной программой "_s + crlf + u"и драйвером. "_s + crlf +
                        crlf + u"Необходимо обновить программу \"Vestrola\" и \"Драйвер ККТ Кварион\"."_s);
        // The two variants differ only in a trailing blank; both end with a full stop.
        if (aboveApp)
            return fail(head + u"не поддерживается установленной программой. "_s + crlf + crlf +
                        (appMessageWithPoint ? u"Необходимо обновить программу \"Vestrola\"."_s
                                             : u"Необходимо обновить программу \"Vestrola\". "_s));
        if (aboveDriver)
            return fail(head + u"не поддерживается установленным драйвером. "_s + crlf + crlf +
                        u"Необходимо обновить \"Драйвер ККТ Кварион\"."_s);
        // The card must match exactly in either direction, since later steps use the card's
        // version in place of the register's.
        if (ver(r) != ver(kkt.KktBaseVer)) {
            QString message = u"Версия базы в параметрах ККТ программы ("_s + kkt.KktBaseVer + u")"_s + crlf +
                              u"не совпадает с версией базы в самой ККТ ("_s + r + u")."_s + crlf +
                              u"Для продолжения необходимо изменить версию базы"_s + crlf +
                              u"в параметрах ККТ программы."_s;
            // Updating the register is offered only when it is the older side: with 0.3 in the
            // register and 0.5 on the card the line is added, the other way round it is not.
            if (ver(r) < ver(kkt.KktBaseVer))
                message += crlf + u"Либо обновить ПО ККТ до соответствующей версии."_s;
            return fail(message);
        }
        return true;
    }

    // The VAT 22 % rules; `checkDriver` false when the driver takes no part (FTP with CSV files).
    bool check22(const TQuarProductCollection& products, const QString& dateMessage, bool checkDriver)
    {
        // A base without these codes skips all the rules below, so an old driver or an early date
        // does not block it.
        if (!hasTaxCode(products, {11, 12}))
            return true;
        // For the port target the card's version can be used as well, because checkBaseVersions()
        // has already found it equal to the register's.
        if (!baseVerAllowsVat22(kkt.KktBaseVer))
            return fail(vat22NotSupportedText(kkt.KktBaseVer));
        if (checkDriver && ver(ecr.DriverInfo().DriverVer) < ver(u"1.14.0.719"))
            return fail(
                u"Для работы с НДС 22% необходимо обновить \"Драйвер\r\nККТ Кварион\" до версии 1.14.0.719 или выше"_s);
        // 31.12.2025 is still refused and 01.01.2026 passes. The date comes from the helper's
        // today(), not directly from the system clock.
        if (h.today() < QDate(2026, 1, 1))
            return fail(dateMessage);
        return true;
    }

    // VAT checks of the file targets against the card's base version.
    bool checkTaxForFile(const TQuarProductCollection& products, bool checkDriver)
    {
        // Codes 7 to 10 depend only on the card's base version; the driver's version matters only
        // for the 22 % codes.
        if (hasTaxCode(products, {7, 8, 9, 10}) && !baseVerAllowsVat5And7(kkt.KktBaseVer))
            return fail(vat5And7NotSupportedText(kkt.KktBaseVer));
        return check22(products, u"НДС 22% можно будет записать в ККТ начиная с 01.01.2026 г."_s, checkDriver);
    }

    // VAT checks of the port target against the register itself.
    bool checkTaxForRegister(const TQuarProductCollection& products)
    {
        const QString r = ecr.KktBaseVer();
        if (hasTaxCode(products, {7, 8, 9, 10})) {
            const QString ffd = ecr.Session().FFDTotalVer;
            // The same format version is recognised in two spellings. It decides which minimum
            // base version applies: 0.3.1 for this format, 0.5.1 for any other.
            const bool ffd105 = ffd == u"1.05" || ffd == u"1.0.5";
            const QString head =
                u"Для работы с НДС 5%,7% необходимо обновить ПО ККТ.\r\nДата выпуска ПО ККТ должна быть "_s;
            if (!ffd105 && ver(r) < ver(u"0.5.1"))
                return fail(head + u"16.12.2024 или выше."_s);
            if (ffd105 && ver(r) < ver(u"0.3.1")) {
                // Asked only once the register is known to be too old. The build number just
                // selects the wording, as every branch of the switch fails.
                if (!ecr.GetEcrVer())
                    return fail(ecr.ErrorMessage());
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
        // The driver always takes part in a port transfer, so its version is checked too.
        return check22(products,
                       u"В списке товаров для загрузки в ККТ присутствуют\r\nтовары с НДС 22%. Эту налоговую ставку "
                       u"можно будет\r\nзаписать в ККТ только начиная с 01.01.2026 г."_s,
                       true);
    }

    // Polls the driver's long operation until it ends or the user stops it. Returns the final OperStatus
    // (0 = done, otherwise failed with ecr.ErrorMessage()), or nullopt when the workflow has already failed.
    std::optional<int> poll(const QString& progressText, const QString& stopMessage, int& lastProgress)
    {
        // The pause between two queries is one second multiplied by pauseScale().
        const int interval = int(1000 * pauseScale());
        QElapsedTimer sincePoll;
        bool first = true;
        for (;;) {
            // Tested before every wait slice and every query. BreakOperation goes out before
            // fail(), which closes the session the command needs.
            if (stop) {
                ecr.BreakOperation();
                fail(stopMessage);
                return std::nullopt;
            }
            // The first query goes out at once; `first` also keeps elapsed() from being read on a
            // timer that has not been started.
            if (!first && sincePoll.elapsed() < interval) {
                const qint64 rest = interval - sincePoll.elapsed();
                // Waiting in slices of at most 50 ms keeps the loop returning to the stop test:
                // with 700 ms left it sleeps 50, with 20 ms left it sleeps 20. The lower bound of
                // 1 covers time running out between the two elapsed() calls.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(rest, 1, 50)));
                continue;
            }
            first = false;
            // Restarted before the request, so the time the driver takes to answer counts towards
            // the interval.
            sincePoll.start();
            QString refer;
            int operStatus = 0;
            if (!ecr.GetProgress(refer, lastProgress, operStatus)) {
                fail(ecr.ErrorMessage());
                return std::nullopt;
            }
            progress(lastProgress, 100, progressText);
            // -1 means still running. Any other value ends the loop, and the caller must tell 0
            // from a failure.
            if (operStatus != -1)
                return operStatus;
        }
    }

    // A failed long operation: the driver's text, with the reset hint for a busy channel.
    bool failOperation(const QString& message)
    {
        // The hint is added only when the driver's text contains the busy-channel phrase, matched
        // exactly and with case.
        return fail(message.contains(u"Канал: Занят") ? message + resetHint() : message);
    }

    // Writes the Base64 text of a converted base to `path` whole (or not at all).
    bool writeBase64File(const QString& base64, const QString& path)
    {
        // Decoded before the file is opened, so a damaged answer leaves an existing file as it
        // was.
        const auto bytes = decodeBase64(base64);
        if (!bytes)
            return fail(u"Драйвер ККТ вернул данные файла базы в неверном формате (не Base64)."_s);
        QSaveFile file(path);
        // A short write counts as a failure. QSaveFile replaces the target only in commit(), so
        // any earlier failure keeps the old file.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
            return fail(u"Не удается записать файл \""_s + QDir::toNativeSeparators(path) + u"\""_s + crlf +
                        file.errorString());
        return true;
    }

    // The whole file as standard Base64.
    std::optional<QString> readFileBase64(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(u"Не удается открыть файл \""_s + QDir::toNativeSeparators(path) + u"\""_s + crlf +
                 file.errorString());
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        // readAll() returns whatever it got before an error, so without this test a partly read
        // file would go on to the driver as if complete.
        if (file.error() != QFileDevice::NoError) {
            fail(u"Не удается прочитать файл \""_s + QDir::toNativeSeparators(path) + u"\""_s + crlf +
                 file.errorString());
            return std::nullopt;
        }
        return QString::fromLatin1(bytes.toBase64());
    }
};

// --- Writing a base ------------------------------------------------------------------------------------------

bool TKKTHelper::WriteBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                           bool NeedSynchronize)
{
    // Runs before KKT is dereferenced and outside the try block, so an exception from it goes to
    // the caller instead of becoming an error message.
    checkGuards(KKT);
    m_needSynchronize = NeedSynchronize;
    m_errorMessage.clear();
    // Declared outside the try block so that the handler at the end can still call fail() on it.
    Workflow w(*this, *KKT);
    try {
        w.progress(0, 0, u"Подготовка данных ..."_s);

        TQuarProductCollection products;
        {
            // The list is loaded before the driver is contacted, so a database failure needs no
            // connection. The sort order matters: if the limit applies, the products at the end of
            // that order are left out.
            const auto all =
                m_dbHelper->GetProdList(KKT->BaseID, QString(), false, m_prodListSortField, m_prodListSortDir);
            if (!all)
                return w.fail(m_dbHelper->ErrorMessage());
            // An unset limit is the registers' own one: a base is never cut to nothing by a missing setting.
            const int limit = m_kktMaxBaseSize > 0 ? m_kktMaxBaseSize : DefaultKktMaxBaseSize;
            // With 20000 products and a limit of 15000, the first 15000 are kept.
            const int count = std::min(all->Count(), limit);
            products.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                products.Add(kkt::flow::toQuarProduct(all->Items(i)));
        }
        pause(1000);

        // Any name that is neither the file nor the FTP one is treated as a register port,
        // including an empty name.
        const bool toFile = PortName == filePortName();
        const bool toFtp = PortName == ftpPortName();
        const bool ftpCsv = toFtp && KKT->FtpFileType == 1;
        // A CSV upload needs no conversion by the driver, so that flow never connects to it.
        if (!ftpCsv && !w.contactDriver(true))
            return false;

        if (!toFile && !toFtp) {
            // The order matters: the base version is read through the session, and the tax check
            // uses both that version and the session's FFD version. The || chain stops at the
            // first failure, which has already stored its message.
            if (!w.openSession(PortName) || !w.checkBaseVersions(false) || !w.checkTaxForRegister(products))
                return false;
            w.progress(0, 0, u"Загрузка данных ..."_s);
            pause(500);
            if (!WriteProductsAndPoll(w, products))
                return false;
            return true;
        }

        if (toFile) {
            if (!w.checkDriverForFile() || !w.checkTaxForFile(products, true))
                return false;
            if (OutputFileName.isEmpty())
                return w.fail(u"В параметрах ККТ не указан исходящий файл"_s);
            w.progress(0, 0, u"Запись данных в файл ..."_s);
            pause(500);
            QString base64;
            // The driver converts the list into the binary form of the card's base version and
            // returns it as Base64 text.
            if (!m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64))
                return w.fail(m_ecr->ErrorMessage());
            if (!w.writeBase64File(base64, withoutQuotes(OutputFileName)))
                return false;
            w.progress(100, 100, u"Операция успешно завершена"_s);
            pause(500);
            // No session was opened on this path, so dropping the connection is enough.
            w.disconnect();
            return true;
        }

        // FTP server.
        if (!ftpCsv && !w.checkDriverForFile())
            return false;
        // With CSV the driver version is left out of the check, because no driver information has
        // been fetched.
        if (!w.checkTaxForFile(products, !ftpCsv))
            return false;
        w.progress(0, 0, u"Подготовка данных ..."_s);
        pause(500);
        QString dir = m_appDataDir;
        // An empty application folder stays empty, which makes the temporary name relative to the
        // current directory.
        if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(QDir::separator()))
            dir += u'/';
        const QString tempFile = dir + (ftpCsv ? u"temp.csv"_s : u"temp.cfg"_s);
        // Clears a leftover of an earlier run; the guard on the next line deletes the new file on
        // every way out, including failures and exceptions.
        QFile::remove(tempFile);
        const auto removeTemp = qScopeGuard([&] { QFile::remove(tempFile); });
        // Configuration files are built from `products` by the driver. The CSV branch exports
        // straight from the database by BaseID, so there `products` feeds only the tax check.
        if (!ftpCsv) {
            QString base64;
            if (!m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64))
                return w.fail(m_ecr->ErrorMessage());
            // The driver is finished once the data is converted, so its connection is not held
            // during the upload.
            w.disconnect();
            if (!w.writeBase64File(base64, tempFile))
                return false;
        } else if (!m_dbHelper->ExportToCSV(KKT->BaseID, tempFile, QString(), false, m_csvExpFieldList,
                                            m_csvExpSeparator, m_csvExpCommaValues, m_csvExpCodePage, m_csvExpExtStr,
                                            m_prodListSortField, m_prodListSortDir)) {
            return w.fail(m_dbHelper->ErrorMessage());
        }
        w.progress(0, 0, u"Соединение с FTP-сервером ..."_s);
        pause(500);
        const QString password = TCommonHelper::UnscramblePassword(KKT->UserPass);
        // The URLs carry the password: they go only to the FTP helper, never into a message or a log.
        const auto hidePassword = [&](QString message) {
            // An empty search text would match at every position and scatter asterisks through the
            // whole message. Otherwise "login abc failed" with password abc becomes "login ***
            // failed".
            if (!password.isEmpty())
                message.replace(password, u"***"_s);
            return message;
        };
        const QString server = u"ftp://"_s + KKT->UserName + u':' + password + u'@' + KKT->IPAddr;
        int errorCode = 0;
        QString errorMessage;
        // Tried before the transfer, so a failing connection or login is reported before any data
        // is sent.
        if (!TFtpHelper::ChangeWorkingDir(server + u'/', 10, errorCode, errorMessage))
            return w.fail(hidePassword(errorMessage));
        w.progress(0, 0, u"Передача данных на сервер ..."_s);
        pause(500);
        // FtpKktID "K1" and FactoryNum "123" give a path ending in "K1/123_BPC.csv" for CSV and
        // "K1/123_BPC.cfg" otherwise.
        const QString target = server + u"/OrbelixKKM/FTP/"_s + KKT->FtpKktID + u'/' + KKT->FactoryNum + u"_BPC."_s +
                               (ftpCsv ? u"csv"_s : u"cfg"_s);
        // Upload progress bypasses the workflow: the value returned by DoFtpWriteProgress goes to
        // the FTP helper, and the stop flag is not consulted.
        const TFtpFileTransferProgress onUpload = [this](qint64 value, qint64 max) {
            return DoFtpWriteProgress(value, max);
        };
        if (!TFtpHelper::WriteFileToFtpEx(tempFile, target, 10, onUpload, errorCode, errorMessage))
            return w.fail(hidePassword(errorMessage));
        pause(500);
        w.progress(100, 100, u"Операция успешно завершена"_s);
        pause(500);
        return true;
    } catch (const std::exception& e) {
        // Makes an exception look like any other failed step: the text is stored, the connection
        // closed and false returned.
        return w.fail(QString::fromUtf8(e.what()));
    }
}

bool TKKTHelper::WriteProductsAndPoll(Workflow& w, const TQuarProductCollection& products)
{
    // Success here only means that the driver accepted the job; poll() finds out how it ended.
    if (!m_ecr->WriteProducts(products))
        return w.fail(m_ecr->ErrorMessage());
    // poll() leaves the last reported percentage here, and the closing progress message shows it
    // again.
    int progress = 0;
    const auto status = w.poll(u"Загрузка данных ..."_s,
                               u"Операция прервана. \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее "
                               u"вручную на клавиатуре кассы."_s,
                               progress);
    // nullopt means poll() has already called fail(), so a further message would overwrite the
    // right one.
    if (!status)
        return false;
    // Copied before close(), whose CloseSession would replace the operation's text with its own.
    const QString message = m_ecr->ErrorMessage();
    w.close();
    // Tested after closing, so the session is released whether the operation succeeded or failed.
    if (*status != 0)
        return w.failOperation(message);
    w.progress(progress, 100, u"Операция успешно заврешена"_s);
    pause(500);
    return true;
}

// --- Reading a base ------------------------------------------------------------------------------------------

namespace {
// Shared by the port branches of ReadBase and ReadSales.
const QString readStopMessage =
    u"Операция прервана.  \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить "
    u"ее вручную на клавиатуре кассы."_s;
}

bool TKKTHelper::ReadBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                          bool NeedSynchronize)
{
    checkGuards(KKT);
    m_errorMessage.clear();
    // Refused before a Workflow exists, so the message is set directly and there is no connection
    // to close.
    if (PortName == ftpPortName()) {
        m_errorMessage = u"Операция чтения базы товаров недоступна для FTP-сервера"_s;
        return false;
    }
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        if (!w.contactDriver(false))
            return false;

        if (PortName != filePortName()) {
            // Reading makes no tax checks; the versions alone decide whether the base can be
            // taken.
            if (!w.openSession(PortName) || !w.checkBaseVersions(true))
                return false;
            w.progress(0, 0, u"Чтение данных ..."_s);
            pause(500);
            // Starts the read inside the driver. The products can be fetched with GetProducts only
            // after poll() returns 0.
            if (!m_ecr->ReadProducts())
                return w.fail(m_ecr->ErrorMessage());
            int progress = 0;
            const auto status = w.poll(u"Чтение данных ..."_s, readStopMessage, progress);
            if (!status)
                return false;
            std::optional<TQuarProductCollection> products;
            QString message;
            // The list is fetched while the session is still open. After a failed operation
            // nothing is fetched, and the error text is kept for use after close().
            if (*status == 0) {
                w.progress(100, 100, u"Чтение данных ..."_s);
                if (!m_ecr->GetProducts(products))
                    return w.fail(m_ecr->ErrorMessage());
            } else {
                message = m_ecr->ErrorMessage();
            }
            w.close();
            if (*status != 0)
                return w.failOperation(message);
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            // The first change to the database on this path: a read that was stopped or failed
            // earlier leaves the stored base untouched.
            if (!m_dbHelper->SaveProducts(KKT->BaseID, kkt::flow::toProducts(*products)))
                return w.fail(m_dbHelper->ErrorMessage());
            w.progress(progress, 100, u"Операция успешно заврешена"_s);
            pause(500);
            return true;
        }

        if (!w.checkDriverForFile())
            return false;
        if (InputFileName.isEmpty())
            return w.fail(u"В параметрах ККТ не указан входящий файл"_s);
        w.progress(0, 0, u"Чтение данных из файла ..."_s);
        pause(500);
        const auto base64 = w.readFileBase64(withoutQuotes(InputFileName));
        if (!base64)
            return false;
        QString baseVer;
        std::optional<TQuarProductCollection> products;
        // The file's base version becomes known only through this conversion, which is why it is
        // compared afterwards.
        if (!m_ecr->ConvertBaseFromBin(*base64, baseVer, products))
            return w.fail(m_ecr->ErrorMessage());
        // Compared as numbers and before saving, so a file of another version changes nothing in
        // the database.
        if (ver(baseVer) != ver(KKT->KktBaseVer))
            return w.fail(u"Версия базы в параметрах ККТ программы ("_s + KKT->KktBaseVer + u")"_s + crlf +
                          u"не совпадает с версией базы в выбранном файле ("_s + baseVer + u")."_s + crlf +
                          u"Для продолжения необходимо изменить версию базы"_s + crlf +
                          u"в параметрах ККТ программы."_s);
        if (!m_dbHelper->SaveProducts(KKT->BaseID, products ? kkt::flow::toProducts(*products) : TProductCollection{}))
            return w.fail(m_dbHelper->ErrorMessage());
        w.progress(100, 100, u"Операция успешно завершена"_s);
        pause(250);
        w.disconnect();
        return true;
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}

// --- Reading the sales journal -------------------------------------------------------------------------------

bool TKKTHelper::ReadSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                           bool NeedSynchronize)
{
    checkGuards(KKT);
    m_errorMessage.clear();
    // Only a register port or a file can supply a journal; the refusal comes before the driver is
    // contacted.
    if (PortName == ftpPortName()) {
        m_errorMessage = u"Операция недоступна для FTP-сервера"_s;
        return false;
    }
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        if (!w.contactDriver(false))
            return false;
        // Worked out once and acted on in both branches, each time after another check, so a
        // session failure or an outdated driver base is reported first.
        const bool protocolTooOld = ver(m_ecr->DriverInfo().ProtocolVer) < ver(u"3.10");

        if (PortName != filePortName()) {
            if (!w.openSession(PortName))
                return false;
            if (protocolTooOld)
                return w.fail(driverUpdateText());
            if (!w.checkBaseVersions(true))
                return false;
            w.progress(0, 0, u"Чтение данных ..."_s);
            pause(500);
            // Starts the operation only; the journal is collected by GetSales after poll() has
            // reported its end.
            if (!m_ecr->ReadSales())
                return w.fail(m_ecr->ErrorMessage());
            int progress = 0;
            const auto status = w.poll(u"Чтение данных ..."_s, readStopMessage, progress);
            if (!status)
                return false;
            if (*status != 0) {
                // Saved before close() for the same reason as in WriteProductsAndPoll:
                // CloseSession would replace it.
                const QString message = m_ecr->ErrorMessage();
                w.close();
                return w.failOperation(message);
            }
            w.progress(100, 100, u"Чтение данных ..."_s);
            std::optional<TQuarSalesData> sales;
            // Both tests are needed: the journal can be filled although the driver reported a
            // failure, and such a journal must not be saved.
            if (!m_ecr->GetSales(sales) || !sales)
                return w.fail(m_ecr->ErrorMessage());
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            // Stored under the register's ID, whereas products are stored under BaseID: sales
            // belong to one register.
            if (!m_dbHelper->SaveSales(KKT->ID, kkt::flow::toSalesJournal(*sales)))
                return w.fail(m_dbHelper->ErrorMessage());
            // Must follow a successful save, or the only copy could be lost, and must precede
            // close(), as it needs the session. Its result does not change the outcome of the
            // workflow.
            m_ecr->ClearSales();  // the journal is in the database: the register's copy may go
            w.close();
            w.progress(progress, 100, u"Операция успешно заврешена"_s);
            pause(500);
            return true;
        }

        if (!w.checkDriverForFile())
            return false;
        if (protocolTooOld)
            return w.fail(driverUpdateText());
        if (InputFileName.isEmpty())
            return w.fail(u"Не указан входящий файл"_s);
        w.progress(0, 0, u"Чтение данных из файла ..."_s);
        pause(500);
        const auto base64 = w.readFileBase64(withoutQuotes(InputFileName));
        if (!base64)
            return false;
        std::optional<TQuarSalesData> sales;
        // The driver decodes the file without a session. As in the port branch, an answer marked
        // as failed is not saved even if it carried data.
        if (!m_ecr->ConvertSalesFromBin(*base64, sales) || !sales)
            return w.fail(m_ecr->ErrorMessage());
        if (!m_dbHelper->SaveSales(KKT->ID, kkt::flow::toSalesJournal(*sales)))
            return w.fail(m_dbHelper->ErrorMessage());
        w.progress(100, 100, u"Операция успешно завершена"_s);
        pause(250);
        // Nothing is cleared on this path: the source is a file, and no register is connected.
        w.disconnect();
        return true;
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}
