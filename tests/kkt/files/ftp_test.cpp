#include "kkt/files/ftphelper.h"
#include "kkt/ftpserver.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString NoConnection = u"Нет соединения с FTP-сервером. \r\nПроверьте имя сервера и порт."_s;
const QString BadLogin = u"Ошибка при авторизации на FTP-сервере. \r\nНеверное имя пользователя или пароль."_s;

// Accounts of the test server: name, password, permissions.
struct Account {
    QString name;
    QString password;
    QString permissions;
};
const Account Cashier{u"kassa"_s, u"Secret-1"_s, u"elradfmwMT"_s};
const Account Tricky{u"at@user"_s, u"p@ss:w/rd%41 x"_s, u"elradfmwMT"_s};
const Account Reader{u"reader"_s, u"readonly"_s, u"elr"_s};

QString ftpUrl(const Account& account, int port, const QString& path)
{
    return u"ftp://"_s + account.name + u':' + account.password + u"@127.0.0.1:"_s + QString::number(port) + u'/' +
           path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray sampleData(qsizetype size)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char('A' + (i * 7 + i / 251) % 26);
    return data;
}

class FtpUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int serial = 0;
        const QString base = vestrola::test::testRootDir() + u"/ftp-"_s + QString::number(++serial);
        m_root = base + u"/server"_s;
        m_local = base + u"/local"_s;
        QDir().mkpath(m_root);
        QDir().mkpath(m_local);
    }

    // The test server with the three accounts above and `options`.
    bool startServer(const QStringList& options = {})
    {
        QStringList arguments;
        for (const Account& account : {Cashier, Tricky, Reader})
            arguments << u"--account"_s << account.name << account.password << account.permissions;
        if (m_server.start(m_root, arguments + options))
            return true;
        ADD_FAILURE() << "the FTP test server did not start (a Python with pyftpdlib is needed)";
        return false;
    }

    QString url(const QString& path, const Account& account = Cashier) const
    {
        return ftpUrl(account, m_server.port(), path);
    }

    QString localFile(const QByteArray& data)
    {
        const QString path = m_local + u"/goods.csv"_s;
        EXPECT_TRUE(writeFile(path, data));
        return path;
    }

    QString remote(const QString& path) const { return m_root + u'/' + path; }

    QString m_root;
    QString m_local;
    FtpServer m_server;
};

}  // namespace

