// Writing a product base into a register, a cfg file or onto the register's FTP server.

#include "kkt/flows/tkkthelper_workflow.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

// The value of PortName picks one of three routes: the file port name converts the base and saves
// it to OutputFileName, the FTP port name uploads it, and any other value opens a session on that
// port and writes to the register. The products are loaded first in each case, so a database error
// ends the run before the driver is contacted. Each failure is returned as a Result, including a
// std::exception thrown inside the try block.
Result<> TKKTHelper::writeBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                               bool NeedSynchronize)
{
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        w.progress(0, 0, u"Подготовка данных ..."_s);

        TQuarProductCollection products;
        {
            // The inner scope frees the full database list before the slow exchange begins; only
            // the converted products live on.
            const auto all =
                m_dbHelper->GetProdList(KKT->BaseID, QString(), false, m_prodListSortField, m_prodListSortDir);
            if (!all)
                return w.fail(all.error());
            // An unset limit is the registers' own one: a base is never cut to nothing by a missing setting.
            const int limit = m_kktMaxBaseSize > 0 ? m_kktMaxBaseSize : DefaultKktMaxBaseSize;
            // With 12 products in the base and a limit of 10, items 0 to 9 of the requested sort
            // order are taken and the last two are left out.
            const int count = std::min(all->Count(), limit);
            products.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                products.Add(kkt::flow::toQuarProduct(all->Items(i)));
        }
        pause(1000);

        const bool toFile = PortName == filePortName();
        const bool toFtp = PortName == ftpPortName();
        const bool ftpCsv = toFtp && KKT->FtpFileType == 1;
        // A CSV is exported by the database helper, so this is the one route that needs no driver.
        if (!ftpCsv) {
            if (Result<> contacted = w.contactDriver(true); !contacted)
                return contacted;
        }

        if (!toFile && !toFtp) {
            if (Result<> opened = w.openSession(PortName); !opened)
                return opened;
            // The version and tax checks need the open session but come before WriteProducts, so a
            // base that does not fit is refused before any product is sent.
            if (Result<> fits = w.checkBaseVersions(false); !fits)
                return fits;
            if (Result<> fits = w.checkTaxForRegister(products); !fits)
                return fits;
            w.progress(0, 0, u"Загрузка данных ..."_s);
            pause(500);
            return WriteProductsAndPoll(w, products);
        }

        if (toFile) {
            if (Result<> fits = w.checkDriverForFile(); !fits)
                return fits;
            if (Result<> fits = w.checkTaxForFile(products, true); !fits)
                return fits;
            if (OutputFileName.isEmpty())
                return w.fail(u"В параметрах ККТ не указан исходящий файл"_s);
            w.progress(0, 0, u"Запись данных в файл ..."_s);
            pause(500);
            // The base version comes from the stored register settings, because this route opens
            // no session in which to ask the register itself.
            QString base64;
            if (Result<> converted = m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64); !converted)
                return w.fail(converted.error());
            if (Result<> written = w.writeBase64File(base64, withoutQuotes(OutputFileName)); !written)
                return written;
            w.progress(100, 100, doneText());
            pause(500);
            w.disconnect();
            return {};
        }

        // FTP server. The register's ID and factory number become pieces of the upload path.
        const Result<QString> goodsPath = registerGoodsFtpPath(KKT->FtpKktID, KKT->FactoryNum, ftpCsv);
        // The path is checked before the temporary file is made, so an ID or factory number that
        // gives no valid path ends the run before any export or FTP connection.
        if (!goodsPath)
            return w.fail(goodsPath.error());
        if (!ftpCsv) {
            if (Result<> fits = w.checkDriverForFile(); !fits)
                return fits;
        }
        // The flag is true when the driver converts the base, as on the file route, and false for
        // a CSV.
        if (Result<> fits = w.checkTaxForFile(products, !ftpCsv); !fits)
            return fits;
        w.progress(0, 0, u"Подготовка данных ..."_s);
        pause(500);
        QString dir = m_appDataDir;
        // "/data" becomes "/data/", while a path that already ends in a separator stays as it is.
        // An empty directory gets no slash, since "/temp.cfg" would point to the root instead of
        // the current directory.
        if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(QDir::separator()))
            dir += u'/';
        const QString tempFile = dir + (ftpCsv ? u"temp.csv"_s : u"temp.cfg"_s);
        // Clears what an earlier run may have left under the same fixed name.
        QFile::remove(tempFile);
        // Set before the file is written, so the file is removed on each later return and also
        // when an exception unwinds to the catch below.
        const auto removeTemp = qScopeGuard([&] { QFile::remove(tempFile); });
        // The cfg is built from `products`; the CSV is read from the database again by BaseID, and
        // there `products` has served only the tax check.
        if (!ftpCsv) {
            QString base64;
            if (Result<> converted = m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64); !converted)
                return w.fail(converted.error());
            // The converted data is already in memory and the upload does not use the driver, so
            // the connection is dropped here.
            w.disconnect();
            if (Result<> written = w.writeBase64File(base64, tempFile); !written)
                return written;
        } else if (const Result<int> exported = m_dbHelper->ExportToCSV(
                       KKT->BaseID, tempFile, QString(), false, m_csvExpFieldList, m_csvExpSeparator,
                       m_csvExpCommaValues, m_csvExpCodePage, m_csvExpExtStr, m_prodListSortField, m_prodListSortDir);
                   !exported) {
            return w.fail(exported.error());
        }
        w.progress(0, 0, u"Соединение с FTP-сервером ..."_s);
        pause(500);
        const QString password = TCommonHelper::UnscramblePassword(KKT->UserPass);
        // The URLs carry the password: they go only to the FTP helper, never into a message or a log.
        const auto hidePassword = [&](QString message) {
            // Replacing an empty text would insert the asterisks around every character of the
            // message.
            if (!password.isEmpty())
                message.replace(password, u"***"_s);
            return message;
        };
        const QString server = u"ftp://"_s + KKT->UserName + u':' + password + u'@' + KKT->IPAddr;
        int errorCode = 0;
        // Entering the server's root first makes a wrong address or login fail here, before the
        // transfer starts.
        if (Result<> entered = TFtpHelper::ChangeWorkingDir(server + u'/', 10, errorCode); !entered)
            return w.fail(hidePassword(entered.error()));
        w.progress(0, 0, u"Передача данных на сервер ..."_s);
        pause(500);
        const QString target = server + u'/' + *goodsPath;
        const TFtpFileTransferProgress onUpload = [this](qint64 value, qint64 max) {
            return DoFtpWriteProgress(value, max);
        };
        if (Result<> sent = TFtpHelper::WriteFileToFtpEx(tempFile, target, 10, onUpload, errorCode); !sent)
            return w.fail(hidePassword(sent.error()));
        pause(500);
        w.progress(100, 100, doneText());
        pause(500);
        return {};
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}

// Acceptance of the products by WriteProducts is not the final result: the method then polls, and
// the OperStatus of the last status decides between success and failure.
Result<> TKKTHelper::WriteProductsAndPoll(Workflow& w, const TQuarProductCollection& products)
{
    if (Result<> sent = m_ecr->WriteProducts(products); !sent)
        return w.fail(sent.error());
    const Result<TProgressInfo> status =
        w.poll(u"Загрузка данных ..."_s,
               u"Операция прервана. \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее "
               u"вручную на клавиатуре кассы."_s);
    // failureOf carries the error of a Result<TProgressInfo> over to the Result<> returned here.
    if (!status)
        return failureOf(status);
    // Closing comes before the status is judged, so the session is closed both after a success and
    // after an operation that ended with an error.
    w.close();
    if (status->OperStatus != 0)
        return w.failOperation(status->Description);
    w.progress(status->Progress, 100, doneText());
    pause(500);
    return {};
}
