/*
 * Sorts Firebird errors by the codes of their status vector into write conflicts, repeated product
 * codes and missing rights, and picks the Russian text shown for them. The predicates read the
 * FbError passed in and keep no state. messageFor tries them in a fixed order and falls back to
 * the error's own message.
 */
#include "db/firebird/fbconflict.h"

#include "db/firebird/fberror.h"

#include <ibase.h>

using namespace Qt::StringLiterals;

namespace vestrola::db::conflict {

namespace {

// The unique index that holds product codes apart within a base (built by the schema).
constexpr auto codeIndexName = u"PRODUCTS_CODE_UNQ";

}  // namespace

bool isConcurrentWrite(const FbError& e)
{
    return e.hasCode(isc_update_conflict) || e.hasCode(isc_deadlock) || e.hasCode(isc_lock_conflict) ||
           e.hasCode(isc_lock_timeout);
}

bool isLockTimeout(const FbError& e)
{
    return e.hasCode(isc_lock_timeout);
}

bool isRepeatedCode(const FbError& e)
{
    // Both codes can come from other unique indexes too, so the index name must also appear in the
    // text. An error whose text withMessage() replaced by one without that name no longer matches.
    return (e.hasCode(isc_no_dup) || e.hasCode(isc_unique_key_violation)) &&
           e.message().contains(QStringView(codeIndexName));
}

bool isNoRights(const FbError& e)
{
    return e.hasCode(isc_no_priv);
}

bool isRetryable(const FbError& e)
{
    // A timed-out wait also counts as a concurrent write, so it is taken out again here: a vector
    // with both isc_deadlock and isc_lock_timeout gives false.
    return (isConcurrentWrite(e) || isRepeatedCode(e)) && !isLockTimeout(e);
}

QString concurrentWriteMessage()
{
    return u"База изменяется другим оператором. Повторите действие позже."_s;
}

QString repeatedCodeMessage()
{
    return u"База изменяется другим оператором: такой код товара уже есть в этой базе товаров. "
           u"Обновите список товаров и повторите действие."_s;
}

QString productChangedMessage()
{
    return u"Товар изменён или удалён другим оператором, пока вы его редактировали. "
           u"Ваши изменения не записаны: строка товара перечитана из базы, внесите изменения снова."_s;
}

QString noRightsMessage()
{
    return u"Недостаточно прав для работы с базой данных. Обратитесь к администратору базы данных: пользователю "
           u"нужна роль VESTROLA_OPERATOR."_s;
}

QString messageFor(const FbError& e)
{
    if (isConcurrentWrite(e))
        return concurrentWriteMessage();
    if (isRepeatedCode(e))
        return repeatedCodeMessage();
    if (isNoRights(e))
        return noRightsMessage() + u"\r\n\r\n"_s + e.message();
    return e.message();
}

}  // namespace vestrola::db::conflict
