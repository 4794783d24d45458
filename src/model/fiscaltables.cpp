/*
 * Fills in-memory reference lists for fiscal receipts (payment subjects, quantity measures,
 * taxation systems, VAT rates, check types, payment forms, Kazakh and Uzbek units) and looks rows
 * up by numeric code. Apart from the taxation systems, which are added one by one, each
 * constructor copies a constant array into its collection through Add. A static shared() builds
 * one read-only instance on first use, and the other static functions forward to the instance
 * methods on it. Those methods rest on findCode, whose null result for an unknown code becomes an
 * empty string, false, nullopt or, for VAT, a no-tax default.
 */
#include "model/fiscaltables.h"

#include <QStringView>

#include <iterator>

namespace {

// Plain literal row, so the tables are compile-time constants. They need no start-up code of their
// own, and a shared() call made during another file's static initialisation still finds them
// filled.
struct CodeName {
    int code;
    const char16_t* name;
};

// The meaning of the two strings depends on the table: quantity measures and Kazakh units put the
// long name first and the abbreviation second, payment forms put the short name first and the full
// one second, and Uzbek units hold Russian, then Uzbek. Check the comment above the table before
// adding a row, since swapped strings compile without complaint.
struct CodeTwoNames {
    int code;
    const char16_t* first;
    const char16_t* second;
};

// Measures the literal up to its terminating zero and makes a QString with its own copy of the
// characters, so the result does not depend on the array it came from.
QString text(const char16_t* s)
{
    return QStringView(s).toString();
}

// Rows, in the order the lists keep them.
// Payment-subject types; codes 28 and 29 do not exist.
constexpr CodeName kSubjectTypes[] = {
    {1, u"Товар"},
    {2, u"Подакцизный товар"},
    {3, u"Работа"},
    {4, u"Услуга"},
    {5, u"Ставка азартной игры"},
    {6, u"Выигрыш азартной игры"},
    {7, u"Лотерейный билет"},
    {8, u"Выигрыш лотереи"},
    {9, u"Предоставление РИД"},
    {10, u"Платеж"},
    {11, u"Агентское вознаграждение"},
    {12, u"Составной предмет расчета"},
    {13, u"Иной предмет расчета"},
    {14, u"Имущественное право"},
    {15, u"Внереализационный доход"},
    {16, u"Страховые взносы"},
    {17, u"Торговый сбор"},
    {18, u"Курортный сбор"},
    {19, u"Залог"},
    {20, u"Расход"},
    {21, u"Взносы на ОПС ИП"},
    {22, u"Взносы на ОПС"},
    {23, u"Взносы на ОМС ИП"},
    {24, u"Взносы на ОМС"},
    {25, u"Взносы на ОСС"},
    {26, u"Платеж казино"},
    {27, u"Выдача денежных средств"},
    {30, u"Подакцизный товар, подлежащий маркировке (без КМ)"},
    {31, u"Подакцизный товар, подлежащий маркировке (с КМ)"},
    {32, u"Товар, подлежащий маркировке (без КМ)"},
    {33, u"Товар, подлежащий маркировке (с КМ)"},
};

// Quantity measures: code, name, short name.
constexpr CodeTwoNames kQtyMeasures[] = {
    {0, u"Штука/Единица", u"шт/ед"},
    {10, u"Грамм", u"г"},
    {11, u"Килограмм", u"кг"},
    {12, u"Тонна", u"т"},
    {20, u"Сантиметр", u"см"},
    {21, u"Дециметр", u"дм"},
    {22, u"Метр", u"м"},
    {30, u"Квадратный сантиметр", u"кв. см"},
    {31, u"Квадратный дециметр", u"кв. дм"},
    {32, u"Квадратный метр", u"кв. м"},
    {40, u"Миллилитр", u"мл"},
    {41, u"Литр", u"л"},
    {42, u"Кубический метр", u"куб. м"},
    {50, u"Киловатт час", u"кВт•ч"},
    {51, u"Гигакалория", u"Гкал"},
    {70, u"Сутки (день)", u"сутки"},
    {71, u"Час", u"час"},
    {72, u"Минута", u"мин"},
    {73, u"Секунда", u"с"},
    {80, u"Килобайт", u"Кбайт"},
    {81, u"Мегабайт", u"Мбайт"},
    {82, u"Гигабайт", u"Гбайт"},
    {83, u"Терабайт", u"Тбайт"},
    {255, u"Иная мера количества", u"Иная"},
};

// Check types.
constexpr CodeName kCheckTypes[] = {
    {0, u"Приход"},          {1, u"Возврат прихода"},        {2, u"Расход"},
    {3, u"Возврат расхода"}, {4, u"Чек коррекции – Приход"}, {5, u"Чек коррекции – Возврат прихода"},
};

// Payment forms: code, short name, full name.
constexpr CodeTwoNames kPaymentForms[] = {
    {1, u"Полная предварительная оплата", u"Полная предварительная оплата до момента передачи предмета расчета"},
    {2, u"Частичная предварительная оплата", u"Частичная предварительная оплата до момента передачи предмета расчета"},
    {3, u"Аванс", u"Аванс"},
    {4, u"Полная оплата",
     u"Полная оплата, в том числе с учетом аванса (предварительной оплаты) в момент передачи предмета расчета"},
    {5, u"Частичная оплата (с последующей оплатой в кредит)",
     u"Частичная оплата предмета расчета в момент его передачи с последующей оплатой в кредит"},
    {6, u"Без оплаты (с последующей оплатой в кредит)",
     u"Передача предмета расчета без его оплаты в момент его передачи с последующей оплатой в кредит"},
    {7, u"Оплата кредита", u"Оплата предмета расчета после его передачи с оплатой в кредит (оплата кредита)"},
};

// Kazakh units: code, name, short name; the default unit 796 first.
constexpr CodeTwoNames kUnitsKZ[] = {
    {796, u"Штука", u"ШТ"},
    {715, u"Пара (2 шт.)", u"ПАР"},
    {728, u"Пачка", u"ПАЧ"},
    {778, u"Упаковка", u"УПАК"},
    {812, u"Ящик", u"ЯЩ"},
    {868, u"Бутылка", u"БУТ"},
    {698, u"Место", u"МЕСТ"},
    {163, u"Грамм", u"Г"},
    {166, u"Килограмм", u"КГ"},
    {168, u"Тонна", u"Т"},
    {111, u"Миллилитр", u"МЛ"},
    {112, u"Литр", u"Л"},
    {4, u"Сантиметр", u"СМ"},
    {6, u"Метр", u"М"},
    {8, u"Километр", u"КМ"},
    {161, u"Миллиграмм", u"МГ"},
    {162, u"Метрический карат", u"КАР"},
    {55, u"Квадратный метр", u"М2"},
    {354, u"Секунда", u"С"},
    {355, u"Минута", u"МИН"},
    {356, u"Час", u"Ч"},
    {359, u"Сутки", u"СУТ"},
    {360, u"Неделя", u"НЕД"},
    {361, u"Декада", u"ДЕК"},
    {362, u"Месяц", u"МЕС"},
    {364, u"Квартал", u"КВАРТ"},
    {212, u"Ватт", u"ВТ"},
    {245, u"Киловатт-час", u"КВТ/Ч"},
    {214, u"Киловатт", u"КВТ"},
    {917, u"Смена", u"СМЕН"},
    {5114, u"Одна услуга", u"УСЛ"},
    {5140, u"Голов", u"ГОЛ"},
    {736, u"Рулон", u"РУЛ"},
    {8751, u"Коробка", u"КОР"},
};

// Uzbek units: code, Russian name, Uzbek name (Latin letters).
constexpr CodeTwoNames kUnitsUZ[] = {
    {0, u"другой", u"boshqa"},
    {1, u"штука", u"dona"},
    {2, u"пачка", u"pachka"},
    {3, u"миллиграмм", u"milligramm"},
    {4, u"грамм", u"gramm"},
    {5, u"килограмм", u"kilogramm"},
    {6, u"центнер", u"sentner"},
    {7, u"тонна", u"tonna"},
    {8, u"миллиметр", u"millimetr"},
    {9, u"сантиметр", u"santimetr"},
    {10, u"дециметр", u"detsimetr"},
    {11, u"метр", u"metr"},
    {12, u"километр", u"kilometr"},
    {13, u"кв. миллиметр", u"kv. millimetr"},
    {14, u"кв. сантиметр", u"kv. santimetr"},
    {15, u"кв. дециметр", u"kv. detsimetr"},
    {16, u"кв. метр", u"kv. metr"},
    {17, u"1000 куб. метр", u"1000 kub. metr"},
    {18, u"кв. километр", u"kv. kilometr"},
    {19, u"куб. дециметр", u"kub. detsimetr"},
    {20, u"куб. метр", u"kub. metr"},
    {21, u"куб. километр", u"kub. kilometr"},
    {22, u"миллилитр", u"millilitr"},
    {23, u"литр", u"litr"},
    {24, u"дал", u"dal"},
    {25, u"сум", u"so‘m"},
    {26, u"комплект", u"to‘plam"},
    {27, u"сутки", u"tunu-kun"},
    {28, u"час", u"soat"},
    {29, u"пар", u"juft"},
    {30, u"флакон", u"flakon"},
    {31, u"размещение", u"turar joy"},
    {32, u"показы", u"показы"},
    {33, u"коробка", u"quti"},
    {34, u"моточас", u"ishvaqti"},
    {35, u"Гкал", u"Gkal"},
    {36, u"кВтч", u"kVts"},
    {37, u"рейс", u"qatnov"},
    {38, u"упаковка", u"qadoq"},
    {39, u"минут", u"daqiqa"},
    {40, u"норма/час", u"norma/soat"},
    {41, u"баллон", u"ballon"},
    {42, u"день", u"kun"},
    {43, u"месяц", u"oy"},
    {44, u"мегабайт", u"megabayt"},
    {45, u"серия", u"seriya"},
    {46, u"бутылка", u"shisha"},
    {47, u"кега", u"кега"},
    {48, u"публикация", u"nashr"},
    {49, u"рулон", u"rulon"},
    {50, u"порция", u"bir qismi"},
    {51, u"погонный метр", u"pogon metr"},
    {52, u"га", u"ga"},
    {53, u"кВарч", u"kVar/s"},
    {54, u"человек/час", u"odam/soat"},
    {55, u"кВар", u"kVar"},
    {56, u"кВт", u"kVt"},
    {57, u"год", u"yil"},
    {58, u"лист", u"varaq"},
    {59, u"блок", u"blok"},
    {60, u"машина/час", u"mashina/soat"},
    {61, u"тонна/километр", u"tonna/kilometr"},
    {62, u"ящик", u"yashik"},
    {63, u"ампула", u"ampula"},
    {64, u"базовая тонна", u"baza tonna"},
    {65, u"банка", u"banka"},
    {66, u"баррель", u"barrel"},
    {67, u"бобина", u"bobina"},
    {68, u"бочка", u"bochka"},
    {69, u"вагон", u"vagon"},
    {70, u"галлон", u"gallon"},
    {71, u"декалитр", u"dekalitr"},
    {72, u"доза", u"doza"},
    {73, u"работа", u"ish"},
    {74, u"канистр", u"kanistr"},
    {75, u"Ккалл", u"Kkal"},
    {76, u"Мешок", u"Meshok"},
    {77, u"млн.т.", u"mln.t."},
    {78, u"млн.шт.", u"mln.dona"},
    {79, u"набор", u"to‘plam"},
    {80, u"объект", u"obyekt"},
    {81, u"проба", u"proba"},
    {82, u"пучок", u"puchok"},
    {83, u"тыс.т.", u"ming t."},
    {84, u"тыс.шт.", u"ming dona"},
    {85, u"услуга", u"xizmat"},
    {86, u"шлиф", u"shlif"},
    {87, u"банка", u"banka"},
    {88, u"ПЭТ", u"pet"},
    {89, u"WGRP", u"WGRP"},
    {90, u"копия", u"nusxa"},
    {91, u"человек", u"odam"},
    {92, u"выход", u"chiqish"},
};

// Share of the tax in a tax-inclusive amount for a rate in percent.
constexpr double vatShare(int ratePercent)
{
    // Both operands are converted to double because integer division would give 0 for every rate
    // in the table. For 20 the result is 20 / 120, about 0.1667, so a gross amount of 120 contains
    // 20 of tax; for 22 it is 22 / 122, about 0.1803; for 0 it is 0 / 100 = 0.
    return double(ratePercent) / double(100 + ratePercent);
}

// Holds the rate as a whole percent; the constructor turns it into the tax share. Codes such as 1
// (20%) and 3 (20/120) carry the same rate and so the same share, and differ only in code and
// name.
struct TaxRow {
    int code;
    int ratePercent;
    const char16_t* name;
};

constexpr TaxRow kTaxTypes[] = {
    {1, 20, u"НДС 20%"},  {2, 10, u"НДС 10%"},   {3, 20, u"НДС 20/120"}, {4, 10, u"НДС 10/110"},
    {5, 0, u"НДС 0%"},    {6, 0, u"Без НДС"},    {7, 5, u"НДС 5%"},      {8, 7, u"НДС 7%"},
    {9, 5, u"НДС 5/105"}, {10, 7, u"НДС 7/107"}, {11, 22, u"НДС 22%"},   {12, 22, u"НДС 22/122"},
};

}  // namespace

