#pragma once

// Conversions shared by the parameter writers and the column readers of FbStatement: scaled integers and the
// server's date and time counts.

#include "util/tdatetime.h"

#include <ibase.h>

#include <QString>

namespace vestrola::db::fbvalue {

inline constexpr qint64 MsecsPerDay = 86'400'000;
// ISC dates count days from 17 November 1858; TDateTime from 30 December 1899.
inline constexpr qint64 IscDateOfEpoch = 15018;

qint64 pow10(int n);
// value * 10^shift, rounded half away from zero when shift < 0; false on overflow.
bool rescale(qint64 value, int shift, qint64& result);
// A scaled integer as decimal text ("12.50" for 1250 at scale -2).
QString scaledToText(qint64 value, int scale);
TDateTime fromIsc(ISC_DATE date, ISC_TIME time);
void toIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time);

}  // namespace vestrola::db::fbvalue
