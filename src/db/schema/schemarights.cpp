/*
 * Keeps the operators' role, its rights and the unique product code index in step with the schema.
 * The wanted rights are derived from the table catalogue and compared with the privileges stored
 * in the database. The ensure functions create what is absent, while the others only read and
 * report it as Russian text for the user. Nothing is remembered about the database between calls,
 * so a repeated call looks again and skips what already stands.
 */
#include "db/schema/schemarights.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "db/schema/schemacatalog.h"

#include <ibase.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace vestrola::db::schema {

namespace {

// All names that reach SQL text below are constants of the schema.

std::vector<GrantDef> makeGrants()
{
    // In each entry the privilege text and the letters must name the same rights. A letter that
    // the GRANT text does not bring would keep the entry unfulfilled, and it would be granted
    // again on every call.
    std::vector<GrantDef> grants;
    for (const TableDef& t : currentTables()) {
        if (t.name == u"BASE_VER"_s)
            grants.push_back({u"TABLE"_s, t.name, u"SELECT"_s, u"S"_s});
        else
            grants.push_back({u"TABLE"_s, t.name, u"SELECT, INSERT, UPDATE, DELETE"_s, u"SIUD"_s});
    }
    for (const TableDef& t : currentTables())
        if (!t.generator.isEmpty())
            grants.push_back({u"SEQUENCE"_s, t.generator, u"USAGE"_s, u"G"_s});
    grants.push_back({u"PROCEDURE"_s, u"SPC_REP_REPEAT_PRODUCT"_s, u"EXECUTE"_s, u"X"_s});
    return grants;
}

bool roleExists(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, u"SELECT 1 AS X FROM RDB$ROLES WHERE RDB$ROLE_NAME = :N"_s);
    st.bind(u"N", operatorRoleName()).execute();
    return st.fetch();
}

// "OBJECT.LETTER" of every right the role holds.
QSet<QString> heldRights(FbConnection& c)
{
    // TRIM removes the padding of the catalogue's names, so that the strings equal those built in
    // holdsAll, e.g. "BASE_VER.S". The set collapses a right recorded more than once.
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$PRIVILEGE) AS N FROM RDB$USER_PRIVILEGES "
                   u"WHERE RDB$USER = :ROLE_NAME AND RDB$USER_TYPE = 13"_s);
    st.bind(u"ROLE_NAME", operatorRoleName()).execute();
    QSet<QString> held;
    while (st.fetch())
        held.insert(st.getString(u"N"));
    return held;
}

bool holdsAll(const QSet<QString>& held, const GrantDef& g)
{
    for (const QChar letter : g.letters)
        if (!held.contains(g.object + u'.' + letter))
            return false;
    return true;
}

// Any kind other than the two tested is called a procedure, so a new kind needs its own branch
// here.
QString kindName(const GrantDef& g)
{
    if (g.kind == u"TABLE"_s)
        return u"таблицу "_s;
    if (g.kind == u"SEQUENCE"_s)
        return u"генератор "_s;
    return u"процедуру "_s;
}

}  // namespace

QString operatorRoleName()
{
    return u"VESTROLA_OPERATOR"_s;
}

const std::vector<GrantDef>& operatorGrants()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<GrantDef> grants = makeGrants();
    return grants;
}

void ensureOperatorRights(FbConnection& c)
{
    if (!roleExists(c))
        c.executeDdl(u"CREATE ROLE "_s + operatorRoleName());
    // Read after the role is created, and once for the whole loop.
    const QSet<QString> held = heldRights(c);
    for (const GrantDef& g : operatorGrants()) {
        if (holdsAll(held, g))
            continue;
        // An object that is missing (the label procedure may be) is left to the schema check.
        if ((g.kind == u"PROCEDURE"_s && !procedureExists(c, g.object)) ||
            (g.kind == u"SEQUENCE"_s && !generatorExists(c, g.object)) ||
            (g.kind == u"TABLE"_s && !tableExists(c, g.object)))
            continue;
        // For BASE_VER this gives GRANT SELECT ON TABLE BASE_VER TO ROLE VESTROLA_OPERATOR.
        c.executeDdl(u"GRANT %1 ON %2 %3 TO ROLE %4"_s.arg(g.privileges, g.kind, g.object, operatorRoleName()));
    }
}

