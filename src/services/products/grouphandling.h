#pragma once

// Group handling of the products of one base: one parameter set to one value, or products deleted, for all
// products of the base, for the marked ones or for a list of chosen products; with the checks of the
// set-parameter window and one transaction per operation.

#include "model/productfields.h"
#include "util/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TDBHelper;

namespace services {

// Scope of a group operation (stored as 0..2; any other value is taken as All).
enum class GroupScope { All = 0, Marked = 1, Selected = 2 };
GroupScope groupScopeFromInt(int value);

// The scope a window opens with: the selected rows when there are any, else the marked products when the base
// has some, else all.
GroupScope preselectedGroupScope(int selectedRows, int markedProducts);

// The parameters the set-parameter window offers for a base version, in its order.
QList<ProductColumn> groupParameterColumns(QStringView baseVer);

struct GroupFieldChange {
    int baseId = 0;
    QString baseVer;  // version of the base (offered parameters, tax-rate rule)
    QString field;    // PROD_... column
    QVariant value;   // the editor's value
    GroupScope scope = GroupScope::All;
    QList<int> ids;             // Selected: the chosen products
    bool uniqueBarCode = true;  // "ProdBase"/"UniqueBarCode"
    QDate today;                // date of the tax-rate rule; today when invalid
};

// The checks of the set-parameter window and of the tax-rate rule: the value in the column's type when the change
// may run, else a failure with the message to show.
Result<QVariant> checkGroupFieldChange(const GroupFieldChange& change);

// Checks and runs the change in one transaction and gives the number of products changed. A failure carries the
// message (a refused check as it is, a database failure as operationFailed() of the reason).
Result<int> applyGroupFieldChange(TDBHelper& db, const GroupFieldChange& change);

// Deletes the products of the scope in one transaction (Selected: only the listed products of this base) and
// gives the number of products deleted.
Result<int> applyGroupDelete(TDBHelper& db, int baseId, GroupScope scope, const QList<int>& ids);

}  // namespace services
