// The checks and the plan before a register operation: refusals in their order with their exact texts, the
// offending product, the questions with their texts and the file dialog, for the three operations.

#include "services/registers/registerpreflight.h"
#include "db/dbtestutil.h"
#include "db/store/tdbinifile.h"
#include "resultcheck.h"
#include "services/mainwindow/shellrules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

namespace {

// Flattens the steps of a plan into short names, in order: a question gives its own ID and a file
// dialog gives its direction. Tests can then compare a whole sequence at once.
QStringList stepIds(const RegisterOpPlan& plan)
{
    QStringList ids;
    for (const PreflightStep& step : plan.steps)
        ids.append(step.kind == PreflightStep::ChooseFile ? (step.dialog.save ? u"save-dialog"_s : u"open-dialog"_s)
                                                          : step.question.id);
    return ids;
}

// Each test gets a new database with one empty product base, and a register description that is
// valid for a COM port. Tests then spoil or extend that description and look at the plan.
class RegisterPreflight : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = vestrola::test::newConnectedDb(u"preflight_"_s + QString::fromUtf8(info->name()));
        ASSERT_TRUE(m_db && m_db->isConnected());
        TProdBase base{0, u"Магазин"_s, u"0.6.1"_s};
        ASSERT_TRUE(m_db->InsertProdBase(&base));
        // The register is not inserted in the database; it reaches the planner only inside the
        // request, so its ID is set by hand.
        kkt.ID = 1;
        kkt.Name = u"Касса"_s;
        kkt.PortType = u"COM"_s;
        kkt.PortNum = 3;
        kkt.KktBaseVer = u"0.6.1"_s;
        kkt.BaseID = base.ID;
    }

    // Codes run on from firstCode and each barcode is 4600000000000 plus the code, so code 1 has
    // 4600000000001. Both are unique, and the products pass the uniqueness checks.
    void addProducts(int count, int firstCode = 1)
    {
        TProductCollection list;
        for (int i = 0; i < count; ++i) {
            TProduct p;
            p.Code = firstCode + i;
            p.Name = u"Товар"_s;
            p.Barcode = QString::number(4600000000000LL + firstCode + i);
            list.Add(p);
        }
        // Saves into whatever base the register points to at the time, so a test that changes
        // kkt.BaseID has to mind the order.
        ASSERT_TRUE(succeeded(m_db->SaveProducts(kkt.BaseID, list)));
    }

    // Plans for the current state of kkt, so changes to it must come before the call. Request
    // fields not set here keep their defaults.
    RegisterOpPlan plan(RegisterOperation op, const QString& port, const RegisterOpSettings& settings = {})
    {
        RegisterOpRequest request;
        request.operation = op;
        request.kkt = kkt;
        request.portName = port;
        return planRegisterOperation(*m_db, request, settings);
    }

    std::unique_ptr<TDBHelper> m_db;
    TQuarKKT kkt;
};

// Given in place of a port name, these two select a file or the FTP server instead of a COM port.
const QString kFile = u"Файл"_s;
const QString kFtp = u"FTP-сервер"_s;

}  // namespace