// ---- payment-subject types

TFFDSubjectTypeCollection::TFFDSubjectTypeCollection()
{
    // The size comes from the array, so a row added to the table needs no change here.
    reserve(std::size(kSubjectTypes));
    for (const CodeName& row : kSubjectTypes)
        Add(TFFDSubjectType(row.code, text(row.name)));
}

const TFFDSubjectTypeCollection& TFFDSubjectTypeCollection::shared()
{
    // A function-local static is built once, on the first call, and the language makes that
    // initialisation thread-safe. Being const, it can be handed to all callers by reference.
    static const TFFDSubjectTypeCollection table;
    return table;
}

// An unknown code gives a null QString. No row in the table has an empty name, so an empty result
// from the shared list means the code was not found.
QString TFFDSubjectTypeCollection::GetName(int Code) const
{
    const TFFDSubjectType* row = findCode(Code);
    return row ? row->Name() : QString();
}

bool TFFDSubjectTypeCollection::CodeIsCorrect(int Code) const
{
    // Tests for an actual row instead of a range, because the codes have a gap: 27 and 30 are
    // accepted, 28 and 29 are not.
    return findCode(Code) != nullptr;
}

// Static shortcut to the shared list. It needs a name different from GetName because C++ does not
// allow a static and a non-static member function with the same name and parameters.
QString TFFDSubjectTypeCollection::GetSubjectName(int Code)
{
    return shared().GetName(Code);
}

