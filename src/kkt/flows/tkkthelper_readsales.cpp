// Reading a register's sales journal (or a sales file) into the database.

#include "kkt/flows/tkkthelper_workflow.h"

using namespace Qt::StringLiterals;

// Moves a sales journal from the register, or from a sales file decoded by the driver, into the
// database under the card's ID. Both paths contact the driver first and require its protocol to be
// at least 3.10. The register path opens a session, checks versions, starts the read, polls until
// it ends, fetches the journal, saves it and only then clears it in the register. The file path
// has no session and clears nothing.
Result<> TKKTHelper::readSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                               bool NeedSynchronize)
{
    if (PortName == ftpPortName())
        return Failure(u"Операция недоступна для FTP-сервера"_s);
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        if (Result<> contacted = w.contactDriver(false); !contacted)
            return contacted;
        // DriverInfo() is filled by contactDriver(), so this cannot be worked out earlier. The
        // comparison goes through ver() because as plain text "3.9" would sort after "3.10".
        const bool protocolTooOld = ver(m_ecr->DriverInfo().ProtocolVer) < ver(u"3.10");

        if (PortName != filePortName()) {
            if (Result<> opened = w.openSession(PortName); !opened)
                return opened;
            // Tested after the session is open, so a port that cannot be opened is reported first;
            // w.fail() closes the session again.
            if (protocolTooOld)
                return w.fail(driverUpdateText());
            if (Result<> fits = w.checkBaseVersions(true); !fits)
                return fits;
            w.progress(0, 0, u"Чтение данных ..."_s);
            pause(500);
            if (Result<> asked = m_ecr->ReadSales(); !asked)
                return w.fail(asked.error());
            const Result<TProgressInfo> status = w.poll(u"Чтение данных ..."_s, readStopText());
            if (!status)
                return failureOf(status);
            // poll() returns a failed operation as a normal answer with a status other than 0, so
            // it has to be told apart here before GetSales is called.
            if (status->OperStatus != 0) {
                w.close();
                return w.failOperation(status->Description);
            }
            w.progress(100, 100, u"Чтение данных ..."_s);
            std::optional<TQuarSalesData> sales;
            if (Result<> read = m_ecr->GetSales(sales); !read || !sales)
                return w.fail(read.error());
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            // The order matters: a failed save returns before ClearSales, leaving the register's
            // journal as the remaining copy. The session is kept open during the save so that the
            // clearing can follow.
            if (Result<> saved = m_dbHelper->SaveSales(KKT->ID, *sales); !saved)
                return w.fail(saved.error());
            (void)m_ecr->ClearSales();  // the journal is in the database: the register's copy may go
            w.close();
            w.progress(status->Progress, 100, doneText());
            pause(500);
            return {};
        }

        if (Result<> fits = w.checkDriverForFile(); !fits)
            return fits;
        if (protocolTooOld)
            return w.fail(driverUpdateText());
        if (InputFileName.isEmpty())
            return w.fail(u"Не указан входящий файл"_s);
        w.progress(0, 0, u"Чтение данных из файла ..."_s);
        pause(500);
        const Result<QString> base64 = w.readFileBase64(withoutQuotes(InputFileName));
        if (!base64)
            return failureOf(base64);
        std::optional<TQuarSalesData> sales;
        if (Result<> converted = m_ecr->ConvertSalesFromBin(*base64, sales); !converted || !sales)
            return w.fail(converted.error());
        if (Result<> saved = m_dbHelper->SaveSales(KKT->ID, *sales); !saved)
            return w.fail(saved.error());
        w.progress(100, 100, doneText());
        pause(250);
        // Only the connection needs ending, as this path opened no session.
        w.disconnect();
        return {};
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}