TEST_F(RegisterPreflight, WriteRefusalsInTheirOrder)
{
    // The register in this request is left at its defaults. With no registers at all the directory
    // is blamed first; once some exist, the refusal is that none was chosen.
    RegisterOpRequest none;
    none.registersExist = false;
    EXPECT_EQ(planRegisterOperation(*m_db, none, {}).refusal, u"В справочнике касс необходимо задать параметры ККТ"_s);
    none.registersExist = true;
    EXPECT_EQ(planRegisterOperation(*m_db, none, {}).refusal, u"Необходимо выбрать кассу"_s);

    struct Row {
        const char* name;
        std::function<void(TQuarKKT&)> change;
        QString port;
        QString refusal;
    };
    // The FTP refusals share this opening and add what is missing, here the factory number, the
    // register ID or the password.
    const QString ftpRefusalHead = u"В параметрах выбранной ККТ не указан"_s;
    // Each FTP row fills in more fields than the one before, so the texts show the order of the
    // checks: factory number, then register ID, and the password after address and user.
    const QList<Row> rows = {
        {"no base", [](TQuarKKT& k) { k.BaseID = 999; }, u"COM3"_s,
         u"В параметрах выбранной ККТ не указана база товаров"_s},
        {"version missing", [](TQuarKKT& k) { k.KktBaseVer = u"0"_s; }, u"COM3"_s, baseVersionMissingText()},
        {"ftp without factory number", [](TQuarKKT&) {}, kFtp, ftpRefusalHead + u" заводской номер"_s},
        {"ftp without register ID", [](TQuarKKT& k) { k.FactoryNum = u"1"_s; }, kFtp, ftpRefusalHead + u" ID кассы"_s},
        {"ftp without password",
         [](TQuarKKT& k) {
             k.FactoryNum = u"1"_s;
             k.FtpKktID = u"7"_s;
             k.IPAddr = u"127.0.0.1"_s;
             k.UserName = u"u"_s;
         },
         kFtp, ftpRefusalHead + u" пароль пользователя FTP-сервера"_s},
    };
    // Must come before the products are added, since it relies on the base still being empty.
    EXPECT_EQ(plan(RegisterOperation::WriteBase, u"COM3"_s).refusal, u"Нет товаров для загрузки"_s);
    addProducts(2);
    // Each row starts again from this copy, so one row's change does not hide the refusal expected
    // in the next.
    const TQuarKKT original = kkt;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kkt = original;
        row.change(kkt);
        const RegisterOpPlan p = plan(RegisterOperation::WriteBase, row.port);
        EXPECT_TRUE(p.refused);
        EXPECT_EQ(p.refusal, row.refusal);
        // A refused plan asks nothing, so a caller has no question or dialog to show.
        EXPECT_TRUE(p.steps.isEmpty());
    }
}

TEST_F(RegisterPreflight, ChecksOfTheBaseNameTheProductAndFollowTheBarcodeSetting)
{
    addProducts(2);
    // Has its own code, 3, but the barcode of the first product, 4600000000000 + 1. Only the
    // barcode check can object to it.
    TProduct twin;
    twin.BaseID = kkt.BaseID;
    twin.Code = 3;
    twin.Name = u"Двойник"_s;
    twin.Barcode = QString::number(4600000000001LL);
    // The insert fills in twin.ID, which is compared with the plan below.
    ASSERT_TRUE(m_db->InsertProduct(&twin));

    RegisterOpPlan p = plan(RegisterOperation::WriteBase, u"COM3"_s);
    ASSERT_TRUE(p.refused);
    EXPECT_EQ(p.refusal,
              u"В настройке программы включена проверка\r\nуникальности штрих-кодов товаров\r\n\r\n"
              u"Штрих-код товара 4600000000001 не уникален"_s);
    // Of the two products with this barcode the plan points to the one added later, so that the
    // user can be taken to it.
    EXPECT_EQ(p.productID, twin.ID);

    // The same base passes once the switch is off, which shows that the barcode was the only
    // obstacle.
    RegisterOpSettings off;
    off.uniqueBarCode = false;
    EXPECT_TRUE(plan(RegisterOperation::WriteBase, u"COM3"_s, off).ok());

    // the switch as stored in the database
    auto ini = TDBIniFile::create(m_db->connection());
    // Only this key is written, so the other two switches checked below still read as true.
    ASSERT_TRUE(ini && (*ini)->WriteBool(u"ProdBase"_s, u"UniqueBarCode"_s, false));
    const Result<RegisterOpSettings> stored = readRegisterOpSettings(*m_db);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->uniqueBarCode);
    EXPECT_TRUE(stored->confirmWriteBase);
    EXPECT_TRUE(stored->replaceOnRead);

    // a database that cannot be asked never passes
    m_db->disconnect();
    const Result<RegisterOpSettings> unread = readRegisterOpSettings(*m_db);
    EXPECT_FALSE(unread);
    EXPECT_FALSE(unread.error().isEmpty());
    // The barcode check is off in these settings, so the refusal comes from the lost connection
    // and not from the twin.
    p = plan(RegisterOperation::WriteBase, u"COM3"_s, off);
    ASSERT_TRUE(p.refused);
    EXPECT_TRUE(p.refusal.startsWith(u"Не удается выполнить операцию\r\n\r\n"_s)) << p.refusal.toStdString();
}

