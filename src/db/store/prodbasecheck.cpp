/*
 * Turns the outcome of a product base check into text for the user, in two layouts: message()
 * breaks its lines with \r\n, while rowText() stays on one line. Both choose by kind and insert
 * code or barcode, so whoever sets kind must fill the matching field too.
 */
#include "db/store/prodbasecheck.h"

using namespace Qt::StringLiterals;

QString TProdBaseWriteCheck::message() const
{
    switch (kind) {
        case Passed:
            return {};
        case CodeOutOfRange:
            return u"Значение кода товара "_s + QString::number(code) + u" выходит за"_s + u"\r\n"_s +
                   u"пределы допустимого диапазона 1..999999"_s;
        case CodeNotUnique:
            return u"Для загрузки базы требуется\r\nуникальность кодов товаров\r\n\r\nКод товара "_s +
                   QString::number(code) + u" не уникален"_s;
        case BarcodeNotUnique:
            return u"В настройке программы включена проверка\r\nуникальности штрих-кодов товаров\r\n\r\n"
                   u"Штрих-код товара "_s +
                   barcode + u" не уникален"_s;
    }
    // Reached only if kind holds a value outside the enumeration; every listed case returns above.
    return {};
}

QString TProdBaseWriteCheck::rowText() const
{
    // The cases mirror message(), so a new Kind needs a text in both.
    switch (kind) {
        case Passed:
            return {};
        case CodeOutOfRange:
            return u"Значение кода товара "_s + QString::number(code) +
                   u" выходит за пределы допустимого диапазона 1..999999"_s;
        case CodeNotUnique:
            return u"Код товара "_s + QString::number(code) +
                   u" не уникален. Для загрузки базы требуется уникальность кодов товаров."_s;
        case BarcodeNotUnique:
            return u"Штрих-код товара "_s + barcode +
                   u" не уникален. В настройке программы включена проверка уникальности штрих-кодов товаров."_s;
    }
    return {};
}
