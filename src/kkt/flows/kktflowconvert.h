#pragma once

#include "kkt/protocol/quarproduct.h"
#include "model/quarsales.h"
#include "model/records.h"

// Conversions between the records of the database and the records exchanged with the driver service.
namespace kkt::flow {

// The fields a register receives: code, barcode, name, price, section, type, undivided, taxation system, VAT
// rate, agent, marking, excise, customs declaration, country, measure unit, parts, part price, KZ unit, blocked,
// alcohol, jewelry. The other fields keep their new values.
TQuarProduct toQuarProduct(const TProduct& product);

// Every field of the same name (the ones the driver does not exchange with the driver record's new values: tax
// value -1, UZ unit 0, the other UZ fields empty); BaseID, ID and Marked stay 0/false.
TProduct toProduct(const TQuarProduct& product);
TProductCollection toProducts(const TQuarProductCollection& products);

}  // namespace kkt::flow
