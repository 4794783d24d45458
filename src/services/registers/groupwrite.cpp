/*
 * Writes product bases to a list of registers one after another and keeps a status for each row.
 * load() fills the rows, setSelected() changes the ticks, and run() walks the ticked rows, handing
 * each to writeRow(), which reads the register again, checks it and starts the write. One failed
 * row does not end the walk; a stop request does. During a run the helper's progress callbacks
 * report on the current row and carry the stop request into the write.
 */
#include "services/registers/groupwrite.h"

#include "db/store/tdbhelper.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

// The group-writing row's text of an empty FTP field.
QString emptyFtpFieldText(KktFtpField field)
{
    switch (field) {
        case KktFtpField::FactoryNum:
            return u"Не указан заводской номер ККТ"_s;
        case KktFtpField::FtpKktID:
            return u"Не указан ID кассы"_s;
        case KktFtpField::IPAddr:
            return u"Не указан IP адрес FTP-сервера"_s;
        case KktFtpField::UserName:
            return u"Не указано имя пользователя FTP-сервера"_s;
        case KktFtpField::UserPass:
            break;
    }
    // The password case breaks out of the switch to reach this return, which also gives the
    // function a result for a value outside the enumeration.
    return u"Не указан пароль пользователя FTP-сервера"_s;
}

}  // namespace

QString GroupWriteRow::displayName() const
{
    return kktDisplayName(name, factoryNum);
}

GroupWriteRunner::GroupWriteRunner(TDBHelper& db, TKKTHelper& helper) : m_db(db), m_helper(helper) {}

Result<> GroupWriteRunner::load(const std::function<bool(int kktID)>& ticked)
{
    // Cleared before the read, so a failed load leaves no rows instead of stale ones.
    m_rows.clear();
    TQuarKKTCollection list;
    if (Result<> read = m_db.GetKktList(list); !read)
        return read;
    for (const TQuarKKT& kkt : list) {
        GroupWriteRow row;
        row.kktID = kkt.ID;
        row.name = kkt.Name;
        row.factoryNum = kkt.FactoryNum;
        // Without a predicate every register starts ticked.
        row.selected = ticked ? ticked(kkt.ID) : true;
        m_rows.append(row);
    }
    m_currentRow = 0;
    return {};
}

void GroupWriteRunner::setSelected(int row, bool selected)
{
    // Ticks are frozen while a run is active, since run() reads them as it goes; a row out of
    // range is ignored.
    if (row >= 0 && row < m_rows.size() && !m_running.load())
        m_rows[row].selected = selected;
}

void GroupWriteRunner::setRow(int row, int status, const QString& text)
{
    m_rows[row].status = status;
    m_rows[row].statusText = text;
    if (onRowChanged)
        onRowChanged(row);
}

// Checks run in a fixed order and the first failure is returned, with the product contents
// examined last. Database errors are wrapped by operationFailed(), while rule violations return
// their own text.
Result<> GroupWriteRunner::checkRegister(TDBHelper& db, const TQuarKKT& kkt, bool uniqueBarCode, int* productID)
{
    if (productID)
        *productID = 0;
    if (!db.isConnected())
        return Failure(operationFailed(TDBHelper::notConnectedMessage()));
    const Result<int> count = db.GetProductsCount(kkt.BaseID);
    if (!count)
        return Failure(operationFailed(count.error()));
    if (*count <= 0)
        return Failure(u"Список товаров для загрузки в ККТ пуст"_s);
    if (*count > TKKTHelper::DefaultKktMaxBaseSize)
        return Failure(u"Количество загружаемых в ККТ товаров превышает допустимый размер базы - "_s +
                       QString::number(TKKTHelper::DefaultKktMaxBaseSize));
    if (baseVersionMissing(kkt))
        return Failure(u"Не указана версия базы товаров ККТ. Версию базы можно узнать в меню ККТ: "
                       u"\"ПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ БД\"."_s);
    if (kkt.InterfaceType == kitFile && kkt.OutputFileName.isEmpty())
        return Failure(u"Не указано имя исходящего файла"_s);
    if (kkt.InterfaceType == kitFtp) {
        if (const auto missing = firstEmptyFtpField(kkt))
            return Failure(emptyFtpFieldText(*missing));
    }
    const Result<TProdBaseWriteCheck> check = db.CheckProdBaseForWrite(kkt.BaseID, uniqueBarCode);
    if (!check)
        return Failure(operationFailed(check.error()));
    // Stored before the verdict is tested, so the caller receives the product's ID together with
    // the refusal; earlier failures leave it at 0.
    if (productID)
        *productID = check->productID;
    if (!check->passed())
        return Failure(check->rowText());
    return {};
}

