/*
 * Checks the rules for changing a group of products at once. The same set of ID lists is turned
 * into the IDs of a chosen scope and into a refusal text, which is empty when the operation may go
 * on. A separate test checks which product fields can be set for a group in a given base version,
 * and the limits and choices offered for them.
 */
#include "services/products/groupscope.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::GroupScope;

TEST(GroupScope, IdsOfAScope)
{
    // The three lists are all, marked and selected IDs. Zero and negative IDs are dropped, a
    // repeated ID is kept once, and the order of the list stays: {2, -4, 2, 3} gives {2, 3}, and
    // {4, 0, 1} gives {4, 1}.
    services::GroupIds ids{1, u"0.6.1"_s, {1, 2, 3, 4, 0}, {2, -4, 2, 3}, {4, 0, 1}};
    EXPECT_EQ(services::groupScopeIds(ids, GroupScope::All), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(services::groupScopeIds(ids, GroupScope::Marked), (QList<int>{2, 3}));
    EXPECT_EQ(services::groupScopeIds(ids, GroupScope::Selected), (QList<int>{4, 1}));
}

TEST(GroupScope, Refusals)
{
    // The order of the checks shows in the messages: a missing base comes first, then an empty
    // table, then an empty scope. A table holding only ID 0 counts as empty, so it gets the
    // table's message even though the selection has nothing usable either.
    const struct {
        const char* name;
        services::GroupIds ids;
        GroupScope scope;
        QString message;
    } cases[] = {
        {"no base", {0, {}, {1}, {1}, {1}}, GroupScope::All, u"Не выбрана база товаров"_s},
        {"empty table", {1, {}, {}, {}, {}}, GroupScope::All, u"Список товаров пуст"_s},
        {"only identity 0", {1, {}, {0}, {0}, {0}}, GroupScope::Selected, u"Список товаров пуст"_s},
        {"none marked", {1, {}, {1}, {}, {1}}, GroupScope::Marked, u"Нет отмеченных товаров"_s},
        {"none selected", {1, {}, {1}, {1}, {0}}, GroupScope::Selected, u"Нет выделенных товаров"_s},
        {"all", {1, {}, {1}, {}, {}}, GroupScope::All, {}},
        {"marked", {1, {}, {1}, {1}, {}}, GroupScope::Marked, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services::groupScopeRefusal(c.ids, c.scope), c.message);
    }
}

TEST(GroupScope, ParametersOfABaseVersion)
{
    auto titles = [](const QString& v) {
        QStringList t;
        for (const services::GroupParameter& p : services::groupParameters(v))
            t.append(p.title);
        return t;
    };
    EXPECT_EQ(titles(u"0.3.2"_s),
              (QStringList{u"Штрих-код"_s, u"Наименование товара"_s, u"Цена товара"_s, u"Номер отдела"_s,
                           u"Признак предмета расчета (ППР)"_s, u"Штучный"_s, u"Система налогообложения (СНО)"_s,
                           u"Налог"_s, u"Номер агента"_s, u"Признак маркированного товара"_s, u"Сумма акциза"_s,
                           u"Рег. номер таможенной декларации"_s, u"Код страны происхождения"_s}));
    const QStringList v04 = titles(u"0.4"_s);
    EXPECT_FALSE(v04.contains(u"Признак маркированного товара"_s));
    EXPECT_TRUE(v04.contains(u"Тип товара"_s));
    EXPECT_FALSE(v04.contains(u"Алкоголь ФСМ"_s));
    EXPECT_TRUE(titles(u"0.5"_s).contains(u"Алкоголь ФСМ"_s));
    EXPECT_EQ(titles(u"0.6.1"_s).last(), u"Изделие из ДМДК"_s);

    for (const services::GroupParameter& p : services::groupParameters(u"0.6.1"_s)) {
        SCOPED_TRACE(p.title.toStdString());
        if (p.column == ProductColumn::TaxSystem) {
            EXPECT_EQ(p.start, QVariant(-1));
            EXPECT_EQ(p.entries.size(), 7);
        }
        if (p.column == ProductColumn::Undivided)
            EXPECT_EQ(p.entries[0].first, u"Весовой (дробный)"_s);
        // A group change offers sections from 1, while the product card also accepts section 0.
        if (p.column == ProductColumn::Section)
            EXPECT_EQ(std::pair(p.minimum, p.maximum), std::pair(1, 16));
        if (p.column == ProductColumn::Barcode)
            EXPECT_EQ(p.maxLength, 18);
    }
}
