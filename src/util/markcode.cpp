/*
 * Sorts a scanned text into a kind of code by trying the forms in a fixed order, where the first
 * that fits wins: barcodes with a check digit, the 29-character tobacco code, a GS1 element
 * string, the short code, then bare length. ParseMarkCode() fills MarkCode and IdentCode before
 * the helpers run, and they refine that result. GS1 text is split by TGS1, which walks it from
 * left to right using the AppIdents table and keeps either a complete reading or nothing.
 */
#include "util/markcode.h"

#include "util/commonhelper.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar GroupSeparator(29);

// The array size must equal the number of entries: a spare slot would have an empty Code, which
// every text begins with, so unknown identifiers would be accepted. For the three-digit codes of
// length 7 the value includes the digit after the code: "3103001500" gives Code "310" and Value
// "3001500".
constexpr std::array<TAppIdentInfo, 136> AppIdents = {{
    {u"00", 18},   {u"01", 14},  {u"02", 14},   {u"10", 0},    {u"11", 6},   {u"12", 6},    {u"13", 6},
    {u"15", 6},    {u"17", 6},   {u"20", 2},    {u"21", 0},    {u"22", 0},   {u"240", 0},   {u"241", 0},
    {u"242", 0},   {u"243", 0},  {u"250", 0},   {u"251", 0},   {u"253", 0},  {u"254", 0},   {u"255", 0},
    {u"30", 0},    {u"310", 7},  {u"311", 7},   {u"312", 7},   {u"313", 7},  {u"314", 7},   {u"315", 7},
    {u"316", 7},   {u"320", 7},  {u"321", 7},   {u"322", 7},   {u"323", 7},  {u"324", 7},   {u"325", 7},
    {u"326", 7},   {u"327", 7},  {u"328", 7},   {u"329", 7},   {u"330", 7},  {u"331", 7},   {u"332", 7},
    {u"333", 7},   {u"334", 7},  {u"335", 7},   {u"336", 7},   {u"337", 7},  {u"340", 7},   {u"341", 7},
    {u"342", 7},   {u"343", 7},  {u"344", 7},   {u"345", 7},   {u"346", 7},  {u"347", 7},   {u"348", 7},
    {u"349", 7},   {u"350", 7},  {u"351", 7},   {u"352", 7},   {u"353", 7},  {u"354", 7},   {u"355", 7},
    {u"356", 7},   {u"357", 7},  {u"360", 7},   {u"361", 7},   {u"362", 7},  {u"363", 7},   {u"364", 7},
    {u"365", 7},   {u"366", 7},  {u"367", 7},   {u"368", 7},   {u"369", 7},  {u"37", 0},    {u"390", 0},
    {u"391", 0},   {u"292", 0},  {u"293", 0},   {u"400", 0},   {u"401", 0},  {u"402", 17},  {u"403", 0},
    {u"410", 13},  {u"411", 13}, {u"412", 13},  {u"413", 13},  {u"414", 13}, {u"415", 13},  {u"420", 0},
    {u"421", 0},   {u"422", 3},  {u"423", 0},   {u"424", 3},   {u"425", 3},  {u"426", 3},   {u"427", 0},
    {u"7001", 13}, {u"7002", 0}, {u"7003", 10}, {u"7004", 0},  {u"703s", 0}, {u"710", 0},   {u"711", 0},
    {u"712", 0},   {u"nnn", 0},  {u"8001", 14}, {u"8002", 0},  {u"8003", 0}, {u"8004", 0},  {u"8005", 6},
    {u"8006", 18}, {u"8007", 0}, {u"8008", 0},  {u"8010", 0},  {u"8011", 0}, {u"8017", 18}, {u"8018", 18},
    {u"8019", 0},  {u"8020", 0}, {u"8100", 6},  {u"8101", 10}, {u"8102", 2}, {u"8110", 0},  {u"8200", 0},
    {u"90", 0},    {u"91", 0},   {u"92", 0},    {u"93", 0},    {u"94", 0},   {u"95", 0},    {u"96", 0},
    {u"97", 0},    {u"98", 0},   {u"99", 0},

}};

// The first known application identifier `text` begins with at `pos`, or nullptr.
const TAppIdentInfo* findAppIdent(QStringView text, qsizetype pos)
{
    const QStringView rest = text.mid(pos);
    for (const TAppIdentInfo& info : AppIdents) {
        if (rest.startsWith(info.Code))
            return &info;
    }
    return nullptr;
}

