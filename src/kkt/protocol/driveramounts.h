#pragma once

// Amounts of the driver's answers that the money type cannot hold. The JSON readers are lenient and would clamp
// such a value; a goods base or a sales journal carrying one is refused whole instead of being stored wrong.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kkt {

// Whether an amount in kopecks (`tenThousandths` false) or in ten-thousandths fits Currency. A value the
// reader takes as no number at all (a text without digits, true/false, null) is not an amount and fits.
bool amountFits(const QJsonValue& value, bool tenThousandths = false);

// The message for the first amount of a goods base answer ("base" array) that does not fit; empty when all fit.
QString goodsAmountMisfit(const QJsonObject& answer);
// The same for a sales journal answer ("shifts" → "checks" → totals, payments, "goods").
QString salesAmountMisfit(const QJsonObject& answer);

}  // namespace kkt