TEST_F(RegisterPreflight, WritePlans)
{
    addProducts(3);
    // A row gives the register, the port and the switches, then the steps expected from them. The
    // confirmation text is compared only when the plan has a question, so rows with just a dialog
    // leave it empty.
    struct Row {
        const char* name;
        std::function<void(TQuarKKT&)> change;
        QString port;
        bool confirm;  // "ConfirmWriteBase"
        // When set, the file was chosen before planning, and neither a dialog nor a confirmation
        // is needed.
        std::optional<QString> chosenFile;
        QStringList steps;
        QString fileName;
        QString confirmText;
        QString title;
    };
    const QList<Row> rows = {
        {"port",
         {},
         u"COM3"_s,
         true,
         {},
         {u"confirm"_s},
         {},
         u"Загрузить базу товаров в ККТ?"_s,
         u"Загрузка базы товаров в ККТ"_s},
        {"port without confirmation", {}, u"COM3"_s, false, {}, {}, {}, {}, u"Загрузка базы товаров в ККТ"_s},
        {"ftp",
         [](TQuarKKT& k) {
             // All the fields that the FTP checks ask for must be filled in, or the plan would be
             // refused before it has any steps.
             k.FactoryNum = u"1"_s;
             k.FtpKktID = u"7"_s;
             k.IPAddr = u"h"_s;
             k.UserName = u"u"_s;
             k.UserPass = u"p"_s;
         },
         kFtp,
         true,
         {},
         {u"confirm"_s},
         {},
         u"Загрузить базу товаров на FTP-сервер?"_s,
         u"Загрузка базы товаров на FTP-сервер"_s},
        {"file with the dialog switch on",
         [](TQuarKKT& k) {
             // The dialog switch wins over the stored name: the plan's file name stays empty until
             // the user picks one. The dialog also takes the place of the confirmation, although
             // that switch is on.
             k.OutputFileName = u"/tmp/out.cfg"_s;
             k.OutputFileDialog = true;
         },
         kFile,
         true,
         {},
         {u"save-dialog"_s},
         {},
         {},
         u"Запись базы товаров в CFG файл"_s},
        {"file without a name", {}, kFile, true, {}, {u"save-dialog"_s}, {}, {}, u"Запись базы товаров в CFG файл"_s},
        // the register's own file is overwritten only after the question while "ConfirmWriteBase" is on
        {"own file, dialog switch off",
         [](TQuarKKT& k) { k.OutputFileName = u"/tmp/out.cfg"_s; },
         kFile,
         true,
         {},
         {u"confirm"_s},
         u"/tmp/out.cfg"_s,
         u"Записать базу товаров в CFG файл?"_s,
         u"Запись базы товаров в CFG файл"_s},
        {"own file without confirmation",
         [](TQuarKKT& k) { k.OutputFileName = u"/tmp/out.cfg"_s; },
         kFile,
         false,
         {},
         {},
         u"/tmp/out.cfg"_s,
         {},
         u"Запись базы товаров в CFG файл"_s},
        {"file given up front",
         [](TQuarKKT& k) { k.OutputFileDialog = true; },
         kFile,
         true,
         u"/tmp/given.cfg"_s,
         {},
         u"/tmp/given.cfg"_s,
         {},
         u"Запись базы товаров в CFG файл"_s},
    };
    const TQuarKKT original = kkt;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kkt = original;
        // Some rows leave the register as it is, and their empty function must not be called.
        if (row.change)
            row.change(kkt);
        RegisterOpSettings settings;
        settings.confirmWriteBase = row.confirm;
        // Filled by position: operation, whether registers exist, register, port name, and the
        // file given up front.
        RegisterOpRequest request{RegisterOperation::WriteBase, true, kkt, row.port, row.chosenFile};
        const RegisterOpPlan p = planRegisterOperation(*m_db, request, settings);
        // The steps mean nothing for a refused plan, so the test ends here and prints the refusal.
        ASSERT_TRUE(p.ok()) << p.refusal.toStdString();
        // An empty list is a valid plan too: the operation can start without asking anything.
        EXPECT_EQ(stepIds(p), row.steps);
        EXPECT_EQ(p.fileName, row.fileName);
        EXPECT_EQ(p.portName, row.port);
        EXPECT_EQ(p.progressTitle, row.title);
        EXPECT_EQ(p.productCount, 3);
        for (const PreflightStep& step : p.steps) {
            if (step.kind == PreflightStep::Ask) {
                EXPECT_EQ(step.question.text, row.confirmText);
                EXPECT_EQ(step.question.caption, u"Подтверждение"_s);
            } else {
                EXPECT_EQ(step.dialog.title, u"Выбор файла"_s);
                // The filter is written as pairs of label and pattern separated by bars, the
                // pattern serving as its own label.
                EXPECT_EQ(step.dialog.filter, u"*.cfg|*.cfg|*.*|*.*"_s);
                EXPECT_EQ(step.dialog.defaultSuffix, u"cfg"_s);
            }
        }
    }
}

