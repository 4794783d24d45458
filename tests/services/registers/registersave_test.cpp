/*
 * Exercises saving registers and product bases through the services layer, and checks what ends up
 * in the database. The tests built on the fixture put rows in place directly through the database
 * helper, call saveRegister, saveProdBase or createRegisterBase, then read the rows back to see
 * what was written or left alone. The remaining tests need no database: they check a card, the
 * stored form of a password and the texts shown in lists. Version changes run through most of the
 * database tests, because a base's version decides how marked goods are coded, and registers
 * sharing a base must agree on it.
 */
#include "services/registers/registersave.h"
#include "db/dbtestutil.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"
#include "util/commonhelper.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using services::CardField;
using services::SaveResult;
using vestrola::test::newConnectedDb;

namespace {

// Holds one database connection per test. The helpers write past the services' checks, so a test
// can set up states the services would refuse or change, such as a register whose password is
// still plain text.
class RegisterSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name passed is that of the running test, which differs between the tests of this
        // fixture.
        m_db = newConnectedDb(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on a
        // missing connection.
        ASSERT_TRUE(m_db->isConnected());
    }

    int addBase(const QString& name, const QString& version)
    {
        // ID 0 goes in, and the insert fills in the real one through the pointer. The check is
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        TProdBase base{0, name, version};
        EXPECT_TRUE(succeeded(m_db->InsertProdBase(&base)));
        return base.ID;
    }

    // A serial-port register as the directory makes it.
    static TQuarKKT serialKkt(const QString& name, int baseID, const QString& version)
    {
        // Fields not set here keep the defaults of TQuarKKT. The interface type is one of them:
        // RefusedValuesLeaveTheStoredRegisterAlone relies on it being kitSerialPort. ID stays
        // unset as well, so saving such a card adds a new register.
        TQuarKKT k;
        k.Name = name;
        k.PortType = u"COM"_s;
        k.PortNum = 1;
        k.KktBaseVer = version;
        k.BaseID = baseID;
        return k;
    }

    // A register stored as it was, without any check.
    int storeKkt(TQuarKKT k)
    {
        // The insert sets the ID on this local copy, not on the caller's card. A test that goes on
        // to save the same card must assign the returned ID itself, or the save would add a second
        // register.
        EXPECT_TRUE(succeeded(m_db->InsertKKT(&k)));
        return k.ID;
    }

    void addProduct(int baseID, int code, int typeCode, bool marking)
    {
        // The arguments are all numbers, so they can be placed in the statement text without
        // quoting. The marking is stored as 1 or 0, the form products() reads back.
        m_db->connection().executeDdl(
            u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TYPE_CODE, PROD_MARKING) "
            u"VALUES (%1, %2, %3, %4)"_s.arg(baseID)
                .arg(code)
                .arg(typeCode)
                .arg(marking ? 1 : 0));
    }

    // "type/marking" of every product of the base by code, e.g. "1/1 33/0".
    QString products(int baseID)
    {
        // A transaction of its own sees only committed rows, so a conversion that was rolled back
        // does not show up here.
        FbTransaction tra(m_db->connection(), FbTransaction::ReadOnly);
        FbStatement st(tra,
                       u"SELECT PROD_TYPE_CODE, PROD_MARKING FROM PRODUCTS WHERE PROD_BASE_ID = :B "
                       u"ORDER BY PROD_CODE"_s);
        st.bind(u"B", baseID).execute();
        QStringList parts;
        while (st.fetch())
            parts << u"%1/%2"_s.arg(st.getInt(u"PROD_TYPE_CODE")).arg(st.getInt(u"PROD_MARKING"));
        // The order by product code makes the text comparable as a whole: code 1 of type 33 with a
        // mark and code 2 of type 2 without one give "33/1 2/0". A base without products gives an
        // empty string.
        return parts.join(u' ');
    }

    // GoogleTest builds a new fixture object for each test, so SetUp fills this anew and no
    // connection passes from one test to the next.
    std::unique_ptr<TDBHelper> m_db;
};

}  // namespace