bool TFFDSubjectTypeCollection::SubjectCodeIsCorrect(int Code)
{
    return shared().CodeIsCorrect(Code);
}

// ---- quantity measures

TFFDQtyMeasureCollection::TFFDQtyMeasureCollection()
{
    reserve(std::size(kQtyMeasures));
    // Here first is the full name and second the abbreviation, for example 11 gives "Килограмм"
    // and "кг".
    for (const CodeTwoNames& row : kQtyMeasures)
        Add(TFFDQtyMeasure(row.code, text(row.first), text(row.second)));
}

const TFFDQtyMeasureCollection& TFFDQtyMeasureCollection::shared()
{
    static const TFFDQtyMeasureCollection table;
    return table;
}

QString TFFDQtyMeasureCollection::GetName(int Code) const
{
    const TFFDQtyMeasure* row = findCode(Code);
    return row ? row->Name() : QString();
}

// Falls back to a null string for an unknown code, not to the long name.
QString TFFDQtyMeasureCollection::GetShortName(int Code) const
{
    const TFFDQtyMeasure* row = findCode(Code);
    return row ? row->ShortName() : QString();
}

bool TFFDQtyMeasureCollection::CodeIsCorrect(int Code) const
{
    // Code 0 (pieces) is a valid measure, so zero cannot stand for "not set". The codes are
    // sparse: 0 and 10 pass, 1 to 9 fail, and 255 is the row for any other measure.
    return findCode(Code) != nullptr;
}

