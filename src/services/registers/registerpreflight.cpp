/*
 * Turns a request for a register operation into a plan, checking first and collecting the
 * operator's steps afterwards. planRegisterOperation settles that a register is chosen, copies it
 * into the plan and passes the plan by value to the planner of the operation. The first check that
 * fails ends planning through refuse(), so later checks can rely on the earlier ones. Both
 * operations on the base go through readBase, whose product count later decides on further
 * questions. The port name of the request, not the interface stored in the register, selects
 * between file, FTP and device.
 */
#include "services/registers/registerpreflight.h"

#include "db/store/tdbhelper.h"
#include "kkt/flows/tkkthelper.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/dbsettings.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Used both for the comparison and for the number shown in the question, so the two cannot drift
// apart. The comparison is strict: a base of exactly this size raises no question.
constexpr int maxBaseSize = TKKTHelper::DefaultKktMaxBaseSize;
const QString confirmCaption = u"Подтверждение"_s;
const QString cfgFilter = u"*.cfg|*.cfg|*.*|*.*"_s;

// Works on its own copy of the plan and keeps what was already filled in, such as the port name
// and the product count. The steps are cleared so that a refused plan never carries questions to
// walk through.
RegisterOpPlan refuse(RegisterOpPlan plan, const QString& message, int productID = 0)
{
    plan.refused = true;
    plan.refusal = message;
    plan.productID = productID;
    plan.steps.clear();
    return plan;
}

// The braces fill PreflightQuestion by position, so their order must follow its fields. The
// literal true is defaultYes: each question built here puts the focus on Yes.
PreflightStep question(const QString& id, const QString& caption, const QString& text, QuestionIcon icon,
                       bool offersDontAskAgain = false)
{
    PreflightStep step;
    step.kind = PreflightStep::Ask;
    step.question = {id, caption, text, icon, true, offersDontAskAgain};
    return step;
}

PreflightStep fileDialog(bool save, const QString& title, const QString& filter, const QString& suffix)
{
    PreflightStep step;
    step.kind = PreflightStep::ChooseFile;
    step.dialog = {save, title, filter, suffix};
    return step;
}

// The password case leaves the switch for the last return, which gives the function a value on
// every path.
QString emptyFtpFieldText(KktFtpField field)
{
    switch (field) {
        case KktFtpField::FactoryNum:
            return u"В параметрах выбранной ККТ не указан заводской номер"_s;
        case KktFtpField::FtpKktID:
            return u"В параметрах выбранной ККТ не указан ID кассы"_s;
        case KktFtpField::IPAddr:
            return u"В параметрах выбранной ККТ не указан IP адрес FTP-сервера"_s;
        case KktFtpField::UserName:
            return u"В параметрах выбранной ККТ не указано имя пользователя FTP-сервера"_s;
        case KktFtpField::UserPass:
            break;
    }
    return u"В параметрах выбранной ККТ не указан пароль пользователя FTP-сервера"_s;
}

// The register's base and its product count; a failure with the refusal when there is no base or the database
// failed.
Result<> readBase(TDBHelper& db, RegisterOpPlan& plan)
{
    if (!db.isConnected())
        return Failure(operationFailed(TDBHelper::notConnectedMessage()));
    // Two levels are tested: a failed Result is a database error and is reported with its reason,
    // while a successful Result holding no value means that the register points to no existing
    // base.
    const Result<std::optional<TProdBase>> base = db.GetProdBase(plan.kkt.BaseID);
    if (!base)
        return Failure(operationFailed(base.error()));
    if (!*base)
        return Failure(u"В параметрах выбранной ККТ не указана база товаров"_s);
    const Result<int> count = db.GetProductsCount(plan.kkt.BaseID);
    if (!count)
        return Failure(operationFailed(count.error()));
    plan.productCount = *count;
    return {};
}