QStringList missingOperatorRights(FbConnection& c)
{
    QStringList missing;
    if (!roleExists(c)) {
        // Without the role every right is absent too, so the role alone is reported.
        missing.append(u"роль "_s + operatorRoleName());
        return missing;
    }
    const QSet<QString> held = heldRights(c);
    // Objects are not looked up here: a right on an object that does not exist is listed as well,
    // although ensureOperatorRights passes over it.
    for (const GrantDef& g : operatorGrants())
        if (!holdsAll(held, g))
            missing.append(u"права роли "_s + operatorRoleName() + u" на "_s + kindName(g) + g.object);
    return missing;
}

// The index is recognised by this name alone, both when it is looked for and when it is built.
QString codeIndexName()
{
    return u"PRODUCTS_CODE_UNQ"_s;
}

QStringList repeatedCodes(FbConnection& c, int limit)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    // The comparison with 0 also drops NULL codes, which matches the rows the index leaves out.
    // The left join keeps products whose base has no row in PROD_BASE_LIST, and MAX is there
    // because the name is not part of the grouping.
    FbStatement st(tra,
                   u"SELECT FIRST %1 P.PROD_BASE_ID AS BASE_ID, MAX(B.PBL_NAME) AS BASE_NAME, P.PROD_CODE AS CODE, "
                   u"COUNT(*) AS CNT FROM PRODUCTS P LEFT JOIN PROD_BASE_LIST B ON B.PBL_ID = P.PROD_BASE_ID "
                   u"WHERE P.PROD_CODE <> 0 GROUP BY P.PROD_BASE_ID, P.PROD_CODE HAVING COUNT(*) > 1 "
                   u"ORDER BY P.PROD_BASE_ID, P.PROD_CODE"_s.arg(limit));
    st.execute();
    QStringList found;
    while (st.fetch())
        found.append(u"база «%1» (%2): код %3 — %4 товара"_s.arg(
            st.getString(u"BASE_NAME"), QString::number(st.getInt(u"BASE_ID")), QString::number(st.getInt(u"CODE")),
            QString::number(st.getInt(u"CNT"))));
    return found;
}

bool ensureCodeIndex(FbConnection& c)
{
    if (indexExists(c, u"PRODUCTS"_s, codeIndexName()))
        return true;
    // One repeat is enough to rule the index out, hence the limit of 1.
    if (!repeatedCodes(c, 1).isEmpty())
        return false;
    // The key holds the base and the code together; code 0 and an empty code give no key, so such rows may
    // repeat. Both are INTEGER: base * 2^32 + code is one BIGINT per pair.
    try {
        // Base 1 with code 5 gives 4294967301 and base 2 with code 5 gives 8589934597, so equal
        // codes in different bases do not collide.
        c.executeDdl(
            u"CREATE UNIQUE INDEX %1 ON PRODUCTS COMPUTED BY "
            u"(IIF(PROD_CODE = 0, NULL, CAST(PROD_BASE_ID AS BIGINT) * 4294967296 + PROD_CODE))"_s.arg(
                codeIndexName()));
    } catch (const FbError& e) {
        // Another operator stored a repeat between the look and the index.
        if (e.hasCode(isc_no_dup))
            return false;
        throw;
    }
    return true;
}

QString codeIndexNotice(FbConnection& c)
{
    if (indexExists(c, u"PRODUCTS"_s, codeIndexName()))
        return {};
    // Uses the default limit, so the notice lists at most ten repeats.
    const QStringList repeats = repeatedCodes(c);
    if (repeats.isEmpty())
        return {};
    return u"В базах товаров повторяются коды товаров:\r\n"_s + repeats.join(u"\r\n"_s) +
           u"\r\n\r\nПока повторы не исправлены, база данных не защищена от повторных кодов при одновременной работе "
           u"нескольких операторов. Исправьте повторяющиеся коды (их показывает проверка базы товаров перед записью "
           u"в ККТ) и откройте базу данных снова."_s;
}

}  // namespace vestrola::db::schema