QString TFFDQtyMeasureCollection::GetItemName(int Code)
{
    return shared().GetName(Code);
}

QString TFFDQtyMeasureCollection::GetItemShortName(int Code)
{
    return shared().GetShortName(Code);
}

bool TFFDQtyMeasureCollection::ItemCodeIsCorrect(int Code)
{
    return shared().CodeIsCorrect(Code);
}

// ---- taxation systems

TSNO_DEFAULT::TSNO_DEFAULT() : TFFDSnoType(-1, text(u"Default"), text(u"По умолчанию"), text(u"По умолчанию")) {}

// Code 0 is a real taxation system. The "default" choice has its own row with code -1, so a test
// such as Code > 0 would wrongly drop this one.
TSNO_OSN::TSNO_OSN() : TFFDSnoType(0, text(u"OSN"), text(u"Общая система налогообложения"), text(u"ОСН")) {}

TSNO_USN_D::TSNO_USN_D() : TFFDSnoType(1, text(u"USN_D"), text(u"Упрощенная Доход"), text(u"УСН Д")) {}

TSNO_USN_DR::TSNO_USN_DR() : TFFDSnoType(2, text(u"USN_DR"), text(u"Упрощенная Доход минус Расход"), text(u"УСН Д-Р"))
{}

TSNO_ENVD::TSNO_ENVD() : TFFDSnoType(3, text(u"ENVD"), text(u"Единый налог на вмененный доход"), text(u"ЕНВД")) {}

