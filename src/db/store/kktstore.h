#pragma once

// Register directory (KKT_LIST) and product-base (PROD_BASE_LIST) rows inside a transaction the caller owns, so
// that a save made of several steps (base version, product conversion, register row) commits as one. Every
// function throws FbError on a server failure; TDBHelper and the services turn it into a failed Result.

#include "model/records.h"

#include <QString>

#include <optional>

namespace vestrola::db {

class FbStatement;
class FbTransaction;

namespace kktstore {

// Column widths of the register and base tables.
inline constexpr int NameWidth = 80;       // KL_NAME, KL_USER_NAME, KL_USER_PASS, PBL_NAME
inline constexpr int ShortWidth = 25;      // KL_FACTORY_NUM, KL_PORT_TYPE, KL_BASE_VER, KL_IP_ADDR, KL_FTP_KKT_ID,
                                           // KL_SAM_NUM, PBL_BASE_VER
inline constexpr int FileNameWidth = 250;  // KL_INPUT_FN, KL_OUTPUT_FN

TQuarKKT readKkt(const FbStatement& st);
std::optional<TQuarKKT> findKkt(FbTransaction& tra, int kktID);
void insertKkt(FbTransaction& tra, TQuarKKT& kkt);  // fills kkt.ID
void updateKkt(FbTransaction& tra, const TQuarKKT& kkt);

std::optional<TProdBase> findProdBase(FbTransaction& tra, int baseID);
void insertProdBase(FbTransaction& tra, TProdBase& base);  // draws the identity when ID is 0
void updateProdBase(FbTransaction& tra, const TProdBase& base);
// The registers that use a base, ordered by identity.
TQuarKKTCollection registersOfBase(FbTransaction& tra, int baseID);
bool baseIsUsed(FbTransaction& tra, int baseID);

// How the products of a base change when its version moves from `fromVer` to `toVer`: versions before "0.4" flag
// marked goods by PROD_MARKING, later ones by the subject type 33. Only versions of BaseVersionList() count: with
// an unknown or empty version nobody can tell how the products are flagged, so nothing is converted.
enum class MarkingConversion { None, MarkingToSubjectType, SubjectTypeToMarking };
MarkingConversion markingConversion(const QString& fromVer, const QString& toVer);
void convertMarking(FbTransaction& tra, int baseID, MarkingConversion conversion);

// "Удаление невозможно. …" with the registers that use a base, one per line ("name №factory").
QString baseInUseMessage(const TQuarKKTCollection& users);

}  // namespace kktstore
}  // namespace vestrola::db
