/*
 * Turns stored look settings into what a table needs: a font, a row height and a column order that
 * fits the grid's current fields.
 */
#include "services/settings/gridlook.h"

#include <QFontMetrics>

using namespace Qt::StringLiterals;

namespace services {

QFont tableFont(const FontSettings& settings)
{
    QFont font(settings.name, settings.size);
    font.setBold(settings.bold);
    return font;
}

int tableRowHeight(const QFont& font)
{
    return QFontMetrics(font).height() + 5;
}

QList<GridPlacement> gridPlacementFromStored(const QStringList& fields, const QList<bool>& shownByDefault,
                                             const QList<GridColumn>& stored)
{
    QList<GridPlacement> placed;
    QList<bool> taken(fields.size(), false);
    for (const GridColumn& s : stored) {
        // Unknown fields give -1 and are skipped; `taken` drops repeats, so the first mention
        // wins.
        const int column = int(fields.indexOf(s.field));
        if (column < 0 || taken[column])
            continue;
        taken[column] = true;
        placed.append({column, s.width, s.visible});
    }
    for (int column = 0; column < fields.size(); ++column) {
        // Width 0 keeps the grid's own width. A column beyond the end of `shownByDefault` is
        // shown.
        if (!taken[column])
            placed.append({column, 0, column < shownByDefault.size() ? shownByDefault[column] : true});
    }
    return placed;
}

}  // namespace services