// The cheap conditions come before CheckProdBaseForWrite. An empty base is therefore reported as
// having no products even when its version or an FTP field is missing too.
RegisterOpPlan planWrite(TDBHelper& db, RegisterOpPlan plan, const RegisterOpRequest& request,
                         const RegisterOpSettings& settings)
{
    const bool toFile = plan.portName == TKKTHelper::filePortName();
    const bool toFtp = plan.portName == TKKTHelper::ftpPortName();
    if (Result<> read = readBase(db, plan); !read)
        return refuse(plan, read.error());
    if (plan.productCount <= 0)
        return refuse(plan, u"Нет товаров для загрузки"_s);
    if (baseVersionMissing(plan.kkt))
        return refuse(plan, baseVersionMissingText());
    if (toFtp) {
        if (const auto missing = firstEmptyFtpField(plan.kkt))
            return refuse(plan, emptyFtpFieldText(*missing));
    }
    // A check that could not be run and a check that ran and did not pass are different refusals.
    // Only the second one carries a product ID, which lets the caller move to the offending
    // product.
    const Result<TProdBaseWriteCheck> check = db.CheckProdBaseForWrite(plan.kkt.BaseID, settings.uniqueBarCode);
    if (!check)
        return refuse(plan, operationFailed(check.error()));
    if (!check->passed())
        return refuse(plan, check->message(), check->productID);

    // Starts from the setting and is switched off by any step that already makes the operator
    // decide. For example, 12000 products with a limit of 10000 and a register that wants a file
    // dialog give two steps, the limit question and the dialog, but no confirmation.
    bool ask = settings.confirmWriteBase;
    if (plan.productCount > maxBaseSize) {
        const QString limit = QString::number(maxBaseSize);
        plan.steps.append(question(u"limit"_s, u"Информация"_s,
                                   u"Количество загружаемых в ККТ товаров превышает\r\nдопустимый размер базы - "_s +
                                       limit + u" товаров"_s + u"\r\n"_s + u"\r\n"_s + u"Загрузить только первые "_s +
                                       limit + u" товаров?"_s,
                                   QuestionIcon::Error));
        ask = false;
    }
    if (toFile) {
        // A file given up front wins over both the dialog switch and the stored name. The optional
        // itself is tested, not its text.
        if (request.chosenFile) {
            plan.fileName = *request.chosenFile;
            ask = false;
        } else if (plan.kkt.OutputFileDialog || plan.kkt.OutputFileName.isEmpty()) {
            plan.steps.append(fileDialog(true, u"Выбор файла"_s, cfgFilter, u"cfg"_s));
            ask = false;
        } else {
            // A stored name involves no decision by the operator, so `ask` stays as it was and the
            // confirmation can still follow.
            plan.fileName = plan.kkt.OutputFileName;
        }
    }
    if (ask)
        plan.steps.append(question(u"confirm"_s, confirmCaption,
                                   toFile  ? u"Записать базу товаров в CFG файл?"_s
                                   : toFtp ? u"Загрузить базу товаров на FTP-сервер?"_s
                                           : u"Загрузить базу товаров в ККТ?"_s,
                                   QuestionIcon::Question));
    plan.progressTitle = toFile  ? u"Запись базы товаров в CFG файл"_s
                         : toFtp ? u"Загрузка базы товаров на FTP-сервер"_s
                                 : u"Загрузка базы товаров в ККТ"_s;
    return plan;
}

// The base is read before the FTP refusal, so an FTP register without a base is told about the
// base first. The product count loaded here is needed again for the replace question.
RegisterOpPlan planReadBase(TDBHelper& db, RegisterOpPlan plan, const RegisterOpRequest& request,
                            const RegisterOpSettings& settings)
{
    const bool fromFile = plan.portName == TKKTHelper::filePortName();
    if (Result<> read = readBase(db, plan); !read)
        return refuse(plan, read.error());
    if (plan.portName == TKKTHelper::ftpPortName())
        return refuse(plan, u"Операция чтения базы товаров недоступна для FTP-сервера"_s);
    if (baseVersionMissing(plan.kkt))
        return refuse(plan, baseVersionMissingText());
    bool ask = settings.confirmReadBase;
    if (fromFile) {
        if (request.chosenFile) {
            plan.fileName = *request.chosenFile;
            ask = false;
        } else if (!plan.kkt.InputFileDialog && !plan.kkt.InputFileName.isEmpty()) {
            plan.fileName = plan.kkt.InputFileName;
        } else {
            plan.steps.append(fileDialog(false, u"Открыть файл"_s, cfgFilter, {}));
            ask = false;
        }
    }
    if (ask)
        plan.steps.append(
            question(u"confirm"_s, confirmCaption,
                     fromFile ? u"Прочитать базу товаров из CFG файла?"_s : u"Прочитать базу товаров из ККТ?"_s,
                     QuestionIcon::Question));
    // Independent of `ask`: neither a chosen file nor a disabled confirmation suppresses it,
    // because reading replaces the products already in the base. It is appended last, after the
    // confirmation or the file dialog. A base with no products has nothing to lose and is not
    // asked about.
    if (plan.productCount > 0 && settings.replaceOnRead)
        plan.steps.append(question(u"replace"_s, u"Информация"_s,
                                   u"Содержимое таблицы базы товаров будет заменено\r\nданными, прочитанными из ККТ."
                                   u"\r\n\r\nПродолжить?"_s,
                                   QuestionIcon::Warning, true));
    plan.progressTitle = fromFile ? u"Чтение базы товаров из CFG файла"_s : u"Чтение базы товаров из ККТ"_s;
    return plan;
}

