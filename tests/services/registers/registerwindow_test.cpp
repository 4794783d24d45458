// The rules the desktop program's register operations and base files follow: the helper set up from the
// settings, the port box's targets and captions, the progress window's stop button, the file filters and the
// import texts.

#include "services/registers/registerwindow.h"

#include "kkt/flows/tkkthelper.h"
#include "resultcheck.h"
#include "services/settings/dbsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

TEST(RegisterWindow, HelperTakesTheSettingsOfTheMainWindow)
{
    DbSettings s;
    s.driver.ip = u"10.0.0.5"_s;
    s.driver.port = 50123;
    s.csvExport.fields = {u"PROD_CODE"_s, u"PROD_NAME"_s};
    s.csvExport.separator = u";"_s;
    s.csvExport.commaValues = false;
    s.csvExport.codePage = 1;
    s.csvExport.extraLines = {u"#"_s};
    TKKTHelper helper;
    helper.setKktMaxBaseSize(5);
    configureKktHelper(helper, nullptr, u"/data/"_s, s, GridSort{u"PROD_NAME"_s, true});
    EXPECT_EQ(helper.KktMaxBaseSize(), 10000);
    EXPECT_EQ(helper.SupportedKktProtocolVer(), 3);
    EXPECT_EQ(helper.SupportedKktMaxBaseVers(), u"0.6.1"_s);
    EXPECT_EQ(helper.DriverIP(), u"10.0.0.5"_s);
    EXPECT_EQ(helper.DriverPort(), 50123);
    EXPECT_EQ(helper.AppDataDir(), u"/data/"_s);
    EXPECT_EQ(helper.ProdListSortField(), u"PROD_NAME"_s);
    EXPECT_TRUE(helper.ProdListSortDir());
    EXPECT_EQ(helper.CsvExpFieldList(), (QStringList{u"PROD_CODE"_s, u"PROD_NAME"_s}));
    EXPECT_EQ(helper.CsvExpSeparator(), u";"_s);
    EXPECT_FALSE(helper.CsvExpCommaValues());
    EXPECT_EQ(helper.CsvExpCodePage(), 1);
    EXPECT_EQ(helper.CsvExpExtStr(), QStringList{u"#"_s});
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
