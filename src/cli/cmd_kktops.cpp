// vestrola-cli kkt write-base | read-base | read-sales: the register workflows with the checks, questions and
// messages of the main window's register operations.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"

#include "db/datadir.h"
#include "db/tdbhelper.h"
#include "kkt/tkkthelper.h"

#include <QDir>

#include <atomic>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace cli {

namespace {

enum class Operation { WriteBase, ReadBase, ReadSales };

const QString baseVersionMissingText =
    u"В настройке программы в параметрах ККТ\r\nне указана версия базы товаров.\r\n\r\nВерсию базы можно узнать в "
    u"меню ККТ: \r\n\r\n\"ПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ БД\"."_s;

bool stdinIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDIN_FILENO) == 1;
#else
    return false;
#endif
}

bool stderrIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}

// Ctrl+C while a workflow runs asks it to stop (the workflow then breaks the driver's operation and closes the
// session). The database layer's own SIGINT/SIGTERM handling (it shuts the engine down and ends the process) is
// set aside for that time and put back afterwards, so a Ctrl+C outside a workflow still ends the program cleanly.
std::atomic<bool> g_stopRequested{false};

#ifdef Q_OS_UNIX
extern "C" void onInterrupt(int)
{
    g_stopRequested.store(true);
}

class InterruptScope {
public:
    InterruptScope()
    {
        g_stopRequested.store(false);
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &sa, &m_previous);
    }
    ~InterruptScope() { ::sigaction(SIGINT, &m_previous, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_previous {};
};
#else
class InterruptScope {};
#endif

// A Yes/No question on the terminal; anything but yes is No.
bool askYesNo(Invocation& inv, const QString& question)
{
    inv.err() << forTerminal(question) << u" [д/н]: "_s;
    inv.err().flush();
    char buffer[64] = {};
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return false;
    const QString answer = QString::fromLocal8Bit(buffer).trimmed().toLower();
    return answer == u"д" || answer == u"да" || answer == u"y" || answer == u"yes";
}

// The register's own port as the port box would select it.
QString ownPort(const TQuarKKT& kkt)
{
    if (kkt.InterfaceType == kitFile)
        return TKKTHelper::filePortName();
    if (kkt.InterfaceType == kitFtp)
        return TKKTHelper::ftpPortName();
    return kkt.PortType + QString::number(kkt.PortNum);
}

QString firstEmptyFtpField(const TQuarKKT& kkt)
{
    if (kkt.FactoryNum.isEmpty())
        return u"В параметрах выбранной ККТ не указан заводской номер"_s;
    if (kkt.FtpKktID.isEmpty())
        return u"В параметрах выбранной ККТ не указан ID кассы"_s;
    if (kkt.IPAddr.isEmpty())
        return u"В параметрах выбранной ККТ не указан IP адрес FTP-сервера"_s;
    if (kkt.UserName.isEmpty())
        return u"В параметрах выбранной ККТ не указано имя пользователя FTP-сервера"_s;
    if (kkt.UserPass.isEmpty())
        return u"В параметрах выбранной ККТ не указан пароль пользователя FTP-сервера"_s;
    return {};
}

QString writeCheckFailure(TDBHelper& db, int baseId, bool uniqueBarcode)
{
    int code = 0;
    QString barcode;
    if (!db.CheckRangeProdCode(baseId, code))
        return u"Значение кода товара "_s + QString::number(code) + u" выходит за"_s + u"\r\n"_s +
               u"пределы допустимого диапазона 1..999999"_s;
    if (!db.CheckUniqueProdCode(baseId, code))
        return u"Для загрузки базы требуется\r\nуникальность кодов товаров\r\n\r\nКод товара "_s +
               QString::number(code) + u" не уникален"_s;
    if (uniqueBarcode && !db.CheckUniqueProdBarCode(baseId, barcode))
        return u"В настройке программы включена проверка\r\nуникальности штрих-кодов товаров\r\n\r\nШтрих-код товара "_s +
               barcode + u" не уникален"_s;
    return {};
}

// Progress on stderr: a bar on a terminal, plain lines otherwise (one per new text).
class ProgressPrinter {
public:
    explicit ProgressPrinter(Invocation& inv) : m_inv(inv), m_terminal(stderrIsTerminal()) {}
    ~ProgressPrinter() { finish(); }

    void show(int value, int maxValue, const QString& message)
    {
        const QString text = QString(message).replace(u"\r\n"_s, u" "_s).trimmed();
        if (m_terminal) {
            QString bar;
            if (maxValue > 0) {
                const int filled = qBound(0, value * 30 / maxValue, 30);
                bar = u"["_s + QString(filled, u'#') + QString(30 - filled, u'.') + u"] "_s +
                      QString::number(qBound(0, value * 100 / maxValue, 100)).rightJustified(3) + u"% "_s;
            }
            m_inv.err() << u"\r\x1b[K"_s << bar << text;
            m_inv.err().flush();
            m_open = true;
        } else if (text != m_last || (maxValue > 0 && value != m_lastValue && value == maxValue)) {
            m_inv.err() << text << (maxValue > 0 ? u" %1%"_s.arg(value * 100 / maxValue) : QString()) << Qt::endl;
        }
        m_last = text;
        m_lastValue = value;
    }
    void finish()
    {
        if (m_open)
            m_inv.err() << Qt::endl;
        m_open = false;
    }

private:
    Invocation& m_inv;
    bool m_terminal;
    bool m_open = false;
    QString m_last;
    int m_lastValue = -1;
};

int runOperation(Invocation& inv, Operation op)
{
    const QCommandLineOption port(QStringList{u"port"_s}, u"Порт ККТ (по умолчанию порт из параметров ККТ)."_s,
                                  u"name"_s);
    const QCommandLineOption fileOpt(
        QStringList{u"file"_s}, op == Operation::WriteBase ? u"Записать базу в CFG файл."_s : u"Прочитать из файла."_s,
        u"path"_s);
    const QCommandLineOption ftp(QStringList{u"ftp"_s}, u"Загрузить базу на FTP-сервер ККТ."_s);
    const QCommandLineOption first(QStringList{u"first-10000"_s},
                                   u"Загрузить только первые 10000 товаров большой базы."_s);
    const QCommandLineOption yes(QStringList{u"yes"_s}, u"Не задавать вопрос подтверждения."_s);
    inv.parser().addOptions({port, fileOpt, yes});
    if (op == Operation::WriteBase)
        inv.parser().addOptions({ftp, first});
    inv.parser().addPositionalArgument(u"kkt"_s, u"Номер ККТ в справочнике касс."_s);
    const QString description = op == Operation::WriteBase ? u"Загрузка базы товаров в ККТ (в файл, на FTP-сервер)."_s
                                : op == Operation::ReadBase ? u"Чтение базы товаров из ККТ (из CFG файла)."_s
                                                            : u"Чтение журнала продаж из ККТ (из файла)."_s;
    Preamble pre(inv);
    if (!pre.parse(description, 1, u"Нужен номер ККТ."_s))
        return pre.exitCode();
    const auto kktId = pre.positiveId(0, u"Неверный номер ККТ: "_s);
    if (!kktId)
        return pre.exitCode();
    const bool useFtp = op == Operation::WriteBase && inv.parser().isSet(ftp);
    if (int(inv.parser().isSet(port)) + int(inv.parser().isSet(fileOpt)) + int(useFtp) > 1)
        return inv.usageError(u"Укажите только одно из --port, --file и --ftp."_s);

    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    int exitCode = ExitOk;
    const auto driver = driverSettings(inv, *db, exitCode);
    if (!driver)
        return exitCode;
    db->setErrorMessage({});
    const auto found = db->GetKkt(*kktId);
    if (!found)
        return inv.fail(db->ErrorMessage().isEmpty()
                            ? u"Необходимо выбрать кассу"_s
                            : forTerminal(u"Не удается выполнить операцию\r\n\r\n"_s + db->ErrorMessage()));
    const TQuarKKT kkt = *found;

    QString portName = ownPort(kkt);
    if (inv.parser().isSet(port))
        portName = inv.parser().value(port);
    else if (inv.parser().isSet(fileOpt))
        portName = TKKTHelper::filePortName();
    else if (useFtp)
        portName = TKKTHelper::ftpPortName();
    const bool toFile = portName == TKKTHelper::filePortName();
    const bool toFtp = portName == TKKTHelper::ftpPortName();
    const bool versionMissing = kkt.KktBaseVer.isEmpty() || kkt.KktBaseVer == u"0";

    bool ask = true;
    QString fileName;
    QString question;
    if (op == Operation::WriteBase) {
        ask = readSettingBool(*db, u"ProdBase"_s, u"ConfirmWriteBase"_s, true);
        if (!db->GetProdBase(kkt.BaseID))
            return inv.fail(u"В параметрах выбранной ККТ не указана база товаров"_s);
        const std::optional<int> count = db->GetProductsCount(kkt.BaseID);
        if (!count)
            return inv.fail(forTerminal(u"Не удается выполнить операцию\r\n\r\n"_s + db->ErrorMessage()));
        if (*count <= 0)
            return inv.fail(u"Нет товаров для загрузки"_s);
        if (versionMissing)
            return inv.fail(forTerminal(baseVersionMissingText));
        if (toFtp) {
            const QString missing = firstEmptyFtpField(kkt);
            if (!missing.isEmpty())
                return inv.fail(missing);
        }
        db->setErrorMessage({});
        const QString failure =
            writeCheckFailure(*db, kkt.BaseID, readSettingBool(*db, u"ProdBase"_s, u"UniqueBarCode"_s, true));
        if (!failure.isEmpty())
            return inv.fail(forTerminal(failure));
        if (!db->ErrorMessage().isEmpty())
            return inv.fail(forTerminal(u"Не удается выполнить операцию\r\n\r\n"_s + db->ErrorMessage()));
        if (count > 10000) {
            const QString text =
                u"Количество загружаемых в ККТ товаров превышает\r\nдопустимый размер базы - 10000 "
                u"товаров\r\n\r\nЗагрузить только первые 10000 товаров?"_s;
            if (!inv.parser().isSet(first)) {
                if (!stdinIsTerminal() || inv.parser().isSet(yes))
                    return inv.fail(forTerminal(text) + u"\n(--first-10000: загрузить первые 10000 товаров)"_s);
                if (!askYesNo(inv, text))
                    return ExitFailed;
            }
            ask = false;
        }
        if (toFile) {
            fileName = inv.parser().isSet(fileOpt) ? inv.parser().value(fileOpt) : kkt.OutputFileName;
            if (inv.parser().isSet(fileOpt))
                ask = false;
            else if (kkt.OutputFileDialog || fileName.isEmpty())
                return inv.usageError(u"Укажите файл: --file OUT"_s);
        }
        question = toFile  ? u"Записать базу товаров в CFG файл?"_s
                   : toFtp ? u"Загрузить базу товаров на FTP-сервер?"_s
                           : u"Загрузить базу товаров в ККТ?"_s;
    } else {
        if (op == Operation::ReadBase && !db->GetProdBase(kkt.BaseID))
            return inv.fail(u"В параметрах выбранной ККТ не указана база товаров"_s);
        if (toFtp)
            return inv.fail(op == Operation::ReadBase ? u"Операция чтения базы товаров недоступна для FTP-сервера"_s
                                                      : u"Операция чтения журнала продаж недоступна для FTP-сервера"_s);
        if (versionMissing)
            return inv.fail(forTerminal(baseVersionMissingText));
        ask = op == Operation::ReadSales || readSettingBool(*db, u"ProdBase"_s, u"ConfirmReadBase"_s, true);
        if (toFile) {
            if (inv.parser().isSet(fileOpt)) {
                fileName = inv.parser().value(fileOpt);
                ask = false;
            } else if (op == Operation::ReadBase && !kkt.InputFileDialog && !kkt.InputFileName.isEmpty()) {
                fileName = kkt.InputFileName;
            } else {
                return inv.usageError(u"Укажите файл: --file IN"_s);
            }
        }
        question = op == Operation::ReadBase
                       ? (toFile ? u"Прочитать базу товаров из CFG файла?"_s : u"Прочитать базу товаров из ККТ?"_s)
                       : u"Прочитать журнал продаж из ККТ?"_s;
    }
    if (ask && !inv.parser().isSet(yes) && stdinIsTerminal() && !askYesNo(inv, question))
        return ExitFailed;

    TKKTHelper helper;
    helper.applyDefaults();
    helper.setDBHelper(db);
    helper.setAppDataDir(vestrola::db::dataDir());
    helper.setDriverIP(driver->host);
    helper.setDriverPort(driver->port);
    helper.ECR().SetLogParams(driver->logEnabled, QDir(vestrola::db::dataDir()).filePath(u"TraceLog"_s),
                              u"Vestrola.log"_s);
    const CsvSettings csv = readCsvSettings(*db, CsvSettings::Export);
    helper.setCsvExpFieldList(csv.fields);
    helper.setCsvExpSeparator(csv.separator);
    helper.setCsvExpCommaValues(csv.quoted);
    helper.setCsvExpCodePage(csv.codePage);
    helper.setCsvExpExtStr(csv.extraLines);

    ProgressPrinter printer(inv);
    helper.setOnProgress([&](const TQuarKKT&, int value, int maxValue, const QString& message, bool& stop) {
        printer.show(value, maxValue, message);
        if (g_stopRequested.load())
            stop = true;
    });
    if (op == Operation::WriteBase) {
        helper.setFtpWriteBaseOnPregress([&](qint64 value, qint64 maxValue) {
            if (maxValue > 0)
                printer.show(int(value * 100 / maxValue), 100, u"Загрузка файла на FTP-сервер"_s);
            return !g_stopRequested.load();
        });
    }
    bool done = false;
    {
        InterruptScope interrupt;
        switch (op) {
            case Operation::WriteBase:
                done = helper.WriteBaseThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
            case Operation::ReadBase:
                done = helper.ReadBaseThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
            case Operation::ReadSales:
                done = helper.ReadSalesThreaded(&kkt, portName, fileName, TKktWaitMode::Plain);
                break;
        }
    }
    printer.finish();
    if (!done)
        return inv.fail(forTerminal(helper.ErrorMessage()));
    inv.out() << u"Операция успешно завершена"_s << Qt::endl;
    return ExitOk;
}

}  // namespace

void addKktOperationCommands(QList<Command>& commands)
{
    commands.append({{u"kkt"_s, u"write-base"_s},
                     u"загрузить базу товаров в ККТ, в CFG файл или на FTP-сервер"_s,
                     [](Invocation& inv) { return runOperation(inv, Operation::WriteBase); }});
    commands.append({{u"kkt"_s, u"read-base"_s}, u"прочитать базу товаров из ККТ или CFG файла"_s, [](Invocation& inv) {
                         return runOperation(inv, Operation::ReadBase);
                     }});
    commands.append({{u"kkt"_s, u"read-sales"_s}, u"прочитать журнал продаж из ККТ или файла"_s, [](Invocation& inv) {
                         return runOperation(inv, Operation::ReadSales);
                     }});
}

}  // namespace cli
