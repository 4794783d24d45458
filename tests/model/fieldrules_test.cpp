/*
 * Checks the rules that say which product columns this edition uses and which of them a base of a
 * given version carries. One hand-written table drives the checks: each row holds the expected
 * FieldUsed answer and a string of expected FieldEnabled answers, read by position against
 * kVersions. That reading holds only while BaseVersionList has the same versions in the same
 * order, so the tests assert this along the way. Versions outside the list and the ascending order
 * of the list are tested separately.
 */
#include "model/records.h"
#include "util/commonhelper.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every product column, with whether this edition uses it and, per known base version, whether the base carries
// it. The version columns are, left to right: 0.1 0.2 0.3 0.3.1 0.3.2 0.4 0.5 0.5.1 0.6.0 0.6.1.
struct FieldCase {
    const char* field;
    bool used;
    // One character per entry of kVersions, '1' meaning enabled. The test indexes it without a
    // length check, so a new version needs a new character in every row.
    const char* enabled;
};

// PROD_MARKING is the one row that goes back to 0: "0111100000" switches on at 0.2 and off again
// at 0.4, so a first version alone cannot describe it.
constexpr FieldCase kFieldCases[] = {
    {"PROD_MARKED", true, "1111111111"},
    {"PROD_CODE", true, "1111111111"},
    {"PROD_BARCODE", true, "1111111111"},
    {"PROD_NAME", true, "1111111111"},
    {"PROD_PRICE", true, "1111111111"},
    {"PROD_SECTION", true, "1111111111"},
    {"PROD_TYPE_CODE", true, "1111111111"},
    {"PROD_UNDIVIDED", true, "1111111111"},
    {"PROD_TAX_SYSTEM", true, "1111111111"},
    {"PROD_TAX_CODE", true, "1111111111"},
    {"PROD_AGENT", true, "1111111111"},
    {"PROD_MARKING", true, "0111100000"},
    {"PROD_EXCIZE_VALUE", true, "0011111111"},
    {"PROD_CUSTOMS_DECLARATION", true, "0011111111"},
    {"PROD_COUNTRY_OF_ORIGIN", true, "0011111111"},
    {"PROD_UNIT_OF_MEASURE", true, "0000011111"},
    {"PROD_PARTS_COUNT", true, "0000011111"},
    {"PROD_PART_PRICE", true, "0000011111"},
    {"PROD_BLOCKED", true, "0000011111"},
    {"PROD_ALC", true, "0000001111"},
    {"PROD_DMDK", true, "0000000011"},
    {"PROD_TAX_VALUE", false, "0000000000"},
    {"PROD_UNIT_UZ", false, "0000000000"},
    {"PROD_CMTR_INN_UZ", false, "0000000000"},
    {"PROD_UNIT_KZ", false, "0000000000"},
    {"PROD_ICPU_UZ", false, "0000000000"},
    {"PROD_PACK_CODE_UZ", false, "0000000000"},
    {"PROD_PACK_NAME_UZ", false, "0000000000"},
    {"PROD_CHECK_DT_UZ", false, "0000000000"},
    // Names that are not product columns.
    {"PROD_BASE_ID", false, "0000000000"},
    {"PROD_ID", false, "0000000000"},
    {"PROD_SOMETHING", false, "0000000000"},
    {"", false, "0000000000"},
};

constexpr const char* kVersions[] = {"0.1", "0.2", "0.3", "0.3.1", "0.3.2", "0.4", "0.5", "0.5.1", "0.6.0", "0.6.1"};

TEST(FieldRules, FieldUsedForEveryColumn)
{
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FieldUsed(QString::fromLatin1(c.field)), c.used);
    }
}

TEST(FieldRules, FieldEnabledForEveryColumnAndKnownVersion)
{
    // Fatal on purpose: with lists of different length the flags would no longer line up, and at()
    // below could run past the end.
    ASSERT_EQ(BaseVersionList().size(), qsizetype(std::size(kVersions)));
    for (const FieldCase& c : kFieldCases) {
        for (std::size_t v = 0; v < std::size(kVersions); ++v) {
            SCOPED_TRACE(std::string(c.field) + " @ " + kVersions[v]);
            ASSERT_EQ(BaseVersionList().at(qsizetype(v)), QString::fromLatin1(kVersions[v]));
            EXPECT_EQ(FieldEnabled(QString::fromLatin1(c.field), QString::fromLatin1(kVersions[v])),
                      c.enabled[v] == '1');
        }
    }
}

TEST(FieldRules, EveryColumnIsEnabledForAVersionOutsideTheList)
{
    // Compared as text: versions that VerToInt would place between known ones still count as unknown.
    const char* unknownVersions[] = {"", "0", "0.0", "0.3.0", "0.6", "0.7", "1.0", " 0.4", "0.4 ", "abc"};
    // The padded " 0.4" and "0.4 " show that nothing is trimmed before the comparison. Rows with
    // all-zero flags must answer true here too, so the column makes no difference for an unknown
    // version.
    for (const char* version : unknownVersions) {
        for (const FieldCase& c : kFieldCases) {
            SCOPED_TRACE(std::string(c.field) + " @ '" + version + "'");
            EXPECT_TRUE(FieldEnabled(QString::fromLatin1(c.field), QString::fromLatin1(version)));
        }
    }
}

TEST(FieldRules, NamedEdgeCases)
{
    EXPECT_FALSE(FieldEnabled(u"PROD_MARKING", u"0.4"));
    EXPECT_TRUE(FieldEnabled(u"PROD_MARKING", u"0.3.2"));
    EXPECT_FALSE(FieldEnabled(u"PROD_DMDK", u"0.5.1"));
    EXPECT_TRUE(FieldEnabled(u"PROD_AGENT", u"0.6.1"));
    EXPECT_TRUE(FieldEnabled(u"PROD_TAX_VALUE", u""));
}

TEST(FieldRules, KnownVersionsAscendAsNumbers)
{
    // The "enabled from" rule relies on the list being in ascending VerToInt order.
    const QStringList& versions = BaseVersionList();
    // Starts at 1 because each version is compared with the one before it. The comparison is
    // strict, so two versions with the same number fail as well.
    for (qsizetype i = 1; i < versions.size(); ++i) {
        SCOPED_TRACE(versions[i].toStdString());
        EXPECT_LT(TCommonHelper::VerToInt(versions[i - 1]), TCommonHelper::VerToInt(versions[i]));
    }
}

}  // namespace
