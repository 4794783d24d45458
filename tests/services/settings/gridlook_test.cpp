/*
 * Checks how a stored table layout is merged with the table's own columns, and how the font
 * settings become a QFont. Each placement names a column by its index in the field list, followed
 * by its width and visibility.
 */
#include "services/settings/gridlook.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

TEST(GridLook, PlacementFromStoredLayout)
{
    const QStringList fields{u"A"_s, u"B"_s, u"C"_s, u"D"_s};
    // Goes by position with the fields above: B alone is hidden unless the stored layout says
    // otherwise.
    const QList<bool> shown{true, false, true, true};
    struct Case {
        const char* name;
        QList<GridColumn> stored;
        QList<GridPlacement> expected;
    };
    const Case cases[] = {
        {"nothing stored: own order, default visibility",
         {},
         {{0, 0, true}, {1, 0, false}, {2, 0, true}, {3, 0, true}}},
        {"stored order first, the rest after",
         {{u"C"_s, 80, true}, {u"A"_s, 40, false}},
         {{2, 80, true}, {0, 40, false}, {1, 0, false}, {3, 0, true}}},
        {"a hidden-at-first column stored as shown",
         {{u"B"_s, 55, true}},
         {{1, 55, true}, {0, 0, true}, {2, 0, true}, {3, 0, true}}},
        {"unknown and repeated fields skipped",
         {{u"X"_s, 10, true}, {u"D"_s, 30, true}, {u"D"_s, 99, false}},
         {{3, 30, true}, {0, 0, true}, {1, 0, false}, {2, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With C and A stored, indexes 2 and 0 come first with their stored widths; 1 and 3 follow
        // in field order, with width 0.
        EXPECT_EQ(gridPlacementFromStored(fields, shown, c.stored), c.expected);
    }
}

TEST(GridLook, FontFromSettings)
{
    const QFont font = tableFont({u"Tahoma"_s, 12, true});
    EXPECT_EQ(font.family(), u"Tahoma"_s);
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(tableFont({u"Tahoma"_s, 8, false}).bold());
}