// The Latin name and the Cyrillic abbreviation are independent strings and do not match letter for
// letter here, so neither can be derived from the other.
TSNO_ENSH::TSNO_ENSH() : TFFDSnoType(4, text(u"ENSH"), text(u"Единый сельскохозяйственный налог"), text(u"ЕСХН")) {}

TSNO_PSN::TSNO_PSN() : TFFDSnoType(5, text(u"PSN"), text(u"Патентная система налогообложения"), text(u"ПСН")) {}

// Passing true leaves the list without rows, for a caller that wants to add its own selection.
// Until then lookups on that instance find nothing; the static functions are unaffected, since
// they use the shared full list.
TFFDSnoTypeCollection::TFFDSnoTypeCollection(bool CreateEmpty)
{
    if (CreateEmpty)
        return;
    // Matches the seven Add calls below; unlike the array-driven lists, this number has to be kept
    // in step by hand when a system is added.
    reserve(7);
    Add(TSNO_DEFAULT());
    Add(TSNO_OSN());
    Add(TSNO_USN_D());
    Add(TSNO_USN_DR());
    Add(TSNO_ENVD());
    Add(TSNO_ENSH());
    Add(TSNO_PSN());
}

const TFFDSnoTypeCollection& TFFDSnoTypeCollection::shared()
{
    // The false argument matters: with true the shared list would stay empty, and each static name
    // lookup would return a null string.
    static const TFFDSnoTypeCollection table(false);
    return table;
}

// Returns true for -1 as well, because the default entry is an ordinary row of the full list. A
// caller that needs a concrete taxation system must exclude -1 itself.
bool TFFDSnoTypeCollection::Exists(int Code) const
{
    return findCode(Code) != nullptr;
}

QString TFFDSnoTypeCollection::GetName(int Code) const
{
    const TFFDSnoType* row = findCode(Code);
    return row ? row->Name() : QString();
}