// The products of a base are converted from the base's own stored version, never from the register's.
TEST_F(RegisterSave, MarkedGoodsFollowTheBaseVersionOnce)
{
    // Versions fall on two sides, 0.3.2 and below against 0.4 and above, and products change only
    // when the base crosses between them. Going up, 1/1 becomes 33/1, while 2/0 and 33/0 stay.
    // Going down, 33/0 becomes 1/1, 2/1 loses its mark and becomes 2/0, and 1/0 stays. A base of
    // unknown version is left unconverted but still takes the card's version.
    const struct {
        const char* name;
        const char* baseVer;  // stored version of the chosen base
        const char* kktVer;   // stored version of the register (on another base)
        const char* newVer;   // the card's version
        const char* before;
        const char* after;
        // Expected value of productsConverted, which tells a real conversion from a save that
        // merely changed the version within one side.
        bool converted;
    } cases[] = {
        // Found by trial: the register stood at 0.6.1 and moved onto a 0.3 base; the base's marks must stay.
        {"register moves onto a base of its new version", "0.3", "0.6.1", "0.3", "1/1 1/1 1/1 1/1 1/1",
         "1/1 1/1 1/1 1/1 1/1", false},
        {"0.3 base taken to 0.4", "0.3", "0.3", "0.4", "1/1 2/0 33/0", "33/1 2/0 33/0", true},
        {"0.4 base taken back to 0.3.2", "0.4", "0.4", "0.3.2", "33/0 2/1 1/0", "1/1 2/0 1/0", true},
        {"within the new side", "0.4", "0.4", "0.6.1", "33/0 1/1", "33/0 1/1", false},
        {"within the old side", "0.2", "0.2", "0.3.1", "1/1 33/0", "1/1 33/0", false},
        {"base of an unknown version", "", "0.3", "0.4", "1/1", "1/1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds two bases of its own to the same database. Products are read by base ID,
        // so rows of earlier cases do not mix in.
        const int own = addBase(u"Своя"_s, QString::fromUtf8(c.kktVer));
        const int chosen = addBase(u"Выбранная"_s, QString::fromUtf8(c.baseVer));
        // The list position plus one becomes the product code, so products() returns the rows in
        // the order written in the case. "33/0" is split at the slash into type 33 and no mark.
        const QStringList before = QString::fromUtf8(c.before).split(u' ');
        for (int i = 0; i < before.size(); ++i)
            addProduct(chosen, i + 1, before[i].section(u'/', 0, 0).toInt(), before[i].section(u'/', 1) == u"1");
        TQuarKKT k = serialKkt(u"Касса"_s, own, QString::fromUtf8(c.kktVer));
        k.ID = storeKkt(k);

        // Base and version change in one save. The stored register still names its old base and
        // version, so the service has two versions to choose from, and only the chosen base's own
        // gives the expected result.
        k.BaseID = chosen;
        k.KktBaseVer = QString::fromUtf8(c.newVer);
        const SaveResult first = services::saveRegister(*m_db, k);
        // A fatal check ends the whole test, so the cases after a failing save are not run.
        ASSERT_TRUE(first.ok()) << first.message.toStdString();
        EXPECT_EQ(first.productsConverted, c.converted);
        EXPECT_EQ(products(chosen), QString::fromUtf8(c.after));
        // The card's version is written to the chosen base and to the register, which keeps the
        // two equal after a save.
        EXPECT_EQ(m_db->GetProdBaseVer(chosen), QString::fromUtf8(c.newVer));
        EXPECT_EQ((*m_db->GetKkt(k.ID))->KktBaseVer, QString::fromUtf8(c.newVer));
        EXPECT_EQ((*m_db->GetKkt(k.ID))->BaseID, chosen);
        // The card never had a base name, so this one was filled in by the save on the caller's
        // own object.
        EXPECT_EQ(k.BaseName, u"Выбранная"_s);

        // Saving the same card again converts nothing more.
        const SaveResult again = services::saveRegister(*m_db, k);
        // After the first save the base's stored version equals the card's, so no side is crossed.
        // A second conversion would damage the rows: 33/1 taken for an old-side product would not
        // stay as it is.
        ASSERT_TRUE(again.ok());
        EXPECT_FALSE(again.productsConverted);
        EXPECT_EQ(products(chosen), QString::fromUtf8(c.after));
    }
}

// The save changes the base's version, its products and the register row. The trigger makes the
// register row fail, and reading all three back shows whether they share one transaction.
TEST_F(RegisterSave, RegisterRowVersionAndConversionCommitTogether)
{
    const int base = addBase(u"База"_s, u"0.3"_s);
    addProduct(base, 1, 1, true);
    TQuarKKT k = serialKkt(u"Касса"_s, base, u"0.3"_s);
    k.ID = storeKkt(k);
    // The register row cannot be written: the version and the conversion before it must not stay either.
    m_db->connection().executeDdl(u"CREATE EXCEPTION E_NO_UPDATE 'register row refused'"_s);
    // The trigger fires on updates and not on inserts, and names an exception that must already
    // exist, hence the order of the two statements.
    m_db->connection().executeDdl(
        u"CREATE TRIGGER KKT_LIST_NO_UPDATE FOR KKT_LIST BEFORE UPDATE AS BEGIN EXCEPTION E_NO_UPDATE; END"_s);
    k.KktBaseVer = u"0.4"_s;
    const SaveResult r = services::saveRegister(*m_db, k);
    // Failed stands for a database error, whereas a broken rule gives Refused, as in the tests
    // below. The message carries the database's own text.
    EXPECT_EQ(r.status, SaveResult::Failed);
    EXPECT_TRUE(r.message.contains(u"register row refused"_s)) << r.message.toStdString();
    EXPECT_EQ(m_db->GetProdBaseVer(base), u"0.3"_s);
    EXPECT_EQ(products(base), u"1/1"_s);
    EXPECT_EQ((*m_db->GetKkt(k.ID))->KktBaseVer, u"0.3"_s);
}

// A base's version may not change while another register depends on it, since that register's
// stored version would no longer match the base.
TEST_F(RegisterSave, BaseOfOtherRegistersKeepsItsVersion)
{
    const int base = addBase(u"Общая"_s, u"0.3"_s);
    addProduct(base, 1, 1, true);
    const TQuarKKT first = serialKkt(u"Первая"_s, base, u"0.3"_s);
    storeKkt(first);
    const QString refusal =
        u"Версия выбранной базы товаров не соответствует версии базы товаров ККТ. Не удается "
        u"изменить версию выбранной базы товаров, так как она уже используется "_s;

    // A new register with another version: one other register uses the base.
    TQuarKKT second = serialKkt(u"Вторая"_s, base, u"0.4"_s);
    // This card has no ID yet, so the one stored register on the base is a different one, and the
    // message ends in the singular.
    SaveResult r = services::saveRegister(*m_db, second);
    EXPECT_EQ(r.status, SaveResult::Refused);
    EXPECT_EQ(r.field, CardField::Base);
    EXPECT_EQ(r.message, refusal + u"другой ККТ."_s);
    // A refused save leaves the ID at 0, so the card still counts as new and can be corrected and
    // saved again, as happens next.
    EXPECT_EQ(second.ID, 0);

    // Two registers on the base: neither can change its version.
    second.KktBaseVer = u"0.3"_s;
    ASSERT_TRUE(services::saveRegister(*m_db, second).ok());
    second.KktBaseVer = u"0.5"_s;
    // Two stored registers now use the base, this one included, and the message ends in the
    // plural.
    r = services::saveRegister(*m_db, second);
    EXPECT_EQ(r.message, refusal + u"другими ККТ."_s);
    EXPECT_EQ(m_db->GetProdBaseVer(base), u"0.3"_s);
    EXPECT_EQ((*m_db->GetKkt(second.ID))->KktBaseVer, u"0.3"_s);
    EXPECT_EQ(products(base), u"1/1"_s);
}

TEST_F(RegisterSave, NewRegisterGetsItsOwnBaseInTheSameSave)
{
    // The name has the full 80 characters a register may have, which forces the base's name to be
    // shortened further down.
    TQuarKKT k = serialKkt(QString(80, u'К'), 0, u"0.5.1"_s);
    // Without the option the save stops with a question for the user and creates nothing. The
    // empty base list confirms it.
    EXPECT_EQ(services::saveRegister(*m_db, k).message,
              u"Не выбрана база товаров\r\n\r\nСоздать для данной ККТ новую базу товаров?"_s);
    EXPECT_EQ(m_db->GetProdBaseList()->Count(), 0);

    // With the option set, the base and the register that points to it are both made by this call,
    // and createdBaseID reports the new base.
    const SaveResult r = services::saveRegister(*m_db, k, {.createBaseWhenNone = true});
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_GT(r.createdBaseID, 0);
    // The read has two layers: it can fail, or succeed and find no row. value_or turns a failed
    // read into an empty result, so the one check below covers both.
    const auto base = m_db->GetProdBase(r.createdBaseID).value_or(std::nullopt);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->BaseVer, u"0.5.1"_s);
    // The register's long name is shortened so that the base's name keeps its closing quote within 80 characters.
    EXPECT_EQ(base->Name.size(), 80);
    // The fixed opening takes 18 characters and the closing quote 1, so 61 of the register's 80
    // letters remain: 18 + 61 + 1 = 80.
    EXPECT_TRUE(base->Name.startsWith(u"База товаров ККТ \"ККК"_s));
    EXPECT_TRUE(base->Name.endsWith(u"К\""_s));
    EXPECT_EQ((*m_db->GetKkt(k.ID))->BaseID, r.createdBaseID);

    TProdBase made;
    // Called directly, the function uses a short name whole and takes the base's version from the
    // card. That is why a card without a version is refused further down.
    TQuarKKT card = serialKkt(u"Касса"_s, 0, u"0.6.1"_s);
    ASSERT_TRUE(services::createRegisterBase(*m_db, card, made).ok());
    EXPECT_EQ(made.Name, u"База товаров ККТ \"Касса\""_s);
    EXPECT_EQ(made.BaseVer, u"0.6.1"_s);
    card.KktBaseVer.clear();
    EXPECT_EQ(services::createRegisterBase(*m_db, card, made).field, CardField::KktBaseVer);
}

