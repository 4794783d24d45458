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
    std::optional<TQuarKKT> kkt;
    if (!db.FindKkt(kktID, kkt))
        return notDone(DeletePlan::Failed, db.ErrorMessage());
    if (!kkt)
        return notDone(DeletePlan::Refused, u"ККТ с ID %1 не найдена"_s.arg(kktID));
    bool hasSales = false;
    if (!db.CheckSales(kktID, hasSales))
        return notDone(DeletePlan::Failed, db.ErrorMessage());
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
    std::optional<TProdBase> base;
    if (!db.FindProdBase(baseID, base))
        return notDone(DeletePlan::Failed, db.ErrorMessage());
    if (!base)
        return notDone(DeletePlan::Refused, u"База товаров с ID %1 не найдена"_s.arg(baseID));
    TQuarKKTCollection users;
    if (!db.GetProdBaseKKtList(baseID, users))
        return notDone(DeletePlan::Failed, db.ErrorMessage());
    if (!users.isEmpty())
        return notDone(DeletePlan::Refused, vestrola::db::kktstore::baseInUseMessage(users));
    DeletePlan plan;
    plan.caption = u"Подтверждение"_s;
    plan.text = u"Удалить выбранную базу товаров?\r\n\r\nЭту операцию нельзя будет отменить."_s;
    plan.warning = true;  // the directory asks with the warning icon
    return plan;
}

}  // namespace services
