/*
 * Pins the rows and lookup rules of the fiscal code tables: subject types, measures, taxation
 * systems, VAT rates, check types, payment forms and the Kazakh and Uzbek units. Lookups are
 * checked both on a collection built in the test and through static functions, which answer from
 * the program's shared table. A miss gives an empty text, a null pointer or an empty optional,
 * except for VAT, where it gives the row without VAT. The expected rows are written out here, so a
 * change to a table has to be repeated in its test.
 */
#include "model/fiscaltables.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// ---- payment-subject types

TEST(FFDSubjectTypes, RowsCountsAndEnds)
{
    const TFFDSubjectTypeCollection t;
    ASSERT_EQ(t.Count(), 31);
    EXPECT_EQ(t.Items(0).Code(), 1);
    EXPECT_EQ(t.Items(0).Name(), u"Товар"_s);
    EXPECT_EQ(t.Items(26).Code(), 27);
    EXPECT_EQ(t.Items(26).Name(), u"Выдача денежных средств"_s);
    // Codes 28 and 29 are not in the table, so row 26 is code 27 and the next row is code 30. A
    // row position therefore cannot be worked out from a code.
    EXPECT_EQ(t.Items(27).Code(), 30);
    EXPECT_EQ(t.Items(27).Name(), u"Подакцизный товар, подлежащий маркировке (без КМ)"_s);
    EXPECT_EQ(t.Items(30).Code(), 33);
    EXPECT_EQ(t.Items(30).Name(), u"Товар, подлежащий маркировке (с КМ)"_s);
}

