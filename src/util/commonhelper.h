#pragma once

#include "util/tdatetime.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

// Stateless helpers shared by every layer. Never instantiated; safe on any thread.
//
// Number tests accept decimal digits with an optional sign; blanks (space, tab, no-break space) around the
// number are allowed as they are for Currency::parse. Letters, hexadecimal prefixes, exponents and grouping are
// rejected. Digits are always the ASCII digits "0"-"9".
class TCommonHelper {
public:
    TCommonHelper() = delete;

    // Splits at every occurrence of `delimiter` (which may be several characters). An empty text gives an empty
    // list; a trailing delimiter gives no trailing empty piece.
    static QStringList StrToArrays(QStringView text, QStringView delimiter);

    // Counts the occurrences of `subStr`, deleting each one found from a working copy, so that an occurrence
    // formed by a deletion counts too ("aabb" holds "ab" twice). An empty `subStr` counts 0.
    static int SubStrCount(QStringView str, QStringView subStr);

    // The text is a 32-bit / 64-bit signed decimal integer.
    static bool IsInteger(QStringView text);
    static bool IsInt64(QStringView text);

    // The text is a money value (four decimals) after every "." and "," has been replaced by the decimal
    // separator: of the system locale, of `locale`, or the given one.
    static bool IsCurrency(QStringView text);
    static bool IsCurrency(QStringView text, const QLocale& locale);
    static bool IsCurrency(QStringView text, QChar decimalSeparator);

    // Non-empty and only "0"-"9".
    static bool StrIsOnlyDigits(QStringView text);
    // Deletes every leading "0"; "000" becomes empty.
    static QString TrimLeadingZeros(QStringView text);

    // GS1 check digit of a code given without it (EAN-13: 12 digits, EAN-8: 7, ITF-14: 13), as a one-character
    // text; empty when the input is not exactly that many digits.
    static QString CreateEan13CRCSym(QStringView code);
    static QString CreateEan8CRCSym(QStringView code);
    static QString CreateItf14CRCSym(QStringView code);
    // Appends the EAN-13 check digit in place; nothing is appended unless `code` is 12 digits.
    static void CreateEan13CRC(QString& code);
    // The full code (13 / 8 / 14 digits) carries the right check digit.
    static bool CheckEan13CRC(QStringView code);
    static bool CheckEan8CRC(QStringView code);
    static bool CheckItf14CRC(QStringView code);

    // Packs a dotted version "a.b.c.d" into a comparable integer; 0 when one of the first four pieces is not a
    // number.
    static qint64 VerToInt(QStringView verStr);

    // Rounds half away from zero to `digits` decimals, deciding on the first dropped decimal digit alone (the
    // value is first brought to ten-thousandths of that digit to absorb binary representation error). Returns
    // `value` unchanged when it cannot be rounded (NaN, infinity, negative `digits`, out of range).
    static double ClassicRound(double value, int digits);

    // Repairs scanner input: "\u001d" written out as six characters and "~" become the group separator
    // (character 29); text typed in the Russian keyboard layout is turned back into the US layout characters of
    // the same keys.
    static QString CorrectMarkLayout(QStringView mark);

    // Value of a base-80 number (alphabet A-Z a-z 0-9 !"%&'*+-./_,:;=<>?); 0 for an empty text or one with any
    // character outside the alphabet. Very long texts give infinity.
    static long double ConvertBase80toBase10(QStringView base80Value);

    // Byte-wise scrambler: result[i] = str[i] +/- password[(i + 1) mod len(password)] (mod 256), "-" when
    // `decode`. Empty when either argument is empty.
    static QByteArray CryptStr(const QByteArray& str, const QByteArray& password, bool decode);

    // Seconds since 1970-01-01 as a date-time value; no time-zone conversion.
    static TDateTime UnixToDateTime(qint64 uSec);

    // Base64 (line breaks and blanks ignored) read as UTF-8 text. Empty, with *ok false, when the text is not
    // Base64 or the bytes are not UTF-8.
    static QString DecodeBase64Ex(QStringView base64, bool* ok = nullptr);

    // --- Stored FTP passwords ------------------------------------------------------------------------------
    // The stored form of a register's FTP password is U+0002 followed by Base64 (CR LF after every 76
    // characters) of the UTF-8 of the Windows-1251 text of the CryptStr-scrambled Windows-1251 bytes of the
    // password. Values without the leading U+0002 are plain passwords from earlier versions.
    //
    // This is obfuscation for compatibility with stored data, NOT protection: anyone with the key (a fixed,
    // documented value) reads the password back. The key is a compatibility setting of the installation; every
    // reader and writer of the stored form must use the same key. Its default is DefaultPasswordScrambleKey.
    static constexpr char DefaultPasswordScrambleKey[] = "Vq7Rk2Pm";

    // The key in use by the process. An empty key is refused (returns false, the key stays).
    static bool setPasswordScrambleKey(const QByteArray& key);
    static QByteArray passwordScrambleKey();

    // Stored form of `clear`; an empty password stays empty. When the password holds a character that
    // Windows-1251 cannot represent, the result is empty and *ok is false (nothing lossy is ever stored).
    static QString ScramblePassword(QStringView clear, bool* ok = nullptr);
    // The password from its stored form; a value without the leading U+0002 is returned unchanged. A damaged
    // stored form gives an empty password and *ok false.
    static QString UnscramblePassword(QStringView stored, bool* ok = nullptr);

    // Windows-1251 conversions used by the stored form (the code page the stored values were written in on
    // every machine). toWindows1251 fails (nullopt-like: *ok false, empty result) on characters outside the
    // code page.
    static QByteArray toWindows1251(QStringView text, bool* ok = nullptr);
    static QString fromWindows1251(const QByteArray& bytes);
};
