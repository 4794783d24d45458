/*
 * Applies edits to stored products without any window, in two independent operations. An update
 * reads the product and then its base, puts the given fields on a copy, passes the copy through
 * the shared row rules, and writes only when the result differs from what was read. Errors leave
 * as a Failure, while refused values come back inside a successful result together with the
 * product as it was read. Marking goes straight to the group update functions and runs no row
 * rules.
 */
#include "services/products/productedit.h"

#include "db/firebird/fbconflict.h"
#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Compared with the QString size after trimming, so spaces at the ends do not count. The refusal
// text below spells out the same number.
constexpr int maxName = 250;

// The values a table row would quietly cut or replace, refused for a field that was given.
QList<ProductRefusal> givenValueRefusals(const TProduct& p, const QList<ProductFieldValue>& fields)
{
    QList<ProductRefusal> refusals;
    // Only the given fields are looked at, so an old stored value outside these limits causes no
    // refusal here when another field is edited.
    for (const ProductFieldValue& f : fields) {
        switch (f.column) {
            case ProductColumn::Name:
                if (p.Name.trimmed().size() > maxName)
                    refusals.append({u"Наименование должно быть размером не более 250 символов"_s, f.column});
                break;
            case ProductColumn::TypeCode:
            case ProductColumn::TaxSystem:
            case ProductColumn::TaxCode:
            case ProductColumn::UnitOfMeasure:
                // The result is dereferenced unchecked, so this group may hold only columns backed
                // by an int field.
                if (const QString message = listCodeRefusal(f.column, *productField<int>(p, f.column));
                    !message.isEmpty())
                    refusals.append({message, f.column});
                break;
            case ProductColumn::ExcizeValue:
                if (p.ExcizeValue < Currency())
                    refusals.append({u"Некорректное значение суммы акциза"_s, f.column});
                break;
            default:
                break;
        }
    }
    return refusals;
}

}  // namespace

Result<ProductUpdate> updateProduct(TDBHelper& db, int productId, const QList<ProductFieldValue>& fields,
                                    const ProductEditContext& context)
{
    if (!db.isConnected())
        return Failure(operationFailed(TDBHelper::notConnectedMessage()));
    const Result<std::optional<TProduct>> read = db.GetProductByID(productId);
    if (!read)
        return Failure(operationFailed(read.error()));
    const std::optional<TProduct>& stored = *read;
    if (!stored)
        return Failure(u"Товар %1 не найден"_s.arg(productId));
    const Result<std::optional<TProdBase>> base = db.GetProdBase(stored->BaseID);
    if (!base)
        return Failure(operationFailed(base.error()));
    if (!*base)
        return Failure(operationFailed(u"Товар не принадлежит базе товаров"_s));

    TProduct edited = *stored;
    for (const ProductFieldValue& f : fields) {
        const std::optional<QVariant> value = productColumnValue(f.column, f.value);
        if (!value || !setProductValue(edited, f.column, *value))
            return Failure(u"Некорректное значение поля \""_s + productFieldName(f.column) + u'"');
        // Compared after conversion, so an identity or base given in another form of the same
        // value passes.
        if ((f.column == ProductColumn::Id || f.column == ProductColumn::BaseId) &&
            productValue(edited, f.column) != productValue(*stored, f.column))
            return Failure(u"Поле \""_s + productFieldName(f.column) + u"\" товара изменить нельзя"_s);
    }

    const RowContext rowContext{(*base)->BaseVer, context.today, context.uniqueBarCode};
    // idByCode decides for the whole lookup: without it the database lookups replace everything in
    // context.lookup.
    RowSave save =
        prepareRowSave(edited, *stored, context.lookup.idByCode ? context.lookup : ProductLookup::of(db), rowContext);
    if (!save.failure.isEmpty())
        return Failure(save.failure);
    // Checks edited rather than save.product, where the rules may already have cut or replaced the
    // value.
    save.refusals += givenValueRefusals(edited, fields);
    if (!save.refusals.isEmpty())
        return ProductUpdate{*stored, save.refusals};
    if (save.product == *stored)
        return ProductUpdate{*stored, {}};

    // Written only over the row as it was read: another operator's change is never overwritten.
    const Result<TDBHelper::RowWrite> written = db.UpdateProductIfUnchanged(*stored, save.product);
    if (!written)
        return Failure(operationFailed(written.error()));
    if (*written == TDBHelper::RowWrite::Changed)
        return Failure(vestrola::db::conflict::productChangedMessage());
    return ProductUpdate{save.product, {}};
}

Result<int> markProducts(TDBHelper& db, int baseId, MarkScope scope, const QList<int>& ids)
{
    // None writes false with the last argument true, All writes true with it false.
    const Result<int> changed =
        scope == MarkScope::Ids
            ? productgroups::UpdateFieldValueForIds(db, baseId, ProductColumn::Marked, true, ids)
            // Clearing touches only the marked products: the count is that of the marks cleared.
            : productgroups::UpdateFieldValueOfBase(db, baseId, ProductColumn::Marked, scope == MarkScope::All,
                                                    scope == MarkScope::None);
    if (!changed)
        return Failure(operationFailed(changed.error()));
    return *changed;
}

}  // namespace services