// "\w{2}-\d{6}-\w{10,11}" anywhere in the text. \w and \d are ASCII only ([A-Za-z0-9_] and [0-9]), as the
// scanner codes are: Unicode letters never take part in a match.
bool containsShortCode(QStringView text)
{
    thread_local const QRegularExpression pattern(u"\\w{2}-\\d{6}-\\w{10,11}"_s);
    // Surrogates can never be part of a match; replacing them keeps the subject valid UTF-16 for the engine.
    QString subject = text.toString();
    for (QChar& c : subject) {
        if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    return pattern.match(subject).hasMatch();
}

// The 29-character tobacco-pack code: GTIN, serial number, price in kopecks (base 80), control code.
void parseTobaccoCode(QStringView text, TMarkParams& result)
{
    result.MarkType = mtMarkWithGtin;
    result.MarkSubType = 1;
    result.GTIN = text.mid(0, 14).toString();
    result.SerialNumber = text.mid(14, 7).toString();
    result.PricePerUnit = text.mid(21, 4).toString();
    result.ControlCode = text.mid(25, 4).toString();
    // Four base-80 characters are below 80^4, so the kopecks are an exact integer.
    const long double kopecks = TCommonHelper::ConvertBase80toBase10(result.PricePerUnit);
    // Guards the cast to qint64; a price that fails the test leaves MRC at 0.
    if (std::isfinite(kopecks) && kopecks >= 0 && kopecks < 1e15L)
        result.MRC = Currency::fromKopecks(qint64(kopecks));
    result.IdentCode = result.GTIN + result.SerialNumber;
    result.AISeparatorIsPresent = true;
}

// A GS1 element string with AI 01 and AI 21; false when it is not one.
bool parseGs1Code(QStringView text, TMarkParams& result)
{
    const TGS1 gs1(text.toString());
    const TGS1AppIdent* ai01 = gs1.AI(u"01");
    const TGS1AppIdent* ai21 = gs1.AI(u"21");
    // Nothing has been written to result yet, so the caller can go on to the other forms after
    // false.
    if (!ai01 || !ai21)
        return false;
    result.MarkType = mtMarkWithGtin;
    result.AI01 = ai01->Value;
    result.AI21 = ai21->Value;
    result.GTIN = result.AI01;
    result.SerialNumber = result.AI21;
    if (const TGS1AppIdent* ai = gs1.AI(u"8005")) {
        result.AI8005 = ai->Value;
        result.PricePerUnit = ai->Value;
        // The price field holds kopecks as digits; anything else leaves the price unknown (0).
        if (TCommonHelper::StrIsOnlyDigits(ai->Value) && ai->Value.size() <= 15)
            result.MRC = Currency::fromKopecks(ai->Value.toLongLong());
    }
    if (const TGS1AppIdent* ai = gs1.AI(u"93")) {
        result.AI93 = ai->Value;
        result.ControlCode = ai->Value;
    }
    if (const TGS1AppIdent* ai = gs1.AI(u"17"))
        result.AI17 = ai->Value;
    if (const TGS1AppIdent* ai = gs1.AI(u"91"))
        result.AI91 = ai->Value;
    if (const TGS1AppIdent* ai = gs1.AI(u"92"))
        result.AI92 = ai->Value;
    if (const TGS1AppIdent* ai = gs1.AI(u"240"))
        result.AI240 = ai->Value;
    if (const TGS1AppIdent* ai = gs1.AI(u"7003"))
        result.AI7003 = ai->Value;
    // Drops the same three characters that TGS1::parse() skips, so MarkCode starts where the
    // elements do.
    if (result.MarkCode.size() > 2 && result.MarkCode.startsWith(u']'))
        result.MarkCode.remove(0, 3);
    // Built from the two values alone, so it does not depend on the order of the elements or on
    // what else the text carries.
    result.IdentCode = u"01"_s + result.AI01 + u"21"_s + result.AI21;
    // AI 21 has variable length. Without a separator it runs to the end of the text: "21ABC93xyz"
    // gives the serial number "ABC93xyz" and no AI 93. This flag lets a caller tell the two cases
    // apart.
    result.AISeparatorIsPresent = text.contains(GroupSeparator);
    return true;
}

}  // namespace

const std::array<TAppIdentInfo, 136>& AppIdentTable()
{
    return AppIdents;
}

