/*
 * Prepares what a group operation window needs before it runs: the identities a scope covers, the
 * reason a scope cannot run, and the editors of the parameters on offer. Refusals are judged on
 * the filtered identities, so a list holding only unusable ones counts as empty. The parameter
 * list is built in full and then cut down to the columns that the group handling rules accept for
 * the base version.
 */
#include "services/products/groupscope.h"

#include "model/fiscaltables.h"
#include "util/commonhelper.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace services {

QList<int> groupScopeIds(const GroupIds& ids, GroupScope scope)
{
    // A reference, so the chosen list is not copied; a scope other than Marked or Selected reads
    // `all`.
    const QList<int>& source = scope == GroupScope::Marked     ? ids.marked
                               : scope == GroupScope::Selected ? ids.selected
                                                               : ids.all;
    QList<int> result;
    QSet<int> seen;
    for (const int id : source) {
        // The first occurrence keeps its place: {5, 0, 5, 3} gives {5, 3}.
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

QString groupScopeRefusal(const GroupIds& ids, GroupScope scope)
{
    // The broadest reason comes first: with no base, nothing is said about an empty table or
    // scope.
    if (ids.baseId <= 0)
        return u"Не выбрана база товаров"_s;
    if (groupScopeIds(ids, GroupScope::All).isEmpty())
        return u"Список товаров пуст"_s;
    if (!groupScopeIds(ids, scope).isEmpty())
        return {};
    // Scope All cannot get this far, since its list was found filled above; only Marked and
    // Selected are told apart.
    return scope == GroupScope::Marked ? u"Нет отмеченных товаров"_s : u"Нет выделенных товаров"_s;
}

QString groupAllQuestion()
{
    return u"Вы уверены, что хотите установить\r\nвыбранный параметр у ВСЕХ товаров?"_s;
}

QStringList groupSetScopeTexts()
{
    return {u"у всех товаров"_s, u"только у отмеченных товаров (флажок)"_s, u"только у выделенных товаров"_s};
}

QStringList groupDeleteScopeTexts()
{
    return {u"все товары"_s, u"только отмеченные товары (флажок)"_s, u"только выделенные товары"_s};
}

QList<GroupParameter> groupParameters(const QString& baseVer)
{
    using C = ProductColumn;
    using K = GroupEditorKind;
    // Versions are compared as the numbers VerToInt makes of them, not as text.
    const bool old = TCommonHelper::VerToInt(baseVer) < TCommonHelper::VerToInt(u"0.4");
    const QList<QPair<QString, QVariant>> noYes = {{u"нет"_s, false}, {u"да"_s, true}};
    // These helpers fill GroupParameter by position (maximum length, minimum, maximum, entries,
    // start), so a field added or moved in the struct must be followed in all four.
    auto text = [](C c, const QString& title, int max) {
        return GroupParameter{c, title, K::Text, max, 0, 0, {}, QString()};
    };
    auto money = [](C c, const QString& title) { return GroupParameter{c, title, K::Money, 0, 0, 0, {}, u"0,00"_s}; };
    auto number = [](C c, const QString& title, int min, int max, int start) {
        return GroupParameter{c, title, K::Number, 0, min, max, {}, start};
    };
    auto list = [](C c, const QString& title, QList<QPair<QString, QVariant>> entries, QVariant start) {
        return GroupParameter{c, title, K::List, 0, 0, 0, std::move(entries), std::move(start)};
    };
    QList<QPair<QString, QVariant>> subjects, systems, taxes, measures;
    // The code is put before the name: code 1 is shown as "(1) " and its name. The entry's value
    // stays the bare code.
    for (const TFFDSubjectType& t : TFFDSubjectTypeCollection::shared())
        subjects.append({u"("_s + QString::number(t.Code()) + u") "_s + t.Name(), t.Code()});
    for (const TFFDSnoType& s : TFFDSnoTypeCollection::shared())
        systems.append({s.FullName(), s.Code()});
    for (const TFFDTaxType& t : TFFDTaxTypeCollection::shared())
        taxes.append({t.Name(), t.Code()});
    for (const TFFDQtyMeasure& m : TFFDQtyMeasureCollection::shared())
        measures.append({m.Name(), m.Code()});

    // Number limits repeat those of checkGroupFieldChange (section 1..16, agent 0..20, parts up to
    // 999 999 999) and must change together with them, or the editor would accept what the check
    // refuses. Undivided keeps the values false and true in both forms; only its title and entry
    // texts depend on the version.
    const QList<GroupParameter> every = {
        text(C::Barcode, u"Штрих-код"_s, productTextLimit(C::Barcode)),
        text(C::Name, u"Наименование товара"_s, productTextLimit(C::Name)),
        money(C::Price, u"Цена товара"_s),
        number(C::Section, u"Номер отдела"_s, 1, 16, 1),
        list(C::TypeCode, u"Признак предмета расчета (ППР)"_s, subjects, 1),
        old ? list(C::Undivided, u"Штучный"_s, noYes, true)
            : list(C::Undivided, u"Тип товара"_s, {{u"Весовой (дробный)"_s, false}, {u"Штучный"_s, true}}, true),
        list(C::TaxSystem, u"Система налогообложения (СНО)"_s, systems, -1),
        list(C::TaxCode, u"Налог"_s, taxes, 6),
        number(C::Agent, u"Номер агента"_s, 0, 20, 0),
        list(C::Marking, u"Признак маркированного товара"_s, noYes, true),
        money(C::ExcizeValue, u"Сумма акциза"_s),
        text(C::CustomsDeclaration, u"Рег. номер таможенной декларации"_s, productTextLimit(C::CustomsDeclaration)),
        text(C::CountryOfOrigin, u"Код страны происхождения"_s, productTextLimit(C::CountryOfOrigin)),
        list(C::UnitOfMeasure, u"Мера количества"_s, measures, 0),
        number(C::PartsCount, u"Количество частей"_s, 0, 999'999'999, 0),
        money(C::PartPrice, u"Цена одной части"_s),
        list(C::Blocked, u"Заблокирован"_s, noYes, false),
        list(C::Alc, u"Алкоголь ФСМ"_s, noYes, false),
        list(C::Dmdk, u"Изделие из ДМДК"_s, noYes, false),
    };
    const QList<ProductColumn> offered = groupParameterColumns(baseVer);
    QList<GroupParameter> result;
    // This loop keeps the order of `every`, while `offered` only decides what stays. A column
    // added to groupParameterColumns therefore appears in the window only once it has an entry
    // above.
    for (const GroupParameter& p : every) {
        if (offered.contains(p.column))
            result.append(p);
    }
    return result;
}

}  // namespace services
