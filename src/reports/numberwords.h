#pragma once

#include "util/currency.h"

#include <QString>

// Amounts in Russian words for print forms. Every word is followed by one blank, so the texts end with a blank
// except where a number written in digits closes them (MoneyToWord). A negative value gives "минус " and the
// words of its absolute value.

// The number in words: 21 -> "двадцать один ", 1000 -> "одна тысяча ", 0 -> "ноль" (no blank).
// Groups above the trillions are named квадриллион and квинтиллион, so every qint64 has its words.
QString IntToWord(qint64 Value);

// Roubles in words and kopecks in digits: 1234.56 -> "одна тысяча двести тридцать четыре рубля 56 копеек".
// Kopecks are the fraction times 100 rounded to the nearest, ties to even; 100 rounded kopecks make a rouble.
QString MoneyToWord(Currency Value);

// Roubles and kopecks in words: 1234.56 -> "одна тысяча двести тридцать четыре рубля пятьдесят шесть копеек ".
QString AllMoneyToWord(Currency Value);
