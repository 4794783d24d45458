// The rules the desktop program's register operations and base files follow: the helper set up from the
// settings, the port box's targets and captions, the progress window's stop button, the file filters and the
// import texts.

#include "services/registers/registerwindow.h"

#include "db/dbtestutil.h"
#include "kkt/emulatorprocess.h"
#include "kkt/files/basefiles.h"
#include "kkt/flows/tkkthelper.h"
#include "resultcheck.h"
#include "services/settings/dbsettings.h"
#include "services/settings/settingsrules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

namespace {

// A database with one register on COM3 and its base of three products, and the emulator of that register.
class RegisterWindowHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (EmulatorProcess::program().isEmpty())
            GTEST_SKIP() << "korvanex-emulator is not built";
        const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                              {u"serialNumber"_s, u"00106700123456"_s},
                              {u"baseVer"_s, u"0.6.1"_s}};
        ASSERT_TRUE(
            m_emulator.start(QJsonObject{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1}, {u"progressStep"_s, 50}}},
                                         {u"registers"_s, QJsonArray{reg}}}))
            << m_emulator.error().toStdString();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = vestrola::test::newConnectedDb(u"registerwindow_"_s + QString::fromUtf8(info->name()));
        ASSERT_TRUE(m_db && m_db->isConnected());
        TProdBase base{0, u"База"_s, u"0.6.1"_s};
        ASSERT_TRUE(m_db->InsertProdBase(&base));
        TProductCollection list;
        const QString names[] = {u"Б"_s, u"В"_s, u"А"_s};
        for (int i = 0; i < 3; ++i) {
            TProduct p = newProduct(base.ID, i + 1);
            p.Name = names[i];
            p.Barcode = u"460000000001"_s + QString::number(i);
            list.Add(p);
        }
        ASSERT_TRUE(succeeded(m_db->SaveProducts(base.ID, list)));
        m_kkt.Name = u"Касса"_s;
        m_kkt.FactoryNum = u"00106700123456"_s;
        m_kkt.PortType = u"COM"_s;
        m_kkt.PortNum = 3;
        m_kkt.KktBaseVer = u"0.6.1"_s;
        m_kkt.BaseID = base.ID;
        ASSERT_TRUE(succeeded(m_db->InsertKKT(&m_kkt)));
        m_settings.driver.ip = u"127.0.0.1"_s;
        m_settings.driver.port = m_emulator.port();
        m_settings.driver.logFileEnabled = true;
    }

    // The exchange logs written under the data folder (a folder a month, a file a day).
    QStringList traceLogs() const
    {
        QStringList found;
        QDirIterator it(traceLogFolder(dataDir()), {u"Vestrola_*.log"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
    QString dataDir() const { return m_data.path() + u'/'; }

    EmulatorProcess m_emulator;
    QTemporaryDir m_data;
    std::unique_ptr<TDBHelper> m_db;
    TQuarKKT m_kkt;
    DbSettings m_settings;
};

}  // namespace

// The register-exchange object as the main window sets it up: the products go to the driver of "DriverKKT" in
// the table's order, the exchange log to the data folder's "TraceLog".
TEST_F(RegisterWindowHelpers, TheWorkflowWritesToTheDriverOfTheSettingsInTheTablesOrder)
{
    TKKTHelper helper;
    helper.setDriverPort(1);  // whatever it held before: the settings decide
    configureKktHelper(helper, m_db.get(), dataDir(), m_settings, GridSort{u"PROD_NAME"_s, true});
    ASSERT_TRUE(succeeded(helper.WriteBase(&m_kkt, u"COM3"_s, {})));
    QStringList sent;
    for (const QJsonObject& entry : m_emulator.requestLog()) {
        if (entry.value(u"command"_s).toString() == u"writeGoodsBase")
            for (const QJsonValue& p : entry.value(u"request"_s).toObject().value(u"base"_s).toArray())
                sent.append(p.toObject().value(u"name"_s).toString());
    }
    EXPECT_EQ(sent, (QStringList{u"В"_s, u"Б"_s, u"А"_s}));
    EXPECT_FALSE(traceLogs().isEmpty());

    // Without the log switch nothing is logged; the sort of the table is followed the other way round too.
    QTemporaryDir otherData;
    m_settings.driver.logFileEnabled = false;
    configureKktHelper(helper, m_db.get(), otherData.path() + u'/', m_settings, GridSort{u"PROD_NAME"_s, false});
    ASSERT_TRUE(succeeded(helper.WriteBase(&m_kkt, u"COM3"_s, {})));
    EXPECT_FALSE(QDir(traceLogFolder(otherData.path())).exists());
}

// The base-file helper as the window and vestrola-cli set it up: the cfg file is made by the driver of
// "DriverKKT", and duplicate barcodes are refused only when "UniqueBarCode" says so.
TEST_F(RegisterWindowHelpers, BaseFilesFollowTheDriverAndTheBarcodeRuleOfTheSettings)
{
    TProduct twin = newProduct(m_kkt.BaseID, 9);
    twin.Barcode = u"4600000000010"_s;  // the barcode of "Б"
    ASSERT_TRUE(m_db->InsertProduct(&twin));
    const QString cfg = dataDir() + u"base.cfg"_s;

    TBaseFileHelper files;
    configureBaseFileHelper(files, m_db.get(), dataDir(), m_settings);
    EXPECT_FALSE(files.ExportToCfg(m_kkt.BaseID, cfg));
    EXPECT_NE(files.OffendingProductID(), 0);  // the message names one of the two
    EXPECT_FALSE(QFile::exists(cfg));

    m_settings.prodBase.uniqueBarCode = false;
    configureBaseFileHelper(files, m_db.get(), dataDir(), m_settings);
    ASSERT_TRUE(succeeded(files.ExportToCfg(m_kkt.BaseID, cfg)));
    EXPECT_EQ(files.ProductCount(), 4);
    EXPECT_GT(QFileInfo(cfg).size(), 0);
    EXPECT_FALSE(traceLogs().isEmpty());

    // The driver of the settings gone: the message names its address.
    m_emulator.stop();
    const Result<> gone = files.ExportToCfg(m_kkt.BaseID, cfg);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().contains(u"127.0.0.1:"_s + QString::number(m_settings.driver.port)))
        << gone.error().toStdString();
}