// Starts from a complete FTP card and changes it a little in each case, so the reported field can
// be traced to that change. Limits are tried on both sides: an address of 25 characters passes and
// one of 29 does not, port 999 passes and 1000 does not.
TEST(RegisterCheck, CardChecksAndValuesThatDoNotFit)
{
    TQuarKKT ftp;
    ftp.Name = u"Касса"_s;
    ftp.FactoryNum = u"00106700123456"_s;
    ftp.KktBaseVer = u"0.6.1"_s;
    ftp.BaseID = 1;
    ftp.InterfaceType = kitFtp;
    ftp.FtpKktID = u"K1"_s;
    ftp.IPAddr = u"10.0.0.5:2121"_s;
    ftp.UserName = u"kassa"_s;
    // The card carries the password in its scrambled form. Plain text is accepted too, as long as
    // Windows-1251 can hold it.
    ftp.UserPass = TCommonHelper::ScramblePassword(u"Tajna-77");
    const QString tooLong = u"Поле \"%1\" не может быть длиннее %2 символов (указано %3)."_s;
    // Starts with the closing quote of the field's name, so a case puts the opening part with that
    // name in front of it.
    const QString unsafe =
        u"\" содержит недопустимые символы.\r\n\r\nНельзя использовать символы \"/\", \"\\\", "
        u"\"..\" и управляющие символы."_s;
    const struct {
        const char* name;
        std::function<void(TQuarKKT&)> change;
        CardField field;
        QString message;  // empty: accepted
    } cases[] = {
        {"complete FTP register", [](TQuarKKT&) {}, CardField::None, {}},
        {"no base version", [](TQuarKKT& k) { k.KktBaseVer.clear(); }, CardField::KktBaseVer,
         u"Не указана версия базы товаров ККТ.\r\n\r\nВерсию базы можно узнать в меню ККТ: \r\n\r\n\"ПРОГРАММИРОВ. "
         u"БАЗ -> ВЕРСИЯ БД\"."_s},
        {"unknown base version", [](TQuarKKT& k) { k.KktBaseVer = u"0.7"_s; }, CardField::KktBaseVer,
         u"Неизвестная версия базы товаров ККТ: 0.7 (допустимы: 0.1, 0.2, 0.3, 0.3.1, 0.3.2, 0.4, 0.5, 0.5.1, 0.6.0, "
         u"0.6.1)."_s},
        {"FTP fields in the card's order",
         [](TQuarKKT& k) {
             // Two required fields are emptied, yet only the factory number is reported: the check
             // stops at the first problem in the order of the card.
             k.FactoryNum.clear();
             k.UserPass.clear();
         },
         CardField::FactoryNum, u"Не указан заводской номер кассы"_s},
        {"no FTP register ID", [](TQuarKKT& k) { k.FtpKktID.clear(); }, CardField::FtpKktID,
         u"Не указан ID кассы.\r\n\r\nID кассы можно узнать в меню ККТ: \r\n\r\n\"ПРОГРАММИРОВАНИЕ->СЕРВ.FTP "
         u"ККТ->ID КАССЫ\"."_s},
        {"no FTP address", [](TQuarKKT& k) { k.IPAddr.clear(); }, CardField::IPAddr,
         u"Не указан IP адрес FTP сервера"_s},
        {"no FTP user", [](TQuarKKT& k) { k.UserName.clear(); }, CardField::UserName,
         u"Не указано имя пользователя FTP сервера"_s},
        {"no FTP password", [](TQuarKKT& k) { k.UserPass.clear(); }, CardField::UserPass,
         u"Не указан пароль пользователя FTP сервера"_s},
        {"empty FTP fields are fine for a file register",
         [](TQuarKKT& k) {
             // The register ID and password are required for the FTP interface alone, so a file
             // register may leave them empty.
             k.InterfaceType = kitFile;
             k.FtpKktID.clear();
             k.UserPass.clear();
         },
         CardField::None,
         {}},
        // Found by trial: an address with its port beyond 25 characters lost the port.
        {"address with its port beyond the column", [](TQuarKKT& k) { k.IPAddr = u"ftp.kassy-magazina.local:2121"_s; },
         CardField::IPAddr, tooLong.arg(u"IP адрес [:Порт]"_s).arg(25).arg(29)},
        {"address of exactly 25", [](TQuarKKT& k) { k.IPAddr = u"ftp.kassy-magazin.ru:2121"_s; }, CardField::None, {}},
        {"name of 81", [](TQuarKKT& k) { k.Name = QString(81, u'Н'); }, CardField::Name,
         tooLong.arg(u"Наименование"_s).arg(80).arg(81)},
        {"factory number of 26", [](TQuarKKT& k) { k.FactoryNum = QString(26, u'1'); }, CardField::FactoryNum,
         tooLong.arg(u"Заводской номер"_s).arg(25).arg(26)},
        {"register ID of 11", [](TQuarKKT& k) { k.FtpKktID = u"K1234567890"_s; }, CardField::FtpKktID,
         tooLong.arg(u"ID кассы"_s).arg(10).arg(11)},
        {"output file of 251", [](TQuarKKT& k) { k.OutputFileName = QString(251, u'f'); }, CardField::OutputFileName,
         tooLong.arg(u"Исходящий файл (для загрузки в кассу)"_s).arg(250).arg(251)},
        {"user of 81", [](TQuarKKT& k) { k.UserName = QString(81, u'u'); }, CardField::UserName,
         tooLong.arg(u"Пользователь"_s).arg(80).arg(81)},
        // Found by trial: an ID "../../../evil" wrote beside the register's folder on the server.
        {"register ID climbing up", [](TQuarKKT& k) { k.FtpKktID = u"../../../e"_s; }, CardField::FtpKktID,
         u"Поле \"ID кассы"_s + unsafe},
        {"register ID with a backslash", [](TQuarKKT& k) { k.FtpKktID = u"a\\b"_s; }, CardField::FtpKktID,
         u"Поле \"ID кассы"_s + unsafe},
        {"factory number with a slash", [](TQuarKKT& k) { k.FactoryNum = u"0010/67"_s; }, CardField::FactoryNum,
         u"Поле \"Заводской номер"_s + unsafe},
        {"factory number with a line break", [](TQuarKKT& k) { k.FactoryNum = u"0010\n67"_s; }, CardField::FactoryNum,
         u"Поле \"Заводской номер"_s + unsafe},
        {"port 999", [](TQuarKKT& k) { k.PortNum = 999; }, CardField::None, {}},
        {"port 1000", [](TQuarKKT& k) { k.PortNum = 1000; }, CardField::PortNum,
         u"Номер порта должен быть от 0 до 999 (указано 1000)."_s},
        {"port type of the list",
         [](TQuarKKT& k) {
             k.InterfaceType = kitSerialPort;
             k.PortType = u"ttyACM"_s;
         },
         CardField::None,
         {}},
        {"port type outside the list",
         [](TQuarKKT& k) {
             k.InterfaceType = kitSerialPort;
             k.PortType = u"USB"_s;
         },
         CardField::PortType, u"Неизвестный тип порта: \"USB\" (допустимы: COM, ttyUSB, ttyACM, ttyS, rfcomm)."_s},
        {"interface 3", [](TQuarKKT& k) { k.InterfaceType = 3; }, CardField::InterfaceType,
         u"Неизвестный интерфейс обмена: 3"_s},
        {"file type 2", [](TQuarKKT& k) { k.FtpFileType = 2; }, CardField::FtpFileType, u"Неизвестный тип файла: 2"_s},
        {"plain password of an earlier version", [](TQuarKKT& k) { k.UserPass = u"старый"_s; }, CardField::None, {}},
        {"plain password outside Windows-1251", [](TQuarKKT& k) { k.UserPass = u"密码"_s; }, CardField::UserPass,
         u"Пароль пользователя FTP сервера содержит символы, которые нельзя сохранить (допустимы только символы "
         u"кодировки Windows-1251)."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a fresh copy, so a change does not carry over to the next one.
        TQuarKKT k = ftp;
        c.change(k);
        const SaveResult r = services::checkRegister(k);
        // An empty expected message stands for acceptance, and then the field must be None as
        // well.
        EXPECT_EQ(r.ok(), c.message.isEmpty());
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(RegisterCheck, PasswordsWhoseStoredFormDoesNotFitAreRefused)
{
    // The limit of 80 characters applies to the scrambled form, which is longer than the typed
    // password, so sixty letters are already too many.
    const struct {
        const char* name;
        QString clear;
        bool ok;
    } cases[] = {
        {"empty", QString(), true},
        {"short", u"Tajna-77"_s, true},
        {"ten Cyrillic letters", QString(10, u'ж'), true},
        // Found by trial: passwords of about 28 characters and more were cut silently.
        {"sixty letters", QString(60, u'a'), false},
        {"outside Windows-1251", u"пароль✓"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<QString> stored = services::storeFtpPassword(c.clear);
        EXPECT_EQ(bool(stored), c.ok);
        if (c.ok) {
            // A successful result carries no error text. The round trip below shows that nothing
            // was cut, which the size alone would not.
            EXPECT_TRUE(stored.error().isEmpty());
            EXPECT_LE(stored->size(), 80);
            EXPECT_EQ(TCommonHelper::UnscramblePassword(*stored), c.clear);
        } else {
            EXPECT_TRUE(stored.error().startsWith(u"Пароль пользователя FTP сервера"_s))
                << stored.error().toStdString();
        }
    }
    // Every password that is accepted comes back whole.
    for (int length = 1; length <= 60; ++length) {
        const QString clear(length, u'z');
        // Each length must either come back whole or have a scrambled form longer than 80. The
        // letter z exists in Windows-1251, so length is the sole reason left for a refusal.
        if (const Result<QString> stored = services::storeFtpPassword(clear))
            EXPECT_EQ(TCommonHelper::UnscramblePassword(*stored), clear) << length;
        else
            EXPECT_GT(TCommonHelper::ScramblePassword(clear).size(), 80) << length;
    }
}

TEST_F(RegisterSave, PlainPasswordOfAnEarlierVersionIsStoredScrambled)
{
    const int base = addBase(u"База"_s, u"0.6.1"_s);
    TQuarKKT k = serialKkt(u"Касса"_s, base, u"0.6.1"_s);
    k.UserPass = u"старый-пароль"_s;
    // Stored directly, so the row holds the plain text until the save below replaces it.
    k.ID = storeKkt(k);
    ASSERT_TRUE(services::saveRegister(*m_db, k).ok());
    const QString stored = (*m_db->GetKkt(k.ID))->UserPass;
    // The scrambled form begins with the character U+0002, which the plain password does not.
    EXPECT_TRUE(stored.startsWith(QChar(0x0002)));
    EXPECT_EQ(TCommonHelper::UnscramblePassword(stored), u"старый-пароль"_s);
    // The caller's card receives the stored form too, so card and row agree after the save.
    EXPECT_EQ(k.UserPass, stored);
}

TEST_F(RegisterSave, RefusedValuesLeaveTheStoredRegisterAlone)
{
    const int base = addBase(u"База"_s, u"0.6.1"_s);
    TQuarKKT k = serialKkt(u"Касса"_s, base, u"0.6.1"_s);
    ASSERT_TRUE(services::saveRegister(*m_db, k).ok());
    // The remaining FTP fields are filled in properly, which leaves the address of 29 characters
    // as the one reason to refuse.
    k.InterfaceType = kitFtp;
    k.FactoryNum = u"0012"_s;
    k.FtpKktID = u"K1"_s;
    k.UserName = u"u"_s;
    k.UserPass = TCommonHelper::ScramblePassword(u"p");
    k.IPAddr = u"ftp.kassy-magazina.local:2121"_s;
    EXPECT_EQ(services::saveRegister(*m_db, k).field, CardField::IPAddr);
    EXPECT_EQ((*m_db->GetKkt(k.ID))->IPAddr, QString());
    // The interface type was acceptable in itself, but it is not stored either: a refused card
    // changes no part of the row.
    EXPECT_EQ((*m_db->GetKkt(k.ID))->InterfaceType, kitSerialPort);

    TQuarKKT ghost = k;
    ghost.ID = 999;
    // The short address lets the card pass the value checks, so the save gets as far as looking
    // for the register. With ID 0 it counts as new, and then the missing base is what stops it.
    ghost.IPAddr = u"10.0.0.5"_s;
    const SaveResult missing = services::saveRegister(*m_db, ghost);
    EXPECT_EQ(missing.status, SaveResult::Refused);
    EXPECT_EQ(missing.message, u"ККТ с ID 999 не найдена"_s);
    ghost.ID = 0;
    ghost.BaseID = 77;
    EXPECT_EQ(services::saveRegister(*m_db, ghost).message, u"База товаров с ID 77 не найдена"_s);
}

TEST_F(RegisterSave, BaseDirectoryConvertsAnUnusedBaseAndRefusesAUsedOne)
{
    // The spaces around the name are removed by the save, and the trimmed name is written back to
    // the caller's card along with the new ID.
    TProdBase base{0, u"  Бакалея  "_s, u"0.3"_s};
    ASSERT_TRUE(services::saveProdBase(*m_db, base).ok());
    EXPECT_EQ(base.Name, u"Бакалея"_s);
    addProduct(base.ID, 1, 1, true);
    // An unmarked product of another type, which must stay 4/0 through both conversions.
    addProduct(base.ID, 2, 4, false);

    // Found by trial: a version change in the base directory converted nothing.
    base.BaseVer = u"0.6.1"_s;
    SaveResult r = services::saveProdBase(*m_db, base);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_TRUE(r.productsConverted);
    EXPECT_EQ(products(base.ID), u"33/1 4/0"_s);
    // Going back below 0.4 reverses the change: 33/1 becomes 1/1 again.
    base.BaseVer = u"0.3.2"_s;
    ASSERT_TRUE(services::saveProdBase(*m_db, base).ok());
    EXPECT_EQ(products(base.ID), u"1/1 4/0"_s);

    TQuarKKT k = serialKkt(u"Касса"_s, base.ID, u"0.3.2"_s);
    k.FactoryNum = u"0012"_s;
    // From here on a register uses the base, so its version can no longer be changed from the base
    // directory. The refusal lists that register by name and factory number.
    storeKkt(k);
    base.BaseVer = u"0.4"_s;
    r = services::saveProdBase(*m_db, base);
    EXPECT_EQ(r.status, SaveResult::Refused);
    EXPECT_EQ(r.field, CardField::KktBaseVer);
    EXPECT_EQ(r.message,
              u"Версию базы товаров, которая используется в ККТ, можно изменить только в параметрах ККТ:\r\n\r\n"
              u"Касса №0012\r\n"_s);
    EXPECT_EQ(m_db->GetProdBaseVer(base.ID), u"0.3.2"_s);
    EXPECT_EQ(products(base.ID), u"1/1 4/0"_s);
    // Renaming a used base is fine.
    base.BaseVer = u"0.3.2"_s;
    // The version was first set back to the stored 0.3.2. Left at 0.4, the same save would again
    // count as a version change and be refused.
    base.Name = u"Бакалея и чай"_s;
    ASSERT_TRUE(services::saveProdBase(*m_db, base).ok());
    EXPECT_EQ((*m_db->GetProdBase(base.ID))->Name, u"Бакалея и чай"_s);

    // ID 0 stands for a new base and 55 for one that does not exist. The name of three spaces
    // counts as missing because it is trimmed before the check.
    const struct {
        TProdBase card;
        CardField field;
        QString message;
    } refusals[] = {
        {{0, u"   "_s, u"0.4"_s}, CardField::Name, u"Не указано наименование базы товаров"_s},
        {{0, u"Склад"_s, QString()}, CardField::KktBaseVer, u"Не указана версия базы"_s},
        {{0, u"Склад"_s, u"0.9"_s},
         CardField::KktBaseVer,
         u"Неизвестная версия базы: 0.9 (допустимы: 0.1, 0.2, 0.3, 0.3.1, 0.3.2, 0.4, 0.5, 0.5.1, 0.6.0, 0.6.1)."_s},
        {{0, QString(81, u'Б'), u"0.4"_s},
         CardField::Name,
         u"Поле \"Наименование\" не может быть длиннее 80 символов (указано 81)."_s},
        {{55, u"Склад"_s, u"0.4"_s}, CardField::None, u"База товаров с ID 55 не найдена"_s},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.message.toStdString());
        // The save takes a card it can write to, while the cases are constant, so a copy is
        // passed.
        TProdBase card = c.card;
        r = services::saveProdBase(*m_db, card);
        EXPECT_EQ(r.status, SaveResult::Refused);
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.message, c.message);
    }
    // Just the base made at the start is there, so none of the refused cards left a row behind.
    EXPECT_EQ(m_db->GetProdBaseCount(), 1);
}

TEST(RegisterText, ListsShowRegistersAndBasesAsTheCardsDo)
{
    // A new register card has no base version, so checkRegister refuses it until one is chosen. A
    // new base card, checked at the end, already comes with 0.6.1.
    TQuarKKT kkt = services::newRegisterRecord();
    EXPECT_EQ(kkt.Name, u"Новая касса"_s);
    EXPECT_TRUE(kkt.KktBaseVer.isEmpty());
    EXPECT_TRUE(kkt.InputFileDialog && kkt.OutputFileDialog);
    const struct {
        int interfaceType;
        QString portType;
        int portNum;
        QString text;
    } cases[] = {
        {kitSerialPort, u"COM"_s, 1, u"COM1"_s},
        {kitSerialPort, u"ttyUSB"_s, 12, u"ttyUSB12"_s},
        {kitFile, u"COM"_s, 1, u"Файл"_s},
        {kitFtp, u"COM"_s, 1, u"FTP-сервер"_s},
    };
    for (const auto& c : cases) {
        // One record is reused, so all three values are set each time. Port type and number show
        // up for a serial port and are ignored for a file or FTP register, even though they are
        // still filled in.
        kkt.InterfaceType = c.interfaceType;
        kkt.PortType = c.portType;
        kkt.PortNum = c.portNum;
        EXPECT_EQ(services::registerInterfaceText(kkt), c.text);
    }
    kkt.Name = u"Касса 1"_s;
    EXPECT_EQ(services::registerChoiceText(kkt), u"Касса 1"_s);
    // The factory number is added after two spaces when there is one. Without it the text is the
    // bare name, with no trailing sign.
    kkt.FactoryNum = u"0042"_s;
    EXPECT_EQ(services::registerChoiceText(kkt), u"Касса 1  №0042"_s);
    const TProdBase base = services::newProdBaseRecord();
    EXPECT_EQ(base.ID, 0);
    EXPECT_EQ(services::prodBaseChoiceText(base), u"Новая база товаров  (0.6.1)"_s);
}
