/*
 * Decides whether a register or product base may be deleted and prepares the text for the user,
 * without deleting anything itself. Both planners first load the record, then look up what depends
 * on it, and return early through notDone() when a lookup fails or the deletion is refused. Only a
 * plan that gets past these checks keeps the default Ask status.
 */
#include "services/registers/directorydelete.h"

#include "db/store/kktstore.h"
#include "db/store/tdbhelper.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

DeletePlan notDone(DeletePlan::Status status, const QString& text)
{
    DeletePlan plan;
    plan.status = status;
    plan.text = text;
    return plan;
}

}  // namespace

DeletePlan planRegisterDelete(TDBHelper& db, int kktID)
{
    const Result<std::optional<TQuarKKT>> kkt = db.GetKkt(kktID);
    if (!kkt)
        return notDone(DeletePlan::Failed, kkt.error());
    // The result has two layers: an error means the lookup failed, while an empty optional means
    // it worked but found no such register.
    if (!*kkt)
        return notDone(DeletePlan::Refused, u"ККТ с ID %1 не найдена"_s.arg(kktID));
    const Result<bool> sales = db.CheckSales(kktID);
    // A failed sales lookup ends the plan here, so the milder question without the sales warning
    // is asked only after a successful answer of no sales.
    if (!sales)
        return notDone(DeletePlan::Failed, sales.error());
    const bool hasSales = *sales;
    DeletePlan plan;
    plan.hasSales = hasSales;
    plan.warning = hasSales;
    plan.caption = hasSales ? u"Внимание"_s : u"Подтверждение"_s;
    plan.text = hasSales ? u"Из программы также будут удалены все данные о продажах, связанные с этой ККТ.\r\n\r\n"
                           u"Удалить выбранную ККТ?"_s
                         : u"Удалить выбранную ККТ?"_s;
    return plan;
}

DeletePlan planProdBaseDelete(TDBHelper& db, int baseID)
{
    const Result<std::optional<TProdBase>> base = db.GetProdBase(baseID);
    if (!base)
        return notDone(DeletePlan::Failed, base.error());
    if (!*base)
        return notDone(DeletePlan::Refused, u"База товаров с ID %1 не найдена"_s.arg(baseID));
    TQuarKKTCollection users;
    if (Result<> read = db.GetProdBaseKKtList(baseID, users); !read)
        return notDone(DeletePlan::Failed, read.error());
    if (!users.isEmpty())
        return notDone(DeletePlan::Refused, vestrola::db::kktstore::baseInUseMessage(users));
    DeletePlan plan;
    plan.caption = u"Подтверждение"_s;
    plan.text = u"Удалить выбранную базу товаров?\r\n\r\nЭту операцию нельзя будет отменить."_s;
    plan.warning = true;  // the directory asks with the warning icon
    return plan;
}

}  // namespace services
