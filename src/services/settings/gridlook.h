#pragma once

#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QFont>
#include <QList>
#include <QStringList>

namespace services {

// The font of a table from its settings (a family this computer lacks falls back to an installed one; bold on or
// off, other styles as the family has them) and its row height: the height of "1" in that font plus 5 pixels.
QFont tableFont(const FontSettings& settings);
int tableRowHeight(const QFont& font);

// Where a grid column goes when a stored layout is applied: `column` is its index in the grid's own field list.
struct GridPlacement {
    int column = 0;
    int width = 0;  // 0: keep the grid's width
    bool visible = true;

    friend bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// Display order of a grid's columns from a stored layout: the stored fields in their stored order with their
// widths and visibility, then every field the layout does not name in the grid's own order with its default
// visibility. Fields the grid does not have are skipped; a field named twice counts once.
QList<GridPlacement> gridPlacementFromStored(const QStringList& fields, const QList<bool>& shownByDefault,
                                             const QList<GridColumn>& stored);

}  // namespace services