// Needs neither the database nor the settings: the register's base is not looked at and
// productCount stays 0. The stored input file name is not used either, so without a file given up
// front there is always a dialog. The question for a device cannot be switched off by a setting.
RegisterOpPlan planReadSales(RegisterOpPlan plan, const RegisterOpRequest& request)
{
    const bool fromFile = plan.portName == TKKTHelper::filePortName();
    if (plan.portName == TKKTHelper::ftpPortName())
        return refuse(plan, u"Операция чтения журнала продаж недоступна для FTP-сервера"_s);
    if (baseVersionMissing(plan.kkt))
        return refuse(plan, baseVersionMissingText());
    if (fromFile) {
        if (request.chosenFile)
            plan.fileName = *request.chosenFile;
        else
            plan.steps.append(fileDialog(false, u"Открыть файл"_s, u"*.bin|*.bin|*.*|*.*"_s, {}));
    } else {
        plan.steps.append(
            question(u"sales"_s, confirmCaption, u"Прочитать журнал продаж из ККТ?"_s, QuestionIcon::Question));
    }
    plan.progressTitle = fromFile ? u"Чтение журнала продаж из CFG файла"_s : u"Чтение журнала продаж из ККТ"_s;
    return plan;
}

}  // namespace

RegisterOpSettings registerOpSettings(const DbSettings& settings, bool replaceOnRead)
{
    RegisterOpSettings s;
    s.uniqueBarCode = settings.prodBase.uniqueBarCode;
    s.confirmWriteBase = settings.prodBase.confirmWriteBase;
    s.confirmReadBase = settings.prodBase.confirmReadBase;
    s.replaceOnRead = replaceOnRead;
    return s;
}

Result<RegisterOpSettings> readRegisterOpSettings(TDBHelper& db, bool replaceOnRead)
{
    DbSettings all;
    if (Result<> loaded = loadDbSettings(db, all); !loaded)
        return failureOf(loaded);
    return registerOpSettings(all, replaceOnRead);
}

// Gives the same file and FTP names that the planners compare with, so the result can serve as the
// port name of a request. A register without a port type is taken as COM: an empty type with
// number 3 becomes "COM3".
QString ownPortName(const TQuarKKT& kkt)
{
    if (kkt.InterfaceType == kitFile)
        return TKKTHelper::filePortName();
    if (kkt.InterfaceType == kitFtp)
        return TKKTHelper::ftpPortName();
    return (kkt.PortType.isEmpty() ? u"COM"_s : kkt.PortType) + QString::number(kkt.PortNum);
}

RegisterOpPlan planRegisterOperation(TDBHelper& db, const RegisterOpRequest& request,
                                     const RegisterOpSettings& settings)
{
    RegisterOpPlan plan;
    plan.operation = request.operation;
    plan.portName = request.portName;
    // Tested before the selected register, since an empty directory also leaves nothing to select
    // and deserves the more helpful message.
    if (!request.registersExist)
        return refuse(plan, u"В справочнике касс необходимо задать параметры ККТ"_s);
    if (!request.kkt)
        return refuse(plan, u"Необходимо выбрать кассу"_s);
    plan.kkt = *request.kkt;
    switch (request.operation) {
        case RegisterOperation::WriteBase:
            return planWrite(db, plan, request, settings);
        case RegisterOperation::ReadBase:
            return planReadBase(db, plan, request, settings);
        case RegisterOperation::ReadSales:
            return planReadSales(plan, request);
    }
    return plan;
}

}  // namespace services
