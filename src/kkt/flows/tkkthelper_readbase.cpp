// Reading a register's goods base (or a cfg file) into the bound product base.

#include "kkt/flows/tkkthelper_workflow.h"

using namespace Qt::StringLiterals;

bool TKKTHelper::readBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                          bool NeedSynchronize)
{
    m_errorMessage.clear();
    if (PortName == ftpPortName()) {
        m_errorMessage = u"Операция чтения базы товаров недоступна для FTP-сервера"_s;
        return false;
    }
    m_needSynchronize = NeedSynchronize;
    Workflow w(*this, *KKT);
    try {
        if (!w.contactDriver(false))
            return false;

        if (PortName != filePortName()) {
            if (!w.openSession(PortName) || !w.checkBaseVersions(true))
                return false;
            w.progress(0, 0, u"Чтение данных ..."_s);
            pause(500);
            if (!m_ecr->ReadProducts())
                return w.fail(m_ecr->ErrorMessage());
            int progress = 0;
            const auto status = w.poll(u"Чтение данных ..."_s, readStopText(), progress);
            if (!status)
                return false;
            std::optional<TQuarProductCollection> products;
            QString message;
            if (*status == 0) {
                w.progress(100, 100, u"Чтение данных ..."_s);
                if (!m_ecr->GetProducts(products))
                    return w.fail(m_ecr->ErrorMessage());
            } else {
                message = m_ecr->ErrorMessage();
            }
            w.close();
            if (*status != 0)
                return w.failOperation(message);
            w.progress(100, 100, u"Сохранение данных ..."_s);
            pause(500);
            if (!m_dbHelper->SaveProducts(KKT->BaseID, kkt::flow::toProducts(*products)))
                return w.fail(m_dbHelper->ErrorMessage());
            w.progress(progress, 100, doneText());
            pause(500);
            return true;
        }

        if (!w.checkDriverForFile())
            return false;
        if (InputFileName.isEmpty())
            return w.fail(u"В параметрах ККТ не указан входящий файл"_s);
        w.progress(0, 0, u"Чтение данных из файла ..."_s);
        pause(500);
        const auto base64 = w.readFileBase64(withoutQuotes(InputFileName));
        if (!base64)
            return false;
        QString baseVer;
        std::optional<TQuarProductCollection> products;
        if (!m_ecr->ConvertBaseFromBin(*base64, baseVer, products))
            return w.fail(m_ecr->ErrorMessage());
        if (ver(baseVer) != ver(KKT->KktBaseVer))
            return w.fail(u"Версия базы в параметрах ККТ программы ("_s + KKT->KktBaseVer + u")"_s + crlf +
                          u"не совпадает с версией базы в выбранном файле ("_s + baseVer + u")."_s + crlf +
                          u"Для продолжения необходимо изменить версию базы"_s + crlf +
                          u"в параметрах ККТ программы."_s);
        if (!m_dbHelper->SaveProducts(KKT->BaseID, products ? kkt::flow::toProducts(*products) : TProductCollection{}))
            return w.fail(m_dbHelper->ErrorMessage());
        w.progress(100, 100, doneText());
        pause(250);
        w.disconnect();
        return true;
    } catch (const std::exception& e) {
        return w.fail(QString::fromUtf8(e.what()));
    }
}