TMarkParams ParseMarkCode(QStringView text)
{
    TMarkParams result;
    result.MarkCode = text.toString();
    result.IdentCode = result.MarkCode;

    const qsizetype length = text.size();
    const bool allDigits = TCommonHelper::StrIsOnlyDigits(text);

    const struct {
        qsizetype length;
        bool (*check)(QStringView);
        TMarkType type;
    } barcodes[] = {
        {8, &TCommonHelper::CheckEan8CRC, mtEan8},
        {13, &TCommonHelper::CheckEan13CRC, mtEan13},
        {14, &TCommonHelper::CheckItf14CRC, mtItf14},
    };
    for (const auto& barcode : barcodes) {
        // A digit-only text with a wrong check digit or another length matches none of the later
        // forms and stays mtUnknown, with IdentCode equal to the input.
        if (length == barcode.length && allDigits && barcode.check(text)) {
            result.MarkType = barcode.type;
            result.GTIN = result.MarkCode;
            result.AISeparatorIsPresent = true;
            return result;
        }
    }

    // The length test must come first, as first(14) needs at least 14 characters. This form goes
    // before GS1, so a 29-character text that starts with 14 digits is not read as elements, even
    // when it begins with "01".
    if (length == 29 && !allDigits && TCommonHelper::StrIsOnlyDigits(text.first(14))) {
        parseTobaccoCode(text, result);
        return result;
    }

    if (!allDigits && parseGs1Code(text, result))
        return result;

    // The pattern covers 2 + 1 + 6 + 1 + 10 = 20 characters, or 21 with the longer tail. The
    // search is not anchored, so a text of 21 may have one character outside the match.
    if ((length == 20 || length == 21) && containsShortCode(text)) {
        result.MarkType = mtShortCode;
        result.SerialNumber = result.MarkCode;
        result.AISeparatorIsPresent = true;
        return result;
    }

    // Reached only when the GS1 reading failed: a text of these lengths with AI 01 and AI 21 is
    // already mtMarkWithGtin.
    if (!allDigits && (length == 68 || length == 150)) {
        result.MarkType = length == 68 ? mtCode68 : mtCode150;
        result.AISeparatorIsPresent = true;
    }
    return result;
}

TGS1::TGS1(const QString& ADataString) : m_rawData(ADataString)
{
    parse();
}

const TGS1AppIdent* TGS1::AI(QStringView AICode) const
{
    for (const TGS1AppIdent& ident : m_ais) {
        if (ident.Code == AICode)
            return &ident;
    }
    return nullptr;
}

void TGS1::parse()
{
    m_ais.Clear();
    const QStringView s(m_rawData);
    qsizetype pos = 0;
    // Symbology identifier such as "]C1".
    if (s.size() > 2 && s.startsWith(u']'))
        pos = 3;
    // Function code 1 as sent by some scanners: character 26 or the text "\000026"; as function code 232 it
    // becomes "и" in the Cyrillic code page, or the text "\000232".
    if (s.mid(pos).startsWith(QChar(26)))
        ++pos;
    if (s.mid(pos).startsWith(u"\\000026"))
        pos += 7;
    if (s.mid(pos).startsWith(u'и'))
        ++pos;
    if (s.mid(pos).startsWith(u"\\000232"))
        pos += 7;

    // Each pass moves pos forward, by a separator or by a whole element. With | as the separator,
    // "1725123110AB|21X" gives 17 = "251231" by its fixed length, 10 = "AB" up to the separator,
    // and 21 = "X" up to the end.
    while (pos < s.size()) {
        if (s[pos] == GroupSeparator) {
            ++pos;
            continue;
        }
        const TAppIdentInfo* info = findAppIdent(s, pos);
        // Leaves pos short of the end, which makes the final test discard the elements already
        // found.
        if (!info)
            break;
        pos += info->Code.size();
        TGS1AppIdent ident;
        ident.Code = info->Code.toString();
        if (info->FixLen > 0) {
            // A fixed-length value cut short makes the whole text invalid, not just this element.
            if (s.size() - pos < info->FixLen) {
                m_ais.Clear();
                return;
            }
            ident.Value = s.mid(pos, info->FixLen).toString();
            pos += info->FixLen;
        } else {
            qsizetype end = s.indexOf(GroupSeparator, pos);
            if (end < 0)
                end = s.size();
            ident.Value = s.mid(pos, end - pos).toString();
            pos = end < s.size() ? end + 1 : end;
        }
        m_ais.Add(ident);
    }
    // Anything left that is not an element: the text is not an element string.
    if (pos < s.size())
        m_ais.Clear();
}