QString TFFDSnoTypeCollection::GetFullName(int Code) const
{
    const TFFDSnoType* row = findCode(Code);
    return row ? row->FullName() : QString();
}

QString TFFDSnoTypeCollection::GetShortName(int Code) const
{
    const TFFDSnoType* row = findCode(Code);
    return row ? row->ShortName() : QString();
}

QString TFFDSnoTypeCollection::GetSNOName(int Code)
{
    return shared().GetName(Code);
}

QString TFFDSnoTypeCollection::GetSNOFullName(int Code)
{
    return shared().GetFullName(Code);
}

QString TFFDSnoTypeCollection::GetSNOShortName(int Code)
{
    return shared().GetShortName(Code);
}

// ---- VAT rates

TFFDTaxTypeCollection::TFFDTaxTypeCollection()
{
    reserve(std::size(kTaxTypes));
    // The stored value is the share of tax inside a gross amount, not the percentage: code 2 is
    // stored as 10 / 110, about 0.0909, not as 10 or 0.1.
    for (const TaxRow& row : kTaxTypes)
        Add(TFFDTaxType(row.code, vatShare(row.ratePercent), text(row.name)));
}

const TFFDTaxTypeCollection& TFFDTaxTypeCollection::shared()
{
    static const TFFDTaxTypeCollection table;
    return table;
}

QString TFFDTaxTypeCollection::GetName(int Code) const
{
    const TFFDTaxType* row = findCode(Code);
    // Unlike the other lists, an unknown code yields the same text as code 6, not an empty string.
    // The name therefore cannot show whether the code exists; InRange can.
    return row ? row->Name() : text(u"Без НДС");
}

// Multiply a tax-inclusive amount by this value to get the tax in it: code 7 gives 5 / 105, so 105
// contains 5. The result 0.0 is ambiguous, as it is returned for codes 5 and 6 and also for an
// unknown code.
double TFFDTaxTypeCollection::GetValue(int Code) const
{
    const TFFDTaxType* row = findCode(Code);
    return row ? row->Value() : 0.0;
}

// Despite the wording, this looks for a row and compares no bounds. It is the way to tell a
// genuine zero rate from the fallback used by GetName and GetValue.
bool TFFDTaxTypeCollection::InRange(int Code) const
{
    return findCode(Code) != nullptr;
}

QString TFFDTaxTypeCollection::GetTaxName(int Code)
{
    return shared().GetName(Code);
}

double TFFDTaxTypeCollection::GetTaxValue(int Code)
{
    return shared().GetValue(Code);
}

bool TFFDTaxTypeCollection::TaxInRange(int Code)
{
    return shared().InRange(Code);
}

// ---- check types

TFFDCheckTypeCollection::TFFDCheckTypeCollection()
{
    reserve(std::size(kCheckTypes));
    for (const CodeName& row : kCheckTypes)
        Add(TFFDCheckType(row.code, text(row.name)));
}

const TFFDCheckTypeCollection& TFFDCheckTypeCollection::shared()
{
    static const TFFDCheckTypeCollection table;
    return table;
}

// Codes start at 0, so 0 gives "Приход", while -1 or 6 gives a null string.
QString TFFDCheckTypeCollection::GetName(int Code) const
{
    const TFFDCheckType* row = findCode(Code);
    return row ? row->Name() : QString();
}

QString TFFDCheckTypeCollection::GetTypeName(int Code)
{
    return shared().GetName(Code);
}

// ---- payment forms

TFFDPaymentFormTypeCollection::TFFDPaymentFormTypeCollection()
{
    reserve(std::size(kPaymentForms));
    // In this table first is the short name and second the full one, the reverse of the quantity
    // measures, and the constructor arguments follow that order.
    for (const CodeTwoNames& row : kPaymentForms)
        Add(TFFDPaymentFormType(row.code, text(row.first), text(row.second)));
}

const TFFDPaymentFormTypeCollection& TFFDPaymentFormTypeCollection::shared()
{
    static const TFFDPaymentFormTypeCollection table;
    return table;
}