TEST(FFDSubjectTypes, LookupsHitAndMiss)
{
    const TFFDSubjectTypeCollection t;
    // Takes both ends of the list, the gap at 28 and 29, and the nearest codes outside, 0 and 34.
    const struct {
        int code;
        bool correct;
        const char16_t* name;
    } cases[] = {
        {1, true, u"Товар"}, {10, true, u"Платеж"}, {27, true, u"Выдача денежных средств"},
        {28, false, u""},    {29, false, u""},      {33, true, u"Товар, подлежащий маркировке (с КМ)"},
        {0, false, u""},     {34, false, u""},      {-1, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(t.CodeIsCorrect(c.code), c.correct);
        // C++ does not let a static and a non-static member function share a name and parameter
        // list, so the static lookups carry names of their own. Both forms must give the same
        // answer.
        EXPECT_EQ(TFFDSubjectTypeCollection::SubjectCodeIsCorrect(c.code), c.correct);
        EXPECT_EQ(t.GetName(c.code), QStringView(c.name).toString());
        EXPECT_EQ(TFFDSubjectTypeCollection::GetSubjectName(c.code), QStringView(c.name).toString());
    }
}

// ---- quantity measures

TEST(FFDQtyMeasures, RowsCountsAndEnds)
{
    const TFFDQtyMeasureCollection t;
    ASSERT_EQ(t.Count(), 24);
    EXPECT_EQ(t.Items(0).Code(), 0);
    EXPECT_EQ(t.Items(0).Name(), u"Штука/Единица"_s);
    EXPECT_EQ(t.Items(0).ShortName(), u"шт/ед"_s);
    // With 24 rows and a last code of 255 the codes are sparse: walk the table by index up to
    // Count, not by code.
    EXPECT_EQ(t.Items(23).Code(), 255);
    EXPECT_EQ(t.Items(23).Name(), u"Иная мера количества"_s);
    EXPECT_EQ(t.Items(23).ShortName(), u"Иная"_s);
}

TEST(FFDQtyMeasures, LookupsHitAndMiss)
{
    const TFFDQtyMeasureCollection t;
    // Code 0 is a real unit in this table, so it cannot double as "nothing chosen". The misses 1,
    // 60 and 84 fall into gaps between existing codes, where a plain range check from 0 to 255
    // would wrongly accept them.
    const struct {
        int code;
        bool correct;
        const char16_t* name;
        const char16_t* shortName;
    } cases[] = {
        {0, true, u"Штука/Единица", u"шт/ед"},
        {11, true, u"Килограмм", u"кг"},
        {32, true, u"Квадратный метр", u"кв. м"},
        {50, true, u"Киловатт час", u"кВт\u2022ч"},  // U+2022 bullet between the letters
        {83, true, u"Терабайт", u"Тбайт"},
        {255, true, u"Иная мера количества", u"Иная"},
        {1, false, u"", u""},
        {60, false, u"", u""},
        {84, false, u"", u""},
        {-1, false, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(t.CodeIsCorrect(c.code), c.correct);
        EXPECT_EQ(TFFDQtyMeasureCollection::ItemCodeIsCorrect(c.code), c.correct);
        EXPECT_EQ(t.GetName(c.code), QStringView(c.name).toString());
        EXPECT_EQ(t.GetShortName(c.code), QStringView(c.shortName).toString());
        EXPECT_EQ(TFFDQtyMeasureCollection::GetItemName(c.code), QStringView(c.name).toString());
        EXPECT_EQ(TFFDQtyMeasureCollection::GetItemShortName(c.code), QStringView(c.shortName).toString());
    }
}

// ---- taxation systems

TEST(FFDSnoTypes, SevenSystemsInOrderDefaultFirst)
{
    const TFFDSnoTypeCollection t;
    ASSERT_EQ(t.Count(), 7);
    // The code is one less than the row index: row 0 holds -1 and row 6 holds 5.
    const int codes[] = {-1, 0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t.Items(i).Code(), codes[i]) << i;
}

TEST(FFDSnoTypes, CreateEmptyHoldsNoSystems)
{
    // Passing true leaves out the seven standard rows that the default constructor adds.
    const TFFDSnoTypeCollection empty(true);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_FALSE(empty.Exists(-1));
    // Code 0 is a valid system in the full table, yet it has no name here: an instance lookup
    // stays within its own rows and does not fall back to the shared table.
    EXPECT_TRUE(empty.GetName(0).isEmpty());

    TFFDSnoTypeCollection custom(true);
    // A collection started empty knows just what is added to it. The PSN row brings code 5, while
    // 0 stays unknown.
    custom.Add(TSNO_PSN());
    EXPECT_EQ(custom.Count(), 1);
    EXPECT_TRUE(custom.Exists(5));
    EXPECT_FALSE(custom.Exists(0));
}

TEST(FFDSnoTypes, EachRowClassFillsItsOwnRow)
{
    const struct {
        // Held by value as the common row type, so the texts checked below must come from data
        // stored in that type and not from anything a row class adds or overrides.
        TFFDSnoType row;
        int code;
        const char16_t* name;
        const char16_t* fullName;
        const char16_t* shortName;
    } cases[] = {
        {TSNO_DEFAULT(), -1, u"Default", u"По умолчанию", u"По умолчанию"},
        {TSNO_OSN(), 0, u"OSN", u"Общая система налогообложения", u"ОСН"},
        {TSNO_USN_D(), 1, u"USN_D", u"Упрощенная Доход", u"УСН Д"},
        {TSNO_USN_DR(), 2, u"USN_DR", u"Упрощенная Доход минус Расход", u"УСН Д-Р"},
        {TSNO_ENVD(), 3, u"ENVD", u"Единый налог на вмененный доход", u"ЕНВД"},
        {TSNO_ENSH(), 4, u"ENSH", u"Единый сельскохозяйственный налог", u"ЕСХН"},
        {TSNO_PSN(), 5, u"PSN", u"Патентная система налогообложения", u"ПСН"},
    };
    const TFFDSnoTypeCollection t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.row.Code(), c.code);
        EXPECT_EQ(c.row.Name(), QStringView(c.name).toString());
        EXPECT_EQ(c.row.FullName(), QStringView(c.fullName).toString());
        EXPECT_EQ(c.row.ShortName(), QStringView(c.shortName).toString());

        // Compares the row with the full table and with the static functions, so a table entry
        // that differs from its row class is caught here.
        EXPECT_TRUE(t.Exists(c.code));
        EXPECT_EQ(t.GetName(c.code), c.row.Name());
        EXPECT_EQ(t.GetFullName(c.code), c.row.FullName());
        EXPECT_EQ(t.GetShortName(c.code), c.row.ShortName());
        EXPECT_EQ(TFFDSnoTypeCollection::GetSNOName(c.code), c.row.Name());
        EXPECT_EQ(TFFDSnoTypeCollection::GetSNOFullName(c.code), c.row.FullName());
        EXPECT_EQ(TFFDSnoTypeCollection::GetSNOShortName(c.code), c.row.ShortName());
    }
}