TEST(FtpUrl, SplitsIntoParts)
{
    const struct {
        const char* url;
        const char* host;
        const char* login;
        const char* password;
        const char* path;
        int port;
    } cases[] = {
        {"ftp://user:pass@10.0.0.5/OrbelixKKM/FTP/7/00112233_BPC.csv", "10.0.0.5", "user", "pass",
         "OrbelixKKM/FTP/7/00112233_BPC.csv", 21},
        {"ftp://u:p@ftp.example.org:2121/a/b.cfg", "ftp.example.org", "u", "p", "a/b.cfg", 2121},
        {"ftp://u:p@host:abc/a", "host", "u", "p", "a", -1},
        {"ftp://u:p@host:/a", "host", "u", "p", "a", -1},
        {"ftp://u:p@host:0/a", "host", "u", "p", "a", -1},
        {"ftp://u:p@host:70000/a", "host", "u", "p", "a", -1},
        {"ftp://u:p@ss@host/f", "host", "u", "p@ss", "f", 21},
        {"ftp://u:p@s@s@host/f", "host", "u", "p@s@s", "f", 21},
        {"ftp://a@b:pw@host/f", "host", "a@b", "pw", "f", 21},
        {"ftp://u:pa:ss@host/f", "host", "u", "pa:ss", "f", 21},
        {"ftp://u:pa/ss@host/dir/f", "host", "u", "pa/ss", "dir/f", 21},
        {"ftp://u:%41b@host/f", "host", "u", "%41b", "f", 21},
        {"ftp://u@host/f", "host", "u", "", "f", 21},
        {"ftp://u:@host/f", "host", "u", "", "f", 21},
        {"ftp://u:p@host/dir/", "host", "u", "p", "dir", 21},
        {"ftp://u:p@host/dir\\sub\\f.csv", "host", "u", "p", "dir/sub/f.csv", 21},
        {"ftp://u:p@host/", "host", "u", "p", "", 21},
        {"ftp://u:p@host", "host", "u", "p", "", 21},
        {"u:p@host/f", "host", "u", "p", "f", 21},
        {"ftp://host/f", "host", "", "", "f", 21},
        {"ftp://u:p@/f", "", "u", "p", "f", 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        QString host = u"x"_s, login = u"x"_s, password = u"x"_s, path = u"x"_s;
        int port = 0;
        TFtpHelper::ParseFtpUrl(QString::fromUtf8(c.url), host, login, password, path, port);
        EXPECT_EQ(host, QString::fromUtf8(c.host));
        EXPECT_EQ(login, QString::fromUtf8(c.login));
        EXPECT_EQ(password, QString::fromUtf8(c.password));
        EXPECT_EQ(path, QString::fromUtf8(c.path));
        EXPECT_EQ(port, c.port);
    }
}

TEST(FtpUrl, RegisterGoodsPathTakesOnlySafePieces)
{
    const struct {
        const char* id;
        const char* factory;
        bool csv;
        const char* path;  // empty: refused
        const char* field;
    } cases[] = {
        {"K1", "00106700123456", false, "OrbelixKKM/FTP/K1/00106700123456_BPC.cfg", ""},
        {"7", "0012", true, "OrbelixKKM/FTP/7/0012_BPC.csv", ""},
        {"K.1", "00.12", false, "OrbelixKKM/FTP/K.1/00.12_BPC.cfg", ""},
        {"../../../evil", "0012", false, "", "ID кассы"},
        {"..", "0012", false, "", "ID кассы"},
        {"a/b", "0012", false, "", "ID кассы"},
        {"a\\b", "0012", false, "", "ID кассы"},
        {"K1\tx", "0012", false, "", "ID кассы"},
        {"", "0012", false, "", "ID кассы"},
        {"K1", "../0012", false, "", "Заводской номер"},
        {"K1", "00\n12", false, "", "Заводской номер"},
        {"K1", "", false, "", "Заводской номер"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " / " + c.factory);
        const Result<QString> path = registerGoodsFtpPath(QString::fromUtf8(c.id), QString::fromUtf8(c.factory), c.csv);
        ASSERT_EQ(path.has_value(), *c.path != 0);
        if (path) {
            EXPECT_EQ(*path, QString::fromUtf8(c.path));
            EXPECT_TRUE(path.error().isEmpty());
        } else {
            EXPECT_EQ(path.error(), unsafeFtpPathPieceMessage(QString::fromUtf8(c.field)));
        }
    }
    EXPECT_EQ(unsafeFtpPathPieceMessage(u"ID кассы"_s),
              u"Поле \"ID кассы\" содержит недопустимые символы.\r\n\r\nНельзя использовать символы \"/\", \"\\\", "
              u"\"..\" и управляющие символы."_s);
}

// Port 1 on loopback has no server: a URL that got past the checks would fail with the connection message.
TEST(FtpUrl, BadUrlsFailBeforeConnecting)
{
    const struct {
        const char* url;
        const char* folderMessage;
        const char* fileMessage;
    } cases[] = {
        {"ftp://:pw@127.0.0.1:1/d/f.csv", "В пути не указано имя пользователя ftp-сервера",
         "В пути к файлу не указано имя пользователя ftp-сервера"},
        {"ftp://user@127.0.0.1:1/d/f.csv", "В пути не указан пароль пользователя ftp-сервера",
         "В пути к файлу не указан пароль пользователя ftp-сервера"},
        {"ftp://user:@127.0.0.1:1/d/f.csv", "В пути не указан пароль пользователя ftp-сервера",
         "В пути к файлу не указан пароль пользователя ftp-сервера"},
        {"ftp://user:pw@:1/d/f.csv", "В пути не указан адрес ftp-сервера",
         "В пути к файлу не указан адрес ftp-сервера"},
        {"ftp://user:pw@127.0.0.1:port/d/f.csv", "В пути не верно указан порт ftp-сервера",
         "В пути к файлу не верно указан порт ftp-сервера"},
        {"ftp://user:pw\r\nDELE x@127.0.0.1:1/d/f.csv", "В пути указаны недопустимые символы",
         "В пути к файлу указаны недопустимые символы"},
        {"ftp://user:pw@127.0.0.1:1/d/f\r\nDELE x.csv", "В пути указаны недопустимые символы",
         "В пути к файлу указаны недопустимые символы"},
        {"ftp://user:pw@127.0.0.1:1/OrbelixKKM/FTP/../../../evil/f.csv", "В пути указаны недопустимые символы",
         "В пути к файлу указаны недопустимые символы"},
        {"ftp://user:pw@127.0.0.1:1/d/./f.csv", "В пути указаны недопустимые символы",
         "В пути к файлу указаны недопустимые символы"},
    };
    const QString source = vestrola::test::testRootDir() + u"/url-check.csv"_s;
    ASSERT_TRUE(writeFile(source, "1;2;3\r\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        int code = 0;
        QString message;
        EXPECT_FALSE(keepMessage(TFtpHelper::ChangeWorkingDir(QString::fromUtf8(c.url), 2, code), message));
        EXPECT_EQ(code, -1);
        EXPECT_EQ(message, QString::fromUtf8(c.folderMessage));

        code = 0;
        message.clear();
        EXPECT_FALSE(keepMessage(TFtpHelper::WriteFileToFtpEx(source, QString::fromUtf8(c.url), 2, {}, code), message));
        EXPECT_EQ(code, -1);
        EXPECT_EQ(message, QString::fromUtf8(c.fileMessage));
    }

    int code = 0;
    QString message;
    EXPECT_FALSE(
        keepMessage(TFtpHelper::WriteFileToFtpEx(source, u"ftp://user:pw@127.0.0.1:1/"_s, 2, {}, code), message));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(message, u"В пути к файлу не указано имя файла на ftp-сервере"_s);
}

TEST_F(FtpUploadTest, UploadsIntoMissingFoldersWithoutLeftovers)
{
    ASSERT_TRUE(startServer());
    const char* paths[] = {
        "OrbelixKKM/FTP/7/00112233_BPC.csv",
        "top.cfg",
        "with space/#1 %41?/файл товаров.csv",
    };
    const QByteArray data = sampleData(300'000);
    const QString source = localFile(data);
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const QString target = QString::fromUtf8(path);
        std::vector<std::pair<qint64, qint64>> reports;
        int code = 12345;
        QString message;
        const bool ok = keepMessage(TFtpHelper::WriteFileToFtpEx(
                                        source, url(target), 10,
                                        [&reports](qint64 value, qint64 max) {
                                            reports.emplace_back(value, max);
                                            return true;
                                        },
                                        code),
                                    message);
        ASSERT_TRUE(ok) << code << " " << message.toStdString();
        EXPECT_EQ(readFile(remote(target)), data);
        const QString tempFolder = QFileInfo(remote(target)).absolutePath() + u"/_temp_"_s;
        EXPECT_FALSE(QFileInfo::exists(tempFolder));

        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().first, data.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, data.size());
            EXPECT_LE(reports[i].first, data.size());
            if (i > 0) {
                EXPECT_GE(reports[i].first, reports[i - 1].first);
            }
        }
    }
}