// Codes run from 1 to 7, so an unset 0 finds no row and gives a null string.
QString TFFDPaymentFormTypeCollection::GetShortName(int Code) const
{
    const TFFDPaymentFormType* row = findCode(Code);
    return row ? row->ShortName() : QString();
}

QString TFFDPaymentFormTypeCollection::GetFullName(int Code) const
{
    const TFFDPaymentFormType* row = findCode(Code);
    return row ? row->FullName() : QString();
}

QString TFFDPaymentFormTypeCollection::Get_ShortName(int Code)
{
    return shared().GetShortName(Code);
}

QString TFFDPaymentFormTypeCollection::Get_FullName(int Code)
{
    return shared().GetFullName(Code);
}

// ---- Kazakh units

TFFDUnitTypeKZCollection::TFFDUnitTypeKZCollection()
{
    // Rows go in as the table lists them, which is not ascending (796, then 715), so no search
    // over this list may assume sorted codes.
    reserve(std::size(kUnitsKZ));
    for (const CodeTwoNames& row : kUnitsKZ)
        Add(TFFDUnitTypeKZ(row.code, text(row.first), text(row.second)));
}

const TFFDUnitTypeKZCollection& TFFDUnitTypeKZCollection::shared()
{
    static const TFFDUnitTypeKZCollection table;
    return table;
}

// Returns a pointer to the found row, or null for an unknown code, so check it before use. The
// caller does not own the row and must not delete it.
const TFFDUnitTypeKZ* TFFDUnitTypeKZCollection::ItemByCode(int Code) const
{
    return findCode(Code);
}

bool TFFDUnitTypeKZCollection::ItemCodeIsCorrect(int Code) const
{
    return findCode(Code) != nullptr;
}

// Returns a copy of the row from the shared list, so the caller can keep or change it without
// touching the table. An unknown code gives nullopt instead of a null pointer.
std::optional<TFFDUnitTypeKZ> TFFDUnitTypeKZCollection::UnitByCode(int Code)
{
    if (const TFFDUnitTypeKZ* row = shared().ItemByCode(Code))
        return *row;
    return std::nullopt;
}

bool TFFDUnitTypeKZCollection::UnitCodeIsCorrect(int Code)
{
    return shared().ItemCodeIsCorrect(Code);
}

// ---- Uzbek units

TFFDUnitTypeUZCollection::TFFDUnitTypeUZCollection()
{
    reserve(std::size(kUnitsUZ));
    // The two strings are the Russian and the Uzbek name, not a long and a short form. Names
    // repeat: codes 65 and 87 are both "банка", and 26 and 79 are both "to‘plam", so only the code
    // identifies a unit.
    for (const CodeTwoNames& row : kUnitsUZ)
        Add(TFFDUnitTypeUZ(row.code, text(row.first), text(row.second)));
}

const TFFDUnitTypeUZCollection& TFFDUnitTypeUZCollection::shared()
{
    static const TFFDUnitTypeUZCollection table;
    return table;
}

const TFFDUnitTypeUZ* TFFDUnitTypeUZCollection::ItemByCode(int Code) const
{
    return findCode(Code);
}

// Code 0 is accepted here, as it is the row for "other" units; in the Kazakh list 0 has no row and
// is rejected.
bool TFFDUnitTypeUZCollection::ItemCodeIsCorrect(int Code) const
{
    return findCode(Code) != nullptr;
}

// Works as the Kazakh counterpart does: the row is copied out of the shared list, and nullopt
// marks an unknown code such as 93, one past the last row.
std::optional<TFFDUnitTypeUZ> TFFDUnitTypeUZCollection::UnitByCode(int Code)
{
    if (const TFFDUnitTypeUZ* row = shared().ItemByCode(Code))
        return *row;
    return std::nullopt;
}

bool TFFDUnitTypeUZCollection::UnitCodeIsCorrect(int Code)
{
    return shared().ItemCodeIsCorrect(Code);
}
