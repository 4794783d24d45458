/*
 * Checks the conversion between QDateTime and a day count held as a double, where whole days count
 * from 30 December 1899 and the fraction is the time of day.
 */
#include "util/tdatetime.h"

#include <gtest/gtest.h>

TEST(TDateTime, ConvertsToAndFromQDateTime)
{
    // In -1.25 the fraction counts forward despite the sign: day -1 is 29 December and 0.25 is
    // 06:00, not 18:00 on the 28th. The last row adds 0.4 ms, which rounds away.
    const struct {
        double value;
        QDateTime dt;
    } cases[] = {
        {1.0, QDateTime(QDate(1899, 12, 31), QTime(0, 0))},
        {25569.0, QDateTime(QDate(1970, 1, 1), QTime(0, 0))},
        {25569.5, QDateTime(QDate(1970, 1, 1), QTime(12, 0))},
        {46022.75, QDateTime(QDate(2025, 12, 31), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {2.0 + 0.4 / 86'400'000.0, QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TDateTime(c.value).toQDateTime(), c.dt);
        EXPECT_EQ(TDateTime::fromQDateTime(c.dt).toQDateTime(), c.dt);
    }
}

TEST(TDateTime, MillisecondsSurviveRoundTrip)
{
    const QDateTime dt(QDate(2026, 1, 1), QTime(23, 59, 59, 999));
    const TDateTime t = TDateTime::fromQDateTime(dt);
    EXPECT_EQ(t.toQDateTime(), dt);
    // Rebuilding from the bare double shows that it alone keeps the last millisecond.
    EXPECT_EQ(TDateTime(t.value()).time(), QTime(23, 59, 59, 999));
    // A value a hair below midnight rounds into the next day, not to 24:00.
    EXPECT_EQ(TDateTime(46023.0 - 1e-12).toQDateTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
}

TEST(TDateTime, NullAndUnix)
{
    EXPECT_TRUE(TDateTime().isNull());
    EXPECT_FALSE(TDateTime().toQDateTime().isValid());
    EXPECT_TRUE(TDateTime::fromQDateTime(QDateTime()).isNull());
    EXPECT_EQ(TDateTime::fromUnixSeconds(0).value(), 25569.0);
    // 129'600 seconds are 1.5 days, hence noon on 2 January.
    EXPECT_EQ(TDateTime::fromUnixSeconds(86'400 + 43'200).toQDateTime(), QDateTime(QDate(1970, 1, 2), QTime(12, 0)));
    EXPECT_EQ(TDateTime(46022.75).datePart().toQDateTime(), QDateTime(QDate(2025, 12, 31), QTime(0, 0)));
}