TEST_F(RegisterPreflight, MoreThanTenThousandProductsAskFirstAndSkipTheConfirmation)
{
    // One more than the limit of 10000, the smallest count that brings up the question.
    addProducts(10001);
    const RegisterOpPlan p = plan(RegisterOperation::WriteBase, kFile);
    ASSERT_TRUE(p.ok()) << p.refusal.toStdString();
    // The limit question comes before the dialog, so a user who declines has not picked a file for
    // nothing. The dialog appears because the register has no output file name.
    EXPECT_EQ(stepIds(p), (QStringList{u"limit"_s, u"save-dialog"_s}));
    EXPECT_EQ(p.steps[0].question.text,
              u"Количество загружаемых в ККТ товаров превышает\r\nдопустимый размер базы - 10000 товаров\r\n\r\n"
              u"Загрузить только первые 10000 товаров?"_s);
    EXPECT_EQ(p.steps[0].question.icon, QuestionIcon::Error);
    // For a COM port the limit question is the only step. It already asks whether to load, so the
    // usual confirmation is left out.
    EXPECT_EQ(stepIds(plan(RegisterOperation::WriteBase, u"COM3"_s)), QStringList{u"limit"_s});
}

TEST_F(RegisterPreflight, ReadPlans)
{
    // A refused row has an empty title and no steps, and a row that passes has an empty refusal,
    // so one set of comparisons serves both kinds.
    struct Row {
        const char* name;
        RegisterOperation op;
        std::function<void(TQuarKKT&)> change;
        QString port;
        bool productsInBase;
        RegisterOpSettings settings;
        QStringList steps;
        QString fileName;
        QString refusal;
        QString title;
    };
    // Filled by position. A false fourth value drops the question about replacing the products,
    // and a false third value drops the confirmation of a read.
    const RegisterOpSettings noReplace{true, true, true, false};
    const RegisterOpSettings noConfirm{true, true, false, true};
    // The replace question depends on the base: it appears only for reading products into a filled
    // base with its switch on. The sales question ignores both, since it is asked with the read
    // confirmation off and adds no replace step for a filled base. Choosing a file in a dialog
    // stands in for the confirmation here as well.
    const QList<Row> rows = {
        {"register into an empty base",
         RegisterOperation::ReadBase,
         {},
         u"COM3"_s,
         false,
         {},
         {u"confirm"_s},
         {},
         {},
         u"Чтение базы товаров из ККТ"_s},
        {"register into a filled base",
         RegisterOperation::ReadBase,
         {},
         u"COM3"_s,
         true,
         {},
         {u"confirm"_s, u"replace"_s},
         {},
         {},
         u"Чтение базы товаров из ККТ"_s},
        {"warning switched off",
         RegisterOperation::ReadBase,
         {},
         u"COM3"_s,
         true,
         noReplace,
         {u"confirm"_s},
         {},
         {},
         u"Чтение базы товаров из ККТ"_s},
        {"own input file",
         RegisterOperation::ReadBase,
         [](TQuarKKT& k) { k.InputFileName = u"/tmp/in.cfg"_s; },
         kFile,
         true,
         noConfirm,
         {u"replace"_s},
         u"/tmp/in.cfg"_s,
         {},
         u"Чтение базы товаров из CFG файла"_s},
        {"input file by dialog",
         RegisterOperation::ReadBase,
         [](TQuarKKT& k) {
             // The name is stored, but the dialog switch takes precedence, so the plan has an open
             // dialog and no file name.
             k.InputFileName = u"/tmp/in.cfg"_s;
             k.InputFileDialog = true;
         },
         kFile,
         false,
         {},
         {u"open-dialog"_s},
         {},
         {},
         u"Чтение базы товаров из CFG файла"_s},
        {"ftp",
         RegisterOperation::ReadBase,
         {},
         kFtp,
         false,
         {},
         {},
         {},
         u"Операция чтения базы товаров недоступна для FTP-сервера"_s,
         {}},
        {"base missing",
         RegisterOperation::ReadBase,
         [](TQuarKKT& k) { k.BaseID = 0; },
         u"COM3"_s,
         false,
         {},
         {},
         {},
         u"В параметрах выбранной ККТ не указана база товаров"_s,
         {}},
        {"sales from the register",
         RegisterOperation::ReadSales,
         {},
         u"COM3"_s,
         true,
         noConfirm,
         {u"sales"_s},
         {},
         {},
         u"Чтение журнала продаж из ККТ"_s},
        {"sales file",
         RegisterOperation::ReadSales,
         {},
         kFile,
         false,
         {},
         {u"open-dialog"_s},
         {},
         {},
         u"Чтение журнала продаж из CFG файла"_s},
        {"sales over ftp",
         RegisterOperation::ReadSales,
         {},
         kFtp,
         false,
         {},
         {},
         {},
         u"Операция чтения журнала продаж недоступна для FTP-сервера"_s,
         {}},
        {"sales without a base version",
         RegisterOperation::ReadSales,
         [](TQuarKKT& k) { k.KktBaseVer.clear(); },
         u"COM3"_s,
         false,
         {},
         {},
         {},
         baseVersionMissingText(),
         {}},
    };
    const TQuarKKT original = kkt;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kkt = original;
        if (row.change)
            row.change(kkt);
        // The rows share one database, so products of an earlier row would bring up the replace
        // question in a later one. The original ID is used because a row may have cleared
        // kkt.BaseID.
        ASSERT_TRUE(m_db->DeleteProducts(original.BaseID, false));
        // Runs after the row's change and so saves into the base that the row refers to.
        if (row.productsInBase)
            addProducts(2);
        const RegisterOpPlan p = plan(row.op, row.port, row.settings);
        EXPECT_EQ(p.refusal, row.refusal);
        EXPECT_EQ(stepIds(p), row.steps);
        EXPECT_EQ(p.fileName, row.fileName);
        EXPECT_EQ(p.progressTitle, row.title);
        for (const PreflightStep& step : p.steps) {
            if (step.kind == PreflightStep::ChooseFile) {
                // Reading must offer an open dialog; a save dialog could ask about overwriting the
                // very file to be read.
                EXPECT_FALSE(step.dialog.save);
                EXPECT_EQ(step.dialog.title, u"Открыть файл"_s);
                // Sales journals are .bin files and product bases are .cfg files, so the filter
                // follows the operation and not the port.
                EXPECT_EQ(step.dialog.filter,
                          row.op == RegisterOperation::ReadSales ? u"*.bin|*.bin|*.*|*.*"_s : u"*.cfg|*.cfg|*.*|*.*"_s);
            } else if (step.question.id == u"replace") {
                // Checked apart from the other questions because it warns of losing the present
                // products: it has the warning icon and offers not to be asked again.
                EXPECT_EQ(step.question.text,
                          u"Содержимое таблицы базы товаров будет заменено\r\nданными, "
                          u"прочитанными из ККТ.\r\n\r\nПродолжить?"_s);
                EXPECT_EQ(step.question.icon, QuestionIcon::Warning);
                EXPECT_TRUE(step.question.offersDontAskAgain);
            } else {
                // Covers the two remaining questions, "sales" and "confirm". The first is told by
                // the operation, the second takes its wording from the source of the data.
                EXPECT_EQ(step.question.text, row.op == RegisterOperation::ReadSales
                                                  ? u"Прочитать журнал продаж из ККТ?"_s
                                              : row.port == kFile ? u"Прочитать базу товаров из CFG файла?"_s
                                                                  : u"Прочитать базу товаров из ККТ?"_s);
            }
        }
    }
}
