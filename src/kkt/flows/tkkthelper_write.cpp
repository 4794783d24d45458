// Writing a product base into a register, a cfg file or onto the register's FTP server.

#include "kkt/flows/tkkthelper_workflow.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

bool TKKTHelper::writeBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                           bool NeedSynchronize)
{
    m_needSynchronize = NeedSynchronize;
    m_errorMessage.clear();
    Workflow w(*this, *KKT);
    try {
        w.progress(0, 0, u"Подготовка данных ..."_s);

        TQuarProductCollection products;
        {
            const auto all =
                m_dbHelper->GetProdList(KKT->BaseID, QString(), false, m_prodListSortField, m_prodListSortDir);
            if (!all)
                return w.fail(m_dbHelper->ErrorMessage());
            // An unset limit is the registers' own one: a base is never cut to nothing by a missing setting.
            const int limit = m_kktMaxBaseSize > 0 ? m_kktMaxBaseSize : DefaultKktMaxBaseSize;
            const int count = std::min(all->Count(), limit);
            products.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                products.Add(kkt::flow::toQuarProduct(all->Items(i)));
        }
        pause(1000);

        const bool toFile = PortName == filePortName();
        const bool toFtp = PortName == ftpPortName();
        const bool ftpCsv = toFtp && KKT->FtpFileType == 1;
        if (!ftpCsv && !w.contactDriver(true))
            return false;

        if (!toFile && !toFtp) {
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
            if (!m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64))
                return w.fail(m_ecr->ErrorMessage());
            if (!w.writeBase64File(base64, withoutQuotes(OutputFileName)))
                return false;
            w.progress(100, 100, doneText());
            pause(500);
            w.disconnect();
            return true;
        }

        // FTP server. The register's ID and factory number become pieces of the upload path.
        QString pathError;
        const auto goodsPath = registerGoodsFtpPath(KKT->FtpKktID, KKT->FactoryNum, ftpCsv, pathError);
        if (!goodsPath)
            return w.fail(pathError);
        if (!ftpCsv && !w.checkDriverForFile())
            return false;
        if (!w.checkTaxForFile(products, !ftpCsv))
            return false;
        w.progress(0, 0, u"Подготовка данных ..."_s);
        pause(500);
        QString dir = m_appDataDir;
        if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(QDir::separator()))
            dir += u'/';
        const QString tempFile = dir + (ftpCsv ? u"temp.csv"_s : u"temp.cfg"_s);
        QFile::remove(tempFile);
        const auto removeTemp = qScopeGuard([&] { QFile::remove(tempFile); });
        if (!ftpCsv) {
            QString base64;
            if (!m_ecr->ConvertBaseToBin(products, KKT->KktBaseVer, base64))
                return w.fail(m_ecr->ErrorMessage());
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
            if (!password.isEmpty())
                message.replace(password, u"***"_s);
            return message;
        };
        const QString server = u"ftp://"_s + KKT->UserName + u':' + password + u'@' + KKT->IPAddr;
        int errorCode = 0;
        QString errorMessage;
        if (!TFtpHelper::ChangeWorkingDir(server + u'/', 10, errorCode, errorMessage))
            return w.fail(hidePassword(errorMessage));
        w.progress(0, 0, u"Передача данных на сервер ..."_s);
        pause(500);
        const QString target = server + u'/' + *goodsPath;
        const TFtpFileTransferProgress onUpload = [this](qint64 value, qint64 max) {
            return DoFtpWriteProgress(value, max);
        };
        if (!TFtpHelper::WriteFileToFtpEx(tempFile, target, 10, onUpload, errorCode, errorMessage))
            return w.fail(hidePassword(errorMessage));
        pause(500);
        w.progress(100, 100, doneText());
        pause(500);
        return true;
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}

bool TKKTHelper::WriteProductsAndPoll(Workflow& w, const TQuarProductCollection& products)
{
    if (!m_ecr->WriteProducts(products))
        return w.fail(m_ecr->ErrorMessage());
    int progress = 0;
    const auto status = w.poll(u"Загрузка данных ..."_s,
                               u"Операция прервана. \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее "
                               u"вручную на клавиатуре кассы."_s,
                               progress);
    if (!status)
        return false;
    const QString message = m_ecr->ErrorMessage();
    w.close();
    if (*status != 0)
        return w.failOperation(message);
    w.progress(progress, 100, doneText());
    pause(500);
    return true;
}
