#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrola::db {

class FbConnection;

// Objects of the schema that serve several operators at once: the operators' role with its rights, and the
// unique index that keeps product codes apart within a base.
namespace schema {

// The role the operators are granted (the owner grants it: GRANT VESTROLA_OPERATOR TO <user>).
QString operatorRoleName();

// One object the role has rights on.
struct GrantDef {
    QString kind;        // "TABLE", "SEQUENCE" or "PROCEDURE"
    QString object;      // its name
    QString privileges;  // the GRANT text, e.g. "SELECT, INSERT, UPDATE, DELETE"
    QString letters;     // the same as the catalogue stores them (RDB$PRIVILEGE), e.g. "SIUD"
};
// The rights of the role: every table (BASE_VER only read), every generator, the label procedure.
const std::vector<GrantDef>& operatorGrants();

// The role and every right it lacks, each granted on its own. Throws FbError.
void ensureOperatorRights(FbConnection& connection);
// What the role lacks, as names for a message ("роль VESTROLA_OPERATOR", "права роли на таблицу PRODUCTS").
QStringList missingOperatorRights(FbConnection& connection);

// The unique index of product codes (code 0 and an empty code are left out: such rows may repeat).
QString codeIndexName();
// Codes that repeat within a base (code 0 left out), at most `limit`, as "база «…» (1): код 5 — 2 товара".
QStringList repeatedCodes(FbConnection& connection, int limit = 10);
// Builds the index unless it stands. A file whose bases repeat codes keeps it off (the rows are never changed
// on their own): false, and the next connect tries again. Throws FbError on other failures.
bool ensureCodeIndex(FbConnection& connection);
// The notice for a file that keeps the index off; empty when the index stands or nothing repeats.
QString codeIndexNotice(FbConnection& connection);

}  // namespace schema

}  // namespace vestrola::db
