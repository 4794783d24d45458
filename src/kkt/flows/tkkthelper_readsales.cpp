// Reading a register's sales journal (or a sales file) into the database.

#include "kkt/flows/tkkthelper_workflow.h"

using namespace Qt::StringLiterals;

bool TKKTHelper::readSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                           bool NeedSynchronize)
{
    m_errorMessage.clear();
    if (PortName == ftpPortName()) {
        m_errorMessage = u"Операция недоступна для FTP-сервера"_s;
        return false;
    }
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        if (!w.contactDriver(false))
            return false;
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
            if (!m_ecr->ReadSales())
                return w.fail(m_ecr->ErrorMessage());
            int progress = 0;
            const auto status = w.poll(u"Чтение данных ..."_s, readStopText(), progress);
            if (!status)
                return false;
            if (*status != 0) {
                const QString message = m_ecr->ErrorMessage();
                w.close();
                return w.failOperation(message);
            }
            w.progress(100, 100, u"Чтение данных ..."_s);
            std::optional<TQuarSalesData> sales;
            if (!m_ecr->GetSales(sales) || !sales)
                return w.fail(m_ecr->ErrorMessage());
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            if (!m_dbHelper->SaveSales(KKT->ID, *sales))
                return w.fail(m_dbHelper->ErrorMessage());
            m_ecr->ClearSales();  // the journal is in the database: the register's copy may go
            w.close();
            w.progress(progress, 100, doneText());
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
        if (!m_ecr->ConvertSalesFromBin(*base64, sales) || !sales)
            return w.fail(m_ecr->ErrorMessage());
        if (!m_dbHelper->SaveSales(KKT->ID, *sales))
            return w.fail(m_dbHelper->ErrorMessage());
        w.progress(100, 100, doneText());
        pause(250);
        w.disconnect();
        return true;
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}
