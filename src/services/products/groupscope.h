#pragma once

// The products a group operation may touch, given as identities (all of the shown base, the marked ones, the
// selected rows), and the parameters of the set-parameter window with their editors. An empty scope or an
// identity ≤ 0 never stands for "the whole base".

#include "services/products/grouphandling.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace services {

struct GroupIds {
    int baseId = 0;
    QString baseVer;
    QList<int> all;       // every product of the shown base
    QList<int> marked;    // the marked ones
    QList<int> selected;  // the rows selected in the product table, in selection order
};

// The identities of a scope, identities ≤ 0 and repeated ones left out, in their order.
QList<int> groupScopeIds(const GroupIds& ids, GroupScope scope);
// Why a scope cannot run: no base ("Не выбрана база товаров"), an empty table ("Список товаров пуст"), an empty
// scope ("Нет отмеченных товаров", "Нет выделенных товаров"); empty when it can.
QString groupScopeRefusal(const GroupIds& ids, GroupScope scope);
// The question before a change of every product.
QString groupAllQuestion();

// Texts of the scope boxes, in the order of GroupScope.
QStringList groupSetScopeTexts();
QStringList groupDeleteScopeTexts();

enum class GroupEditorKind { Text, Money, Number, List };

struct GroupParameter {
    ProductColumn column = ProductColumn::Name;
    QString title;  // the entry of the parameter box
    GroupEditorKind kind = GroupEditorKind::Text;
    int maxLength = 0;                        // Text
    int minimum = 0, maximum = 0;             // Number
    QList<QPair<QString, QVariant>> entries;  // List: text and value (a code, or false/true)
    QVariant start;                           // the editor's value when the parameter is chosen
};

// The parameters offered for a base version, in the window's order.
QList<GroupParameter> groupParameters(const QString& baseVer);

}  // namespace services