TEST(FFDSnoTypes, LookupsMiss)
{
    const TFFDSnoTypeCollection t;
    // -2 and 6 are the nearest codes outside the valid span of -1 to 5. Note that -1 is a real
    // row, so it must not be used to mean "not found".
    for (int code : {-2, 6, 100}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(t.Exists(code));
        EXPECT_TRUE(t.GetName(code).isEmpty());
        EXPECT_TRUE(t.GetFullName(code).isEmpty());
        EXPECT_TRUE(t.GetShortName(code).isEmpty());
        EXPECT_TRUE(TFFDSnoTypeCollection::GetSNOName(code).isEmpty());
        EXPECT_TRUE(TFFDSnoTypeCollection::GetSNOFullName(code).isEmpty());
        EXPECT_TRUE(TFFDSnoTypeCollection::GetSNOShortName(code).isEmpty());
    }
}

// ---- VAT rates

TEST(FFDTaxTypes, EveryRateWithItsShareOfATaxInclusiveAmount)
{
    const struct {
        int code;
        const char16_t* name;
        // The share of tax in an amount that already includes it. At 20%, a net 100 becomes 120,
        // of which 20 is tax, giving 20/120 and not 0.20. This is why codes 1 and 3 have different
        // names but the same value.
        double value;
    } rows[] = {
        {1, u"НДС 20%", 20.0 / 120.0},
        {2, u"НДС 10%", 10.0 / 110.0},
        {3, u"НДС 20/120", 20.0 / 120.0},
        {4, u"НДС 10/110", 10.0 / 110.0},
        {5, u"НДС 0%", 0.0},
        {6, u"Без НДС", 0.0},
        {7, u"НДС 5%", 5.0 / 105.0},
        {8, u"НДС 7%", 7.0 / 107.0},
        {9, u"НДС 5/105", 5.0 / 105.0},
        {10, u"НДС 7/107", 7.0 / 107.0},
        {11, u"НДС 22%", 22.0 / 122.0},
        {12, u"НДС 22/122", 22.0 / 122.0},
    };
    const TFFDTaxTypeCollection t;
    // Stops here when the count is off, since the loop reads rows 0 to 11 of the collection
    // without asking for its size.
    ASSERT_EQ(t.Count(), 12);
    for (int i = 0; i < 12; ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.code);
        EXPECT_EQ(t.Items(i).Code(), r.code);
        EXPECT_EQ(t.Items(i).Name(), QStringView(r.name).toString());
        // Allows a difference of a few units in the last place, so the table may reach the same
        // fraction by another order of operations.
        EXPECT_DOUBLE_EQ(t.Items(i).Value(), r.value);
        EXPECT_TRUE(t.InRange(r.code));
        EXPECT_TRUE(TFFDTaxTypeCollection::TaxInRange(r.code));
        EXPECT_EQ(t.GetName(r.code), QStringView(r.name).toString());
        EXPECT_EQ(TFFDTaxTypeCollection::GetTaxName(r.code), QStringView(r.name).toString());
        EXPECT_DOUBLE_EQ(t.GetValue(r.code), r.value);
        EXPECT_DOUBLE_EQ(TFFDTaxTypeCollection::GetTaxValue(r.code), r.value);
    }
    // The published approximations.
    EXPECT_NEAR(t.GetValue(1), 0.1666, 1e-4);
    // The constants are cut to four digits, so an exact comparison would fail: 10/110 is
    // 0.090909..., about 0.000009 away from 0.0909 and well inside the tolerance of 0.0001.
    EXPECT_NEAR(t.GetValue(2), 0.0909, 1e-4);
    EXPECT_NEAR(t.GetValue(7), 0.0476, 1e-4);
    EXPECT_NEAR(t.GetValue(8), 0.0654, 1e-4);
    EXPECT_NEAR(t.GetValue(11), 0.1803, 1e-4);
}

TEST(FFDTaxTypes, UnknownCodeIsWithoutVat)
{
    const TFFDTaxTypeCollection t;
    // An unknown code is not reported as an error: name and value are those of code 6. A caller
    // that has to tell a real 6 from a bad code must ask InRange. The values 0 and 13 are the
    // nearest on either side of the table.
    for (int code : {0, 13, -1, 100}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(t.GetName(code), u"Без НДС"_s);
        EXPECT_EQ(TFFDTaxTypeCollection::GetTaxName(code), u"Без НДС"_s);
        EXPECT_EQ(t.GetValue(code), 0.0);
        EXPECT_EQ(TFFDTaxTypeCollection::GetTaxValue(code), 0.0);
        EXPECT_FALSE(t.InRange(code));
        EXPECT_FALSE(TFFDTaxTypeCollection::TaxInRange(code));
    }
}