TEST_F(FtpUploadTest, ReplacesExistingFile)
{
    // Some servers rename onto an existing file, some refuse to: the old file is replaced either way.
    const struct {
        const char* name;
        QStringList options;
    } servers[] = {{"rename replaces", {}}, {"rename refuses an existing target", {u"--no-rename-over"_s}}};
    const QString target = u"OrbelixKKM/FTP/7/00112233_BPC.cfg"_s;
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        m_server.stop();
        ASSERT_TRUE(startServer(server.options));
        ASSERT_TRUE(writeFile(remote(target), QByteArray(5000, 'o')));
        const QByteArray data = sampleData(1234);
        int code = 0;
        QString message;
        ASSERT_TRUE(keepMessage(TFtpHelper::WriteFileToFtpEx(localFile(data), url(target), 10, {}, code), message))
            << code << " " << message.toStdString();
        EXPECT_EQ(readFile(remote(target)), data);
        EXPECT_FALSE(QFileInfo::exists(remote(u"OrbelixKKM/FTP/7/_temp_"_s)));
    }
}

TEST_F(FtpUploadTest, LeftoverTempFileIsReplaced)
{
    ASSERT_TRUE(startServer());
    const QString target = u"OrbelixKKM/FTP/7/00112233_BPC.csv"_s;
    ASSERT_TRUE(writeFile(remote(u"OrbelixKKM/FTP/7/_temp_/00112233_BPC.csv"_s), QByteArray(100'000, 'x')));
    const QByteArray data = sampleData(777);
    int code = 0;
    QString message;
    ASSERT_TRUE(keepMessage(TFtpHelper::WriteFileToFtpEx(localFile(data), url(target), 10, {}, code), message))
        << code << " " << message.toStdString();
    EXPECT_EQ(readFile(remote(target)), data);
    EXPECT_FALSE(QFileInfo::exists(remote(u"OrbelixKKM/FTP/7/_temp_"_s)));
}

TEST_F(FtpUploadTest, CredentialsWithAtColonSlashAndPercent)
{
    ASSERT_TRUE(startServer());
    int code = 0;
    QString message;
    EXPECT_TRUE(keepMessage(TFtpHelper::ChangeWorkingDir(url(QString(), Tricky), 10, code), message))
        << code << " " << message.toStdString();

    const QByteArray data = sampleData(4096);
    ASSERT_TRUE(
        keepMessage(TFtpHelper::WriteFileToFtpEx(localFile(data), url(u"d/f.csv"_s, Tricky), 10, {}, code), message))
        << code << " " << message.toStdString();
    EXPECT_EQ(readFile(remote(u"d/f.csv"_s)), data);
}

TEST_F(FtpUploadTest, WrongPasswordIsRefusedWith530)
{
    ASSERT_TRUE(startServer());
    const Account wrong{Cashier.name, u"not-the-password"_s, {}};
    int code = 0;
    QString message;
    EXPECT_FALSE(keepMessage(TFtpHelper::ChangeWorkingDir(url(QString(), wrong), 10, code), message));
    EXPECT_EQ(code, 530);
    EXPECT_EQ(message, BadLogin);

    code = 0;
    message.clear();
    EXPECT_FALSE(
        keepMessage(TFtpHelper::WriteFileToFtpEx(localFile("1;2"), url(u"d/f.csv"_s, wrong), 10, {}, code), message));
    EXPECT_EQ(code, 530);
    EXPECT_EQ(message, BadLogin);
    EXPECT_FALSE(QFileInfo::exists(remote(u"d"_s)));
}

TEST_F(FtpUploadTest, ChangeWorkingDirReportsMissingFolder)
{
    ASSERT_TRUE(startServer());
    QDir().mkpath(remote(u"OrbelixKKM/FTP"_s));
    const struct {
        const char* path;
        bool ok;
        int code;
        const char* message;
    } cases[] = {
        {"", true, 0, ""},
        {"OrbelixKKM/FTP", true, 0, ""},
        {"OrbelixKKM/FTP/", true, 0, ""},
        {"OrbelixKKM/missing", false, 550, "Ошибка 550"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int code = 777;
        QString message = u"old"_s;
        EXPECT_EQ(keepMessage(TFtpHelper::ChangeWorkingDir(url(QString::fromUtf8(c.path)), 10, code), message), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST_F(FtpUploadTest, RefusedStepReportsServerReply)
{
    ASSERT_TRUE(startServer());
    int code = 0;
    QString message;
    EXPECT_FALSE(keepMessage(
        TFtpHelper::WriteFileToFtpEx(localFile("1;2"), url(u"OrbelixKKM/f.csv"_s, Reader), 10, {}, code), message));
    EXPECT_EQ(code, 550);
    const QString prefix = u"Ошибка на FTP сервере - 550 \r\n\r\n"_s;
    ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_GT(message.size(), prefix.size());
    EXPECT_FALSE(message.contains(Reader.password));
    EXPECT_FALSE(QFileInfo::exists(remote(u"OrbelixKKM"_s)));
}

TEST_F(FtpUploadTest, StopKeepsOldTarget)
{
    ASSERT_TRUE(startServer());
    const QString target = u"OrbelixKKM/FTP/7/00112233_BPC.cfg"_s;
    const QByteArray old = "the previous goods file";
    ASSERT_TRUE(writeFile(remote(target), old));
    const QByteArray data = sampleData(8 * 1024 * 1024);
    int calls = 0;
    int code = 0;
    QString message;
    const bool ok = keepMessage(TFtpHelper::WriteFileToFtpEx(
                                    localFile(data), url(target), 10,
                                    [&calls](qint64 value, qint64) {
                                        ++calls;
                                        return value == 0;  // stop as soon as bytes move
                                    },
                                    code),
                                message);
    EXPECT_FALSE(ok);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(message, u"Операция прервана."_s);
    EXPECT_EQ(readFile(remote(target)), old);
    EXPECT_GE(calls, 1);
}

TEST_F(FtpUploadTest, MissingLocalFile)
{
    ASSERT_TRUE(startServer());
    const QString missing = m_local + u"/нет такого.csv"_s;
    int code = 0;
    QString message;
    EXPECT_FALSE(keepMessage(TFtpHelper::WriteFileToFtpEx(missing, url(u"d/f.csv"_s), 10, {}, code), message));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(message, u"Не удается открыть файл "_s + missing);
    EXPECT_FALSE(QFileInfo::exists(remote(u"d"_s)));
}

TEST_F(FtpUploadTest, ServerGone)
{
    ASSERT_TRUE(startServer());
    const int port = m_server.port();
    m_server.stop();
    int code = 99;
    QString message;
    EXPECT_FALSE(keepMessage(TFtpHelper::ChangeWorkingDir(ftpUrl(Cashier, port, QString()), 2, code), message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, NoConnection);

    code = 99;
    message.clear();
    EXPECT_FALSE(keepMessage(
        TFtpHelper::WriteFileToFtpEx(localFile("1;2"), ftpUrl(Cashier, port, u"d/f.csv"_s), 2, {}, code), message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, NoConnection);
}

TEST_F(FtpUploadTest, ConnectionLostAfterLoginKeepsOldTarget)
{
    const QString target = u"OrbelixKKM/FTP/7/00112233_BPC.cfg"_s;
    const QByteArray old = "the previous goods file";
    for (const char* command : {"MKD", "STOR", "RNFR", "RNTO"}) {
        SCOPED_TRACE(command);
        m_server.stop();
        QDir(remote(u"OrbelixKKM"_s)).removeRecursively();
        ASSERT_TRUE(writeFile(remote(target), old));
        ASSERT_TRUE(startServer({u"--hang-up-on"_s, QString::fromUtf8(command)}));
        int code = 99;
        QString message;
        EXPECT_FALSE(
            keepMessage(TFtpHelper::WriteFileToFtpEx(localFile(sampleData(5000)), url(target), 5, {}, code), message));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(message, u"FTP-сервер не отвечает"_s);
        EXPECT_EQ(readFile(remote(target)), old);
    }

    m_server.stop();
    ASSERT_TRUE(startServer({u"--hang-up-on"_s, u"CWD"_s}));
    int code = 99;
    QString message;
    EXPECT_FALSE(keepMessage(TFtpHelper::ChangeWorkingDir(url(u"OrbelixKKM"_s), 5, code), message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, u"FTP-сервер не отвечает"_s);
}

// A server that takes the connection and never says a word: the reply time-out ends the wait.
TEST(FtpSilentServer, ReplyTimeOutEndsTheWait)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const int port = silent.serverPort();
    int code = 99;
    QString message;
    EXPECT_FALSE(keepMessage(TFtpHelper::ChangeWorkingDir(ftpUrl(Cashier, port, QString()), 1, code), message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, NoConnection);

    const QString source = vestrola::test::testRootDir() + u"/silent.csv"_s;
    ASSERT_TRUE(writeFile(source, "1;2"));
    code = 99;
    message.clear();
    EXPECT_FALSE(
        keepMessage(TFtpHelper::WriteFileToFtpEx(source, ftpUrl(Cashier, port, u"d/f.csv"_s), 1, {}, code), message));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message, NoConnection);
}
