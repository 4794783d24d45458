/*
 * Turns typed or edited product values into a row that can be stored, together with the messages
 * for what was refused. A typed text is first read into a value; prepareRowSave() then compares
 * the edited row with a snapshot of the stored one, repairs what breaks a rule and collects the
 * refusals, and the save functions write its result. The card has a path of its own that checks
 * just the current column and tells the caller how the edit ends. Database look-ups come in
 * through ProductLookup, and one that fails in prepareRowSave() ends the save instead of counting
 * as a refusal.
 */
#include "services/products/productrules.h"

#include "db/store/tdbhelper.h"
#include "model/fiscaltables.h"
#include "model/taxrules.h"
#include "util/commonhelper.h"
#include "util/markcode.h"
#include "util/textnumbers.h"

using namespace Qt::StringLiterals;

namespace services {

namespace {

const QString codeNotNumeric = u"Код товара должно быть числовым"_s;
const QString codeRange = u"Код товара должен быть в диапазоне 1..999999"_s;
const QString codeRangeCard = u"Код товара должно быть в диапазоне 1..999999"_s;
const QString codeTaken = u"Данный код уже назначен другому товару"_s;
const QString barcodeNotNumeric = u"Штрих-код должен быть числовым"_s;
const QString barcodeTooLong = u"Штрих-код должен быть размером не более 18 символов"_s;
const QString barcodeTaken = u"Данный штрих-код уже назначен другому товару"_s;
const QString sectionRange = u"Номер отдела должен быть в диапазоне 0..16"_s;
const QString agentRange = u"Номер агента должен быть в диапазоне 0..20"_s;
const QString customsTooLong = u"Рег. номер таможенной декларации должен быть размером не более 32 символов"_s;
const QString countryTooLong = u"Код страны происхождения должен быть размером не более 3 символов"_s;
const QString countryNotNumeric = u"Код страны происхождения должен быть цифровым"_s;
const QString partsCountWrong = u"Некорректное значение количества частей"_s;
const QString partPriceWrong = u"Некорректное значение цены одной части"_s;
const QString excizeWrong = u"Некорректное значение суммы акциза"_s;
const QString measureWrong = u"Некорректное значение меры количества"_s;

const int maxBarcode = productTextLimit(ProductColumn::Barcode);
const int maxName = productTextLimit(ProductColumn::Name);
const int maxCustoms = productTextLimit(ProductColumn::CustomsDeclaration);
const int maxCountry = productTextLimit(ProductColumn::CountryOfOrigin);

QString priceWrong(ProductForm form)
{
    return form == ProductForm::Card ? u"Некорректное значение цены товара"_s : u"Некорректное значение цены"_s;
}

// Takes 64 bits so that a typed number is tested before it is narrowed to int: 4294967297 would
// otherwise turn into code 1.
bool codeInRange(qint64 code)
{
    return code >= productCodeMin && code <= productCodeMax;
}

}  // namespace

// The functions hold a reference to the database helper, so it must outlive the lookup.
ProductLookup ProductLookup::of(TDBHelper& db)
{
    ProductLookup lookup;
    lookup.idByCode = [&db](int baseId, int code) { return db.GetProductIDByCode(baseId, code); };
    lookup.idByBarcode = [&db](int baseId, const QString& barcode) {
        return db.GetProductIDByBarCode(baseId, barcode);
    };
    return lookup;
}

// Returns either a value or nullopt with the message to show. Apart from the code, numbers are
// only read here and their ranges are left to prepareRowSave(): section "17" gives the value 17
// and is refused there.
TypedValue acceptTypedText(ProductColumn column, const QString& text, ProductForm form)
{
    const QString t = text.trimmed();
    // An empty text counts as zero money, not as an error.
    auto money = [&](const QString& message) -> TypedValue {
        if (t.isEmpty())
            return {QVariant::fromValue(Currency()), {}};
        if (const auto m = Currency::parse(t))
            return {QVariant::fromValue(*m), {}};
        return {std::nullopt, message};
    };
    // `empty` is the value that an emptied cell takes: 1 for the section, 0 for the agent and the
    // number of parts.
    auto integer = [&](int empty, const QString& message) -> TypedValue {
        if (t.isEmpty())
            return {QVariant(empty), {}};
        if (const auto n = textnumbers::parseInt32(t))
            return {QVariant(*n), {}};
        return {std::nullopt, message};
    };
    switch (column) {
        case ProductColumn::Code: {
            const auto n = textnumbers::parseInt64(t);
            if (!n)
                return {std::nullopt, codeNotNumeric};
            if (!codeInRange(*n))
                return {std::nullopt, codeRange};
            return {QVariant(int(*n)), {}};
        }
        case ProductColumn::Price:
            return money(priceWrong(form));
        case ProductColumn::ExcizeValue:
            return money(excizeWrong);
        case ProductColumn::PartPrice:
            return money(partPriceWrong);
        case ProductColumn::Section:
            return integer(1, sectionRange);
        case ProductColumn::Agent:
            return integer(0, agentRange);
        case ProductColumn::PartsCount:
            return integer(0, partsCountWrong);
        default:
            break;
    }
    // The remaining columns get the text as typed, blanks included; prepareRowSave() trims the
    // barcode and the name later.
    if (const auto v = productColumnValue(column, text))
        return {v, {}};
    return {std::nullopt, u"Некорректное значение поля \""_s + productFieldName(column) + u'"'};
}

// The layout is repaired before parsing, because ParseMarkCode() has to see the characters of the
// code itself. A mark with a GTIN is replaced by that GTIN, and the zeros go last so that they are
// cut from it too: GTIN 04601234567890 ends as 4601234567890.
QString cleanBarcode(QStringView typed)
{
    QString barcode = TCommonHelper::CorrectMarkLayout(typed.trimmed());
    const TMarkParams mark = ParseMarkCode(barcode);
    if (mark.MarkType == mtMarkWithGtin)
        barcode = mark.GTIN;
    return TCommonHelper::TrimLeadingZeros(barcode);
}

// Builds twelve digits, two of prefix and ten of code, to which the check digit is added: prefix 2
// and code 57 give 020000000057 before it. The largest int has ten digits, so a code cannot
// outgrow its field. Arguments out of range, or a result that is not 13 characters long, give an
// empty text.
QString generatedBarcode(int bcPref, int code)
{
    if (bcPref < 0 || bcPref > 99 || code < 0)
        return {};
    QString text = u"%1%2"_s.arg(bcPref, 2, 10, QChar(u'0')).arg(code, 10, 10, QChar(u'0'));
    TCommonHelper::CreateEan13CRC(text);
    return text.size() == 13 ? text : QString();
}

// An invalid `today` stands for the current date. After a refusal the code to use depends on both
// the chosen and the stored one, so callers must take the returned code and not their own.
TaxChoice chooseTaxCode(int chosenCode, int storedCode, const QString& baseVer, const QDate& today)
{
    const QString message = taxCodeRefusal(chosenCode, baseVer, today.isValid() ? today : QDate::currentDate());
    if (message.isEmpty())
        return {chosenCode, {}};
    return {taxCodeAfterRefusal(chosenCode, storedCode), message};
}

// An empty text means accepted, which is also the answer for columns that have no list of codes.
QString listCodeRefusal(ProductColumn column, int code)
{
    switch (column) {
        case ProductColumn::TypeCode:
            return TFFDSubjectTypeCollection::SubjectCodeIsCorrect(code) ? QString()
                                                                         : u"Некорректное значение кода ППР"_s;
        case ProductColumn::TaxSystem:
            return TFFDSnoTypeCollection::shared().Exists(code) ? QString() : u"Некорректное значение кода СНО"_s;
        case ProductColumn::TaxCode:
            return TFFDTaxTypeCollection::TaxInRange(code) ? QString()
                                                           : u"Некорректное значение кода налоговой ставки"_s;
        case ProductColumn::UnitOfMeasure:
            return TFFDQtyMeasureCollection::ItemCodeIsCorrect(code) ? QString() : measureWrong;
        default:
            return {};
    }
}

// Works on a copy and goes on after a refusal, so one call can report several fields while the row
// stays fit to store. A refused value mostly falls back to the snapshot, but too long texts are
// cut and a country code that is not a number is emptied. Only a failed look-up returns early,
// with `failure` set and the later rules not yet applied.
RowSave prepareRowSave(const TProduct& edited, const TProduct& snapshot, const ProductLookup& lookup,
                       const RowContext& context)
{
    RowSave save;
    TProduct& p = save.product;
    p = edited;
    auto refuse = [&save](ProductColumn field, const QString& message) { save.refusals.append({message, field}); };
    auto fail = [&](const QString& message) {
        save.failure = message;
        return save;
    };

    p.Barcode = p.Barcode.trimmed();
    p.Name = p.Name.trimmed();

    // Code: range first, then no other product of the base may have it.
    if (p.Code != snapshot.Code) {
        if (!codeInRange(p.Code)) {
            refuse(ProductColumn::Code, codeRange);
            p.Code = snapshot.Code;
        }
        // Compared again because a code refused above is back at the stored one and needs no
        // look-up.
        if (p.Code != snapshot.Code) {
            const Result<int> id = lookup.idByCode(p.BaseID, p.Code);
            if (!id)
                return fail(operationFailed(id.error()));
            // An id of 0 means that no product has the code, and finding the row itself is no
            // conflict.
            if (*id != 0 && *id != p.ID) {
                refuse(ProductColumn::Code, codeTaken);
                p.Code = snapshot.Code;
            }
        }
    }

    // Barcode: cleaned, digits only (a refused text keeps the old barcode), at most 18, unique when asked.
    if (!p.Barcode.isEmpty() && p.Barcode != snapshot.Barcode) {
        p.Barcode = cleanBarcode(p.Barcode);
        if (!TCommonHelper::StrIsOnlyDigits(p.Barcode)) {
            refuse(ProductColumn::Barcode, barcodeNotNumeric);
            p.Barcode = snapshot.Barcode;
        } else if (p.Barcode.size() > maxBarcode) {
            refuse(ProductColumn::Barcode, barcodeTooLong);
            // Too long a barcode keeps its beginning instead of going back to the stored one, and
            // the cut text still goes through the uniqueness check below.
            p.Barcode.truncate(maxBarcode);
        }
        // Compared again after the cleaning: 0012345 typed over a stored 12345 is no change by now
        // and needs no look-up.
        if (context.uniqueBarCode && !p.Barcode.isEmpty() && p.Barcode != snapshot.Barcode) {
            const Result<int> id = lookup.idByBarcode(p.BaseID, p.Barcode);
            if (!id)
                return fail(operationFailed(id.error()));
            if (*id != 0 && *id != p.ID) {
                refuse(ProductColumn::Barcode, barcodeTaken);
                p.Barcode = snapshot.Barcode;
            }
        }
    }

    // The name is cut without a message, while checkCardRow() reports the same cut.
    if (p.Name.size() > maxName)
        p.Name.truncate(maxName);

    if (p.Price < Currency()) {
        refuse(ProductColumn::Price, priceWrong(ProductForm::Table));
        p.Price = snapshot.Price;
    }
    if (p.Section < 0 || p.Section > 16) {
        refuse(ProductColumn::Section, sectionRange);
        p.Section = snapshot.Section;
    }
    if (p.Agent < 0 || p.Agent > 20) {
        refuse(ProductColumn::Agent, agentRange);
        p.Agent = snapshot.Agent;
    }

    // Codes outside their lists get a default without a refusal. This comes before the tax choice
    // and the alcohol and jewellery rules, which therefore start from valid codes.
    if (!TFFDSubjectTypeCollection::SubjectCodeIsCorrect(p.TypeCode))
        p.TypeCode = 1;
    if (p.TaxSystem < -1 || p.TaxSystem > 5)
        p.TaxSystem = -1;
    if (!TFFDTaxTypeCollection::TaxInRange(p.TaxCode))
        p.TaxCode = 6;
    // Only a changed rate is checked against version and date, so editing another field does not
    // disturb a stored rate that would be refused today.
    if (p.TaxCode != snapshot.TaxCode) {
        const TaxChoice choice = chooseTaxCode(p.TaxCode, snapshot.TaxCode, context.baseVer, context.today);
        if (!choice.message.isEmpty())
            refuse(ProductColumn::TaxCode, choice.message);
        p.TaxCode = choice.code;
    }

    if (p.CustomsDeclaration.size() > maxCustoms) {
        refuse(ProductColumn::CustomsDeclaration, customsTooLong);
        p.CustomsDeclaration.truncate(maxCustoms);
    }
    if (p.CountryOfOrigin.size() > maxCountry) {
        refuse(ProductColumn::CountryOfOrigin, countryTooLong);
        p.CountryOfOrigin.truncate(maxCountry);
    }
    // Tests what the cut has left, so one value can be refused twice: "ab12" is cut to "ab1" and
    // then emptied.
    if (!p.CountryOfOrigin.isEmpty() && !TCommonHelper::IsInteger(p.CountryOfOrigin)) {
        refuse(ProductColumn::CountryOfOrigin, countryNotNumeric);
        p.CountryOfOrigin.clear();
    }

    if (!TFFDQtyMeasureCollection::ItemCodeIsCorrect(p.UnitOfMeasure))
        p.UnitOfMeasure = 0;
    if (p.PartsCount < 0) {
        refuse(ProductColumn::PartsCount, partsCountWrong);
        p.PartsCount = snapshot.PartsCount;
    }
    if (p.PartPrice < Currency()) {
        refuse(ProductColumn::PartPrice, partPriceWrong);
        p.PartPrice = snapshot.PartPrice;
    }

    // Alcohol with federal stamps is excisable piece goods; jewellery is plain goods; never both.
    if (p.ProdAlc != snapshot.ProdAlc) {
        if (p.ProdAlc) {
            p.TypeCode = 2;
            p.Undivided = true;
            p.DMDK = false;
        } else {
            p.TypeCode = 1;
        }
    } else if (p.DMDK && !snapshot.DMDK) {
        p.ProdAlc = false;
        p.TypeCode = 1;
    }
    return save;
}

// Refusals do not stop the write: the row is stored with the repaired values and `save` carries
// the messages. An ID of 0 means a new row and inserts it. False comes only from a failed look-up
// or a failed write, with the reason in save.failure.
bool saveProductRow(TDBHelper& db, const TProduct& edited, const TProduct& snapshot, const RowContext& context,
                    RowSave& save)
{
    save = prepareRowSave(edited, snapshot, ProductLookup::of(db), context);
    if (!save.failure.isEmpty())
        return false;
    const Result<> stored = save.product.ID == 0 ? db.InsertProduct(&save.product) : db.UpdateProduct(&save.product);
    if (!stored)
        save.failure = operationFailed(stored.error());
    return bool(stored);
}

bool addProduct(TDBHelper& db, const TProduct& product, const RowContext& context, RowSave& save)
{
    save = {};
    TProduct edited = product;
    // With ID 0, every product found by code or barcode counts as another one.
    edited.ID = 0;
    if (edited.Code == 0) {
        const Result<int> code = db.GetUniqueProductCode(edited.BaseID);
        if (!code) {
            save.failure = operationFailed(code.error());
            return false;
        }
        // Taken before the name is filled in, because the default name contains the code.
        edited.Code = *code;
    }
    if (edited.Name.trimmed().isEmpty())
        edited.Name = u"Новый товар "_s + QString::number(edited.Code);
    TProduct snapshot;
    snapshot.BaseID = edited.BaseID;
    snapshot.Code = 0;  // a new product: its code and barcode are checked like changed ones
    save = prepareRowSave(edited, snapshot, ProductLookup::of(db), context);
    // Stricter than saveProductRow(): a single refusal keeps the product from being inserted, and
    // the caller finds the reasons in `save`.
    if (!save.failure.isEmpty() || !save.refusals.isEmpty())
        return false;
    if (Result<> stored = db.InsertProduct(&save.product); !stored) {
        save.failure = operationFailed(stored.error());
        return false;
    }
    return true;
}

// Checks one column of the card and may change `row` in place. Undo puts the whole row back to
// `beforeEdit`, Restore puts back only the barcode from `product`, and Cut keeps the shortened
// text; a default CardCheck carries no message. `product` is what code and barcode are compared
// with to see whether they changed at all.
CardCheck checkCardRow(ProductColumn current, const TProduct& beforeEdit, TProduct& row, const TProduct& product,
                       const ProductLookup& lookup, const CardContext& context)
{
    auto undo = [&](const QString& message) {
        row = beforeEdit;
        return CardCheck{CardEnding::Undo, message};
    };
    auto cut = [](const QString& message) { return CardCheck{CardEnding::Cut, message}; };
    auto restore = [&](const QString& message) {
        row.Barcode = product.Barcode;
        return CardCheck{CardEnding::Restore, message};
    };

    switch (current) {
        case ProductColumn::Code:
            if (row.Code == product.Code)
                return {};
            if (!codeInRange(row.Code))
                return undo(codeRangeCard);
            // A failed look-up gives no message here, whereas prepareRowSave() ends with a failure
            // in that case.
            if (const Result<int> id = lookup.idByCode(row.BaseID, row.Code);
                id && *id != 0 && *id != product.ID)
                return undo(codeTaken);
            return {};
        case ProductColumn::Barcode: {
            row.Barcode = row.Barcode.trimmed();
            if (row.Barcode.isEmpty() || row.Barcode == product.Barcode)
                return {};
            // Cleaned before the checks, so digits and length are judged on the text that stays in
            // the row, not on the raw scan.
            row.Barcode = cleanBarcode(row.Barcode);
            if (!TCommonHelper::StrIsOnlyDigits(row.Barcode))
                return restore(barcodeNotNumeric);
            if (row.Barcode.size() > maxBarcode) {
                row.Barcode.truncate(maxBarcode);
                return cut(barcodeTooLong);
            }
            if (context.uniqueBarCode) {
                const Result<int> id = lookup.idByBarcode(row.BaseID, row.Barcode);
                if (id && *id != 0 && *id != row.ID)
                    return restore(barcodeTaken);
            }
            return {};
        }
        case ProductColumn::Name:
            row.Name = row.Name.trimmed();
            if (row.Name.size() > maxName) {
                row.Name.truncate(maxName);
                return cut(u"Наименование должно быть размером не более %1 символов"_s.arg(maxName));
            }
            return {};
        case ProductColumn::Price:
            return row.Price < Currency() ? undo(priceWrong(ProductForm::Card)) : CardCheck{};
        case ProductColumn::Section:
            return row.Section < 0 || row.Section > 16 ? undo(sectionRange) : CardCheck{};
        case ProductColumn::Agent:
            return row.Agent < 0 || row.Agent > 20 ? undo(agentRange) : CardCheck{};
        case ProductColumn::CustomsDeclaration:
            if (row.CustomsDeclaration.size() > maxCustoms) {
                row.CustomsDeclaration.truncate(maxCustoms);
                return cut(customsTooLong);
            }
            return {};
        case ProductColumn::CountryOfOrigin:
            if (row.CountryOfOrigin.size() > maxCountry) {
                row.CountryOfOrigin.truncate(maxCountry);
                return cut(countryTooLong);
            }
            if (!row.CountryOfOrigin.isEmpty() && !TCommonHelper::IsInteger(row.CountryOfOrigin))
                return undo(countryNotNumeric);
            return {};
        case ProductColumn::PartsCount:
            return row.PartsCount < 0 ? undo(partsCountWrong) : CardCheck{};
        case ProductColumn::PartPrice:
            return row.PartPrice < Currency() ? undo(partPriceWrong) : CardCheck{};
        case ProductColumn::UnitOfMeasure:
            return TFFDQtyMeasureCollection::ItemCodeIsCorrect(row.UnitOfMeasure) ? CardCheck{} : undo(measureWrong);
        case ProductColumn::Alc:
            // Follows the flag as it stands now, without the comparison with a snapshot that
            // prepareRowSave() makes. Switching it off resets the subject type to 1 but leaves
            // Undivided as it is.
            if (row.ProdAlc) {
                row.TypeCode = 2;
                row.Undivided = true;
                row.DMDK = false;
            } else {
                row.TypeCode = 1;
            }
            return {};
        case ProductColumn::Dmdk:
            // Switching the flag on clears ProdAlc, so the two are not set together; switching it
            // off changes nothing else.
            if (row.DMDK) {
                row.TypeCode = 1;
                row.ProdAlc = false;
            }
            return {};
        default:
            return {};
    }
}

}  // namespace services