TEST(RegisterWindow, PortBoxGivesTargetAndCaptions)
{
    const struct {
        QString box;
        PortTarget target;
        QString write;
        QString read;
    } cases[] = {
        {u"COM3"_s, PortTarget::Port, u"Загрузить базу товаров в ККТ"_s, u"Прочитать базу товаров из ККТ"_s},
        {u"ttyUSB0"_s, PortTarget::Port, u"Загрузить базу товаров в ККТ"_s, u"Прочитать базу товаров из ККТ"_s},
        {u"Файл"_s, PortTarget::File, u"Записать базу товаров в CFG файл"_s, u"Прочитать базу товаров из CFG файла"_s},
        {u"FTP-сервер"_s, PortTarget::Ftp, u"Загрузить базу товаров на FTP-сервер"_s,
         u"Прочитать базу товаров с FTP-сервера"_s},
        {QString(), PortTarget::Port, u"Загрузить базу товаров в ККТ"_s, u"Прочитать базу товаров из ККТ"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.toStdString());
        EXPECT_EQ(portTarget(c.box), c.target);
        EXPECT_EQ(writeBaseCaption(c.target), c.write);
        EXPECT_EQ(readBaseCaption(c.target), c.read);
    }
}

TEST(RegisterWindow, StopOnlyWhileTheBaseIsTransferred)
{
    EXPECT_TRUE(progressStopAllowed(u"Загрузка данных ..."_s));
    EXPECT_TRUE(progressStopAllowed(u"Чтение данных из ККТ"_s));
    EXPECT_FALSE(progressStopAllowed(u"Подключение к драйверу ККТ ..."_s));
    EXPECT_FALSE(progressStopAllowed(u"Формирование базы товаров"_s));
    EXPECT_FALSE(progressStopAllowed({}));
}

TEST(RegisterWindow, FtpBarWithAndWithoutTotal)
{
    EXPECT_EQ(ftpProgressBar(300, 1000, 0).value, 300);
    EXPECT_EQ(ftpProgressBar(300, 1000, 0).maximum, 1000);
    EXPECT_EQ(ftpProgressBar(2000, 1000, 0).value, 1000);
    EXPECT_EQ(ftpProgressBar(7, 0, 0).value, 5);
    EXPECT_EQ(ftpProgressBar(7, 0, 0).maximum, 100);
    EXPECT_EQ(ftpProgressBar(7, 0, 95).value, 100);
    EXPECT_EQ(ftpProgressBar(7, 0, 100).value, 0);
}

TEST(RegisterWindow, FiltersAndKinds)
{
    EXPECT_EQ(qtFileFilter(u"*.cfg|*.cfg|*.*|*.*"_s), u"*.cfg (*.cfg);;*.* (*)"_s);
    EXPECT_EQ(qtFileFilter(baseFileFilter()), u"*.cfg (*.cfg);;*.csv (*.csv);;*.json (*.json)"_s);
    EXPECT_EQ(baseFileKind(0), BaseFileKind::Cfg);
    EXPECT_EQ(baseFileKind(1), BaseFileKind::Csv);
    EXPECT_EQ(baseFileKind(2), BaseFileKind::Json);
    EXPECT_FALSE(baseFileKind(3));
    EXPECT_FALSE(baseFileKind(-1));
    EXPECT_EQ(baseFileSuffix(BaseFileKind::Cfg), u"cfg"_s);
    EXPECT_EQ(baseFileSuffix(BaseFileKind::Csv), u"csv"_s);
    EXPECT_EQ(baseFileSuffix(BaseFileKind::Json), u"json"_s);
}

TEST(RegisterWindow, ImportErrorsFileAndQuestion)
{
    QTemporaryDir dir;
    const QString path = importErrorsFilePath(dir.path());
    EXPECT_EQ(path, dir.path() + u"/import errors.txt"_s);
    EXPECT_EQ(importErrorsFilePath(dir.path() + u'/'), path);
    ASSERT_TRUE(saveImportErrors(path, {u"Строка 2: цена"_s, u"Строка 5: код"_s}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), u"Строка 2: цена\r\nСтрока 5: код\r\n"_s);
    QString error;
    EXPECT_FALSE(keepMessage(saveImportErrors(dir.path() + u"/missing/x.txt"_s, {u"a"_s}), error));
    EXPECT_FALSE(error.isEmpty());

    const QString skipped = importErrorsQuestion(true, u"/d/import errors.txt"_s);
    EXPECT_EQ(skipped,
              u"В процессе импорта были обнаружены товары\r\nс некорректными параметрами.\r\nЭти товары не были "
              u"добавлены в базу.\r\n\r\nСписок ошибок помещен в файл \r\n/d/import errors.txt\r\n\r\nОткрыть "
              u"указанный файл?"_s);
    EXPECT_TRUE(importErrorsQuestion(false, u"/d/e.txt"_s)
                    .contains(u"Эти параметры были заменены значениями\r\nпо умолчанию.\r\n\r\n"_s));
}