// ---- check types

TEST(FFDCheckTypes, RowsAndLookups)
{
    const TFFDCheckTypeCollection t;
    ASSERT_EQ(t.Count(), 6);
    // Holds all six rows and the code on either side of them. The expected text alone tells a hit
    // from a miss in this test.
    const struct {
        int code;
        const char16_t* name;
    } cases[] = {
        {0, u"Приход"},
        {1, u"Возврат прихода"},
        {2, u"Расход"},
        {3, u"Возврат расхода"},
        {4, u"Чек коррекции \u2013 Приход"},  // U+2013 en dash
        {5, u"Чек коррекции \u2013 Возврат прихода"},
        {-1, u""},
        {6, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(t.GetName(c.code), QStringView(c.name).toString());
        EXPECT_EQ(TFFDCheckTypeCollection::GetTypeName(c.code), QStringView(c.name).toString());
    }
    EXPECT_EQ(t.Items(0).Code(), 0);
    EXPECT_EQ(t.Items(5).Code(), 5);
}

// ---- payment forms

TEST(FFDPaymentForms, RowsAndLookups)
{
    const TFFDPaymentFormTypeCollection t;
    ASSERT_EQ(t.Count(), 7);
    EXPECT_EQ(t.Items(0).Code(), 1);
    EXPECT_EQ(t.Items(6).Code(), 7);
    // Codes start at 1, so row 0 is code 1 and code 0 is a miss. Code 3 has the same short and
    // full text; the other listed forms have a longer full text, which shows when the two getters
    // are swapped.
    const struct {
        int code;
        const char16_t* shortName;
        const char16_t* fullName;
    } cases[] = {
        {1, u"Полная предварительная оплата", u"Полная предварительная оплата до момента передачи предмета расчета"},
        {3, u"Аванс", u"Аванс"},
        {4, u"Полная оплата",
         u"Полная оплата, в том числе с учетом аванса (предварительной оплаты) в момент передачи предмета расчета"},
        {7, u"Оплата кредита", u"Оплата предмета расчета после его передачи с оплатой в кредит (оплата кредита)"},
        {0, u"", u""},
        {8, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(t.GetShortName(c.code), QStringView(c.shortName).toString());
        EXPECT_EQ(t.GetFullName(c.code), QStringView(c.fullName).toString());
        EXPECT_EQ(TFFDPaymentFormTypeCollection::Get_ShortName(c.code), QStringView(c.shortName).toString());
        EXPECT_EQ(TFFDPaymentFormTypeCollection::Get_FullName(c.code), QStringView(c.fullName).toString());
    }
}

// ---- Kazakh units

TEST(FFDUnitTypesKZ, RowsCountsAndEnds)
{
    const TFFDUnitTypeKZCollection t;
    ASSERT_EQ(t.Count(), 34);
    EXPECT_EQ(t.Items(0).Code(), 796);  // the product's default unit comes first
    EXPECT_EQ(t.Items(0).ShortName(), u"ШТ"_s);
    EXPECT_EQ(t.Items(0).Name(), u"Штука"_s);
    // Code 715 follows 796, so the rows are not sorted by code and a binary search over them would
    // not work.
    EXPECT_EQ(t.Items(1).Code(), 715);
    EXPECT_EQ(t.Items(1).Name(), u"Пара (2 шт.)"_s);
    EXPECT_EQ(t.Items(33).Code(), 8751);
    EXPECT_EQ(t.Items(33).ShortName(), u"КОР"_s);
    EXPECT_EQ(t.Items(33).Name(), u"Коробка"_s);
}

TEST(FFDUnitTypesKZ, LookupsHitAndMiss)
{
    const TFFDUnitTypeKZCollection t;
    // Besides plain misses, -796 checks that a sign is not dropped on the way to a match, and 797
    // that a neighbour of a real code is not accepted.
    const struct {
        int code;
        const char16_t* shortName;  // nullptr: no such unit
        const char16_t* name;
    } cases[] = {
        {796, u"ШТ", u"Штука"},         {245, u"КВТ/Ч", u"Киловатт-час"}, {4, u"СМ", u"Сантиметр"},
        {5114, u"УСЛ", u"Одна услуга"}, {8751, u"КОР", u"Коробка"},       {0, nullptr, nullptr},
        {1, nullptr, nullptr},          {797, nullptr, nullptr},          {-796, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const bool exists = c.shortName != nullptr;
        EXPECT_EQ(t.ItemCodeIsCorrect(c.code), exists);
        EXPECT_EQ(TFFDUnitTypeKZCollection::UnitCodeIsCorrect(c.code), exists);
        // The two lookups differ in ownership. ItemByCode points into the collection it is called
        // on, so the pointer must not outlive t; UnitByCode hands over a value the caller can
        // keep.
        const TFFDUnitTypeKZ* row = t.ItemByCode(c.code);
        const std::optional<TFFDUnitTypeKZ> copy = TFFDUnitTypeKZCollection::UnitByCode(c.code);
        // These two must be fatal, because the lines after the loop's continue dereference both
        // results. A wrong miss would otherwise crash the test program instead of failing one
        // test.
        ASSERT_EQ(row != nullptr, exists);
        ASSERT_EQ(copy.has_value(), exists);
        if (!exists)
            continue;
        EXPECT_EQ(row->Code(), c.code);
        EXPECT_EQ(row->ShortName(), QStringView(c.shortName).toString());
        EXPECT_EQ(row->Name(), QStringView(c.name).toString());
        EXPECT_EQ(*copy, *row);
    }
}

TEST(FFDUnitTypesKZ, ItemByCodeIsTheRowOfTheList)
{
    const TFFDUnitTypeKZCollection t;
    // Compares addresses, not contents: a pointer to an equal copy of the row would pass a field
    // by field check but fail here.
    EXPECT_EQ(t.ItemByCode(796), &t.Items(0));
    EXPECT_EQ(t.ItemByCode(8751), &t.Items(33));
}

TEST(FFDUnitTypesKZ, UnitByCodeIsASeparateCopy)
{
    std::optional<TFFDUnitTypeKZ> unit = TFFDUnitTypeKZCollection::UnitByCode(796);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->ShortName(), u"ШТ"_s);
    unit.reset();  // freeing the copy leaves the table as it was
    // Reads the count and the row again after the reset, this time from the shared table, since
    // that is the table UnitByCode answers from.
    EXPECT_EQ(TFFDUnitTypeKZCollection::shared().Count(), 34);
    ASSERT_NE(TFFDUnitTypeKZCollection::shared().ItemByCode(796), nullptr);
    EXPECT_EQ(TFFDUnitTypeKZCollection::shared().ItemByCode(796)->ShortName(), u"ШТ"_s);
}

// ---- Uzbek units

TEST(FFDUnitTypesUZ, NinetyThreeRowsWithAscendingCodes)
{
    const TFFDUnitTypeUZCollection t;
    ASSERT_EQ(t.Count(), 93);
    // Here the codes run from 0 to 92 without a gap, so code and row index are the same number and
    // 93 is the first miss.
    for (int i = 0; i < t.Count(); ++i)
        EXPECT_EQ(t.Items(i).Code(), i);
    EXPECT_EQ(t.Items(0).NameRU(), u"другой"_s);
    EXPECT_EQ(t.Items(0).NameUZ(), u"boshqa"_s);
    EXPECT_EQ(t.Items(92).NameRU(), u"выход"_s);
    EXPECT_EQ(t.Items(92).NameUZ(), u"chiqish"_s);
}

TEST(FFDUnitTypesUZ, LookupsHitAndMiss)
{
    const TFFDUnitTypeUZCollection t;
    // Names are not unique: codes 26 and 79 have the same Uzbek name, and code 47 has one name for
    // both languages. A unit therefore cannot be found again from its name alone.
    const struct {
        int code;
        const char16_t* nameRU;  // nullptr: no such unit
        const char16_t* nameUZ;
    } cases[] = {
        {0, u"другой", u"boshqa"},
        {1, u"штука", u"dona"},
        {17, u"1000 куб. метр", u"1000 kub. metr"},
        {25, u"сум", u"so\u2018m"},  // U+2018 as the apostrophe
        {26, u"комплект", u"to\u2018plam"},
        {40, u"норма/час", u"norma/soat"},
        {47, u"кега", u"кега"},
        {79, u"набор", u"to\u2018plam"},
        {83, u"тыс.т.", u"ming t."},
        {89, u"WGRP", u"WGRP"},
        {92, u"выход", u"chiqish"},
        {-1, nullptr, nullptr},
        {93, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const bool exists = c.nameRU != nullptr;
        EXPECT_EQ(t.ItemCodeIsCorrect(c.code), exists);
        EXPECT_EQ(TFFDUnitTypeUZCollection::UnitCodeIsCorrect(c.code), exists);
        const TFFDUnitTypeUZ* row = t.ItemByCode(c.code);
        const std::optional<TFFDUnitTypeUZ> copy = TFFDUnitTypeUZCollection::UnitByCode(c.code);
        // Fatal for the same reason as in the Kazakh test: both results are dereferenced below for
        // codes that exist.
        ASSERT_EQ(row != nullptr, exists);
        ASSERT_EQ(copy.has_value(), exists);
        if (!exists)
            continue;
        EXPECT_EQ(row->NameRU(), QStringView(c.nameRU).toString());
        EXPECT_EQ(row->NameUZ(), QStringView(c.nameUZ).toString());
        EXPECT_EQ(*copy, *row);
    }
}

TEST(FFDUnitTypesUZ, GetNameByCatalogueLanguage)
{
    const TFFDUnitTypeUZ unit(25, u"сум"_s, u"so\u2018m"_s);
    // The numbers behind the language constants are pinned too, so reordering or inserting a
    // constant fails here even though GetName would still pass.
    EXPECT_EQ(int(gmilRU), 0);
    EXPECT_EQ(int(gmilUzCyrl), 1);
    EXPECT_EQ(int(gmilLAT), 2);
    // Only gmilRU gives the Russian name. Both other languages give the single Uzbek name, which
    // for this unit is in Latin letters even when gmilUzCyrl is asked for.
    EXPECT_EQ(unit.GetName(gmilRU), u"сум"_s);
    EXPECT_EQ(unit.GetName(gmilUzCyrl), u"so\u2018m"_s);
    EXPECT_EQ(unit.GetName(gmilLAT), u"so\u2018m"_s);
}

// ---- common behaviour

TEST(FFDTables, LookupStopsAtTheFirstRowWithTheCode)
{
    TFFDSubjectTypeCollection t;
    // Add does not refuse a code that is already there: 31 rows become 32. The search runs from
    // the front, so code 1 still gives the original row and the new one is hidden behind it.
    t.Add(TFFDSubjectType(1, u"второй"_s));
    EXPECT_EQ(t.Count(), 32);
    EXPECT_EQ(t.GetName(1), u"Товар"_s);

    TFFDTaxTypeCollection tax;
    // A tax of 100% turns 100 into 200, so its share of the total is 0.5. InRange accepts 13 once
    // the row is added, which shows that it looks for a row and does not compare with fixed
    // limits.
    tax.Add(TFFDTaxType(13, 0.5, u"НДС 100%"_s));
    EXPECT_TRUE(tax.InRange(13));
    EXPECT_EQ(tax.GetValue(13), 0.5);
    // The class functions answer from the program's own table, not from a changed copy.
    EXPECT_FALSE(TFFDTaxTypeCollection::TaxInRange(13));
}

TEST(FFDTables, SharedInstancesAreBuiltOnceAndComplete)
{
    // Compares addresses, so a shared() that built an equal table on each call would fail.
    EXPECT_EQ(&TFFDSnoTypeCollection::shared(), &TFFDSnoTypeCollection::shared());
    EXPECT_EQ(&TFFDTaxTypeCollection::shared(), &TFFDTaxTypeCollection::shared());
    // The tests above count the rows of freshly built tables, these lines those of the shared
    // ones. Adding a row to a table means changing its count in both places.
    EXPECT_EQ(TFFDSubjectTypeCollection::shared().Count(), 31);
    EXPECT_EQ(TFFDQtyMeasureCollection::shared().Count(), 24);
    EXPECT_EQ(TFFDSnoTypeCollection::shared().Count(), 7);
    EXPECT_EQ(TFFDTaxTypeCollection::shared().Count(), 12);
    EXPECT_EQ(TFFDCheckTypeCollection::shared().Count(), 6);
    EXPECT_EQ(TFFDPaymentFormTypeCollection::shared().Count(), 7);
    EXPECT_EQ(TFFDUnitTypeKZCollection::shared().Count(), 34);
    EXPECT_EQ(TFFDUnitTypeUZCollection::shared().Count(), 93);
}

}  // namespace
