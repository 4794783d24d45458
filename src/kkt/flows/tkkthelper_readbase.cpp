// Reading a register's goods base (or a cfg file) into the bound product base.

#include "kkt/flows/tkkthelper_workflow.h"

using namespace Qt::StringLiterals;

// Reads a goods base from the register or from a cfg file, converts it and hands it to
// SaveProducts for the card's BaseID. Both sources start with the driver contact, because the
// driver also decodes the file. The register path then opens a session, checks versions, starts
// the read, polls it and fetches the products; the file path sends the file's Base64 text through
// ConvertBaseFromBin. Saving comes last in both, so an earlier failure leaves the database
// untouched.
Result<> TKKTHelper::readBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                              bool NeedSynchronize)
{
    if (PortName == ftpPortName())
        return Failure(u"Операция чтения базы товаров недоступна для FTP-сервера"_s);
    m_needSynchronize = NeedSynchronize;
    // Declared outside the try block so that the catch can still report through w.fail(); its
    // destructor closes the session and the connection on every return.
    Workflow w(*this, *KKT);
    try {
        if (Result<> contacted = w.contactDriver(false); !contacted)
            return contacted;

        if (PortName != filePortName()) {
            if (Result<> opened = w.openSession(PortName); !opened)
                return opened;
            if (Result<> fits = w.checkBaseVersions(true); !fits)
                return fits;
            w.progress(0, 0, u"Чтение данных ..."_s);
            pause(500);
            if (Result<> asked = m_ecr->ReadProducts(); !asked)
                return w.fail(asked.error());
            // ReadProducts only starts the work in the driver. poll() repeats GetProgress while
            // OperStatus is -1, and on its own failures it has already closed everything, so the
            // error is just passed on.
            const Result<TProgressInfo> status = w.poll(u"Чтение данных ..."_s, readStopText());
            if (!status)
                return failureOf(status);
            std::optional<TQuarProductCollection> products;
            if (status->OperStatus == 0) {
                w.progress(100, 100, u"Чтение данных ..."_s);
                if (Result<> read = m_ecr->GetProducts(products); !read)
                    return w.fail(read.error());
            }
            // The products are in memory by now, so the port and the driver are released before
            // the database work, whether the operation succeeded or not.
            w.close();
            if (status->OperStatus != 0)
                return w.failOperation(status->Description);
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            if (Result<> saved = m_dbHelper->SaveProducts(KKT->BaseID, kkt::flow::toProducts(*products)); !saved)
                return w.fail(saved.error());
            w.progress(status->Progress, 100, doneText());
            pause(500);
            return {};
        }

        if (Result<> fits = w.checkDriverForFile(); !fits)
            return fits;
        if (InputFileName.isEmpty())
            return w.fail(u"В параметрах ККТ не указан входящий файл"_s);
        w.progress(0, 0, u"Чтение данных из файла ..."_s);
        pause(500);
        const Result<QString> base64 = w.readFileBase64(withoutQuotes(InputFileName));
        if (!base64)
            return failureOf(base64);
        QString baseVer;
        std::optional<TQuarProductCollection> products;
        if (Result<> converted = m_ecr->ConvertBaseFromBin(*base64, baseVer, products); !converted)
            return w.fail(converted.error());
        // The versions must be equal, not merely compatible: with "0.6.1" on the card, a "0.5.1"
        // file is refused as well as a newer one.
        if (ver(baseVer) != ver(KKT->KktBaseVer))
            return w.fail(u"Версия базы в параметрах ККТ программы ("_s + KKT->KktBaseVer + u")"_s + crlf +
                          u"не совпадает с версией базы в выбранном файле ("_s + baseVer + u")."_s + crlf +
                          u"Для продолжения необходимо изменить версию базы"_s + crlf +
                          u"в параметрах ККТ программы."_s);
        // A conversion that succeeds without a product collection is saved as an empty one.
        if (Result<> saved = m_dbHelper->SaveProducts(
                KKT->BaseID, products ? kkt::flow::toProducts(*products) : TProductCollection{});
            !saved)
            return w.fail(saved.error());
        w.progress(100, 100, doneText());
        pause(250);
        w.disconnect();
        return {};
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}