QString GroupWriteRunner::progressDetail(int value, int maxValue, const QString& message)
{
    // Zero for both numbers means there is no measurable progress, so the message stands alone;
    // otherwise value is shown as a percentage as it is, not computed from maxValue.
    if (value == 0 && maxValue == 0)
        return message;
    return message + u"\r\n\r\nЗавершено "_s + QString::number(value) + u"%"_s;
}

QString GroupWriteRunner::ftpDetail(qint64 value, qint64 maxValue)
{
    return u"Загружено байт ... "_s + QString::number(value) + u" из "_s + QString::number(maxValue);
}

void GroupWriteRunner::writeRow(int row)
{
    const Result<std::optional<TQuarKKT>> found = m_db.GetKkt(m_rows[row].kktID);
    // Both a failed lookup and a missing register fail the row; found tells them apart when the
    // text is chosen.
    if (!found || !*found) {
        setRow(row, GroupWriteRow::Failed,
               found ? u"ККТ не найдена в справочнике касс"_s : operationFailed(found.error()));
        return;
    }
    // Refers into found, which has to outlive the write below because the helper is given this
    // register's address.
    const TQuarKKT& kkt = **found;
    setRow(row, GroupWriteRow::NotDone, u"Проверка параметров ККТ ..."_s);
    TKKTHelper::pause(500);
    if (Result<> passed = checkRegister(m_db, kkt, m_uniqueBarCode); !passed) {
        setRow(row, GroupWriteRow::Failed, passed.error());
        return;
    }
    const QString portName = kkt.InterfaceType == kitFile  ? TKKTHelper::filePortName()
                             : kkt.InterfaceType == kitFtp ? TKKTHelper::ftpPortName()
                                                           : QString();
    if (const Result<> written = m_helper.WriteBaseThreaded(&kkt, portName, kkt.OutputFileName, m_waitMode))
        setRow(row, GroupWriteRow::Done, u"Выполнено"_s);
    else
        setRow(row, GroupWriteRow::Failed, written.error());
}

void GroupWriteRunner::run()
{
    // The exchange tests and sets the flag in one step, so a second call during a run returns
    // without touching rows or callbacks.
    if (m_running.exchange(true))
        return;
    m_stop.store(false);
    const TKktHelperOnProgressNotify previousProgress = m_helper.OnProgress();
    const TFtpFileTransferProgress previousFtp = m_helper.FtpWriteBaseOnPregress();
    int current = 0;
    // The callback captures current by reference and so follows the loop from row to row. It also
    // refers to locals of run(), which is why the previous callbacks must be put back before
    // returning.
    m_helper.setOnProgress([&](const TQuarKKT&, int value, int maxValue, const QString& message, bool& stopFlag) {
        m_rows[current].statusText = message;
        if (onRowChanged)
            onRowChanged(current);
        if (onDetail)
            onDetail(progressDetail(value, maxValue, message));
        stopFlag = m_stop.load();
    });
    m_helper.setFtpWriteBaseOnPregress([&](qint64 value, qint64 maxValue) {
        if (onDetail)
            onDetail(ftpDetail(value, maxValue));
        return !m_stop.load();
    });

    // Wipes the results of an earlier run from all rows, including those a stop may keep this run
    // from reaching.
    for (int row = 0; row < m_rows.size(); ++row)
        setRow(row, GroupWriteRow::NotDone, {});
    for (current = 0; current < m_rows.size() && !m_stop.load(); ++current) {
        m_currentRow = current;
        if (onCurrentRow)
            onCurrentRow(current);
        if (!m_rows[current].selected) {
            setRow(current, GroupWriteRow::NotDone, {});
            continue;
        }
        writeRow(current);
    }

    // Back to the nearest ticked row at or above the last one worked on (or the first row).
    int back = std::min(current - 1, int(m_rows.size()) - 1);
    // The loop's increment runs before its stop test, so current - 1 is the last row visited. With
    // four rows and only row 1 ticked, a full run starts here at 3 and steps back to 1.
    while (back > 0 && !m_rows[back].selected)
        --back;
    // An empty list gives back = -1, which is raised to 0.
    m_currentRow = std::max(back, 0);
    if (onCurrentRow && !m_rows.isEmpty())
        onCurrentRow(m_currentRow);

    // The callbacks are restored before m_running is released, so a following run saves the
    // original ones and not those of this run.
    m_helper.setOnProgress(previousProgress);
    m_helper.setFtpWriteBaseOnPregress(previousFtp);
    m_stop.store(false);
    m_running.store(false);
}

}  // namespace services
