#pragma once

#include "util/currency.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

// Classification of scanned codes: plain EAN/ITF barcodes, marking codes that carry a GTIN (the 29-character
// tobacco-pack code and GS1 element strings with AI 01 and AI 21) and the other fixed-length marking codes.
// Everything here is pure and never fails: any text, however long or malformed, gets an answer.

// Kind of a scanned code (TMarkParams::MarkType).
enum TMarkType {
    mtUnknown = 0,
    mtEan8 = 1,
    mtEan13 = 2,
    mtItf14 = 3,
    mtMarkWithGtin = 4,  // tobacco-pack code or GS1 element string with AI 01 and AI 21
    mtShortCode = 5,     // two word characters, "-", six digits, "-", ten or eleven word characters
    mtCode68 = 6,        // 68 characters, not all digits
    mtCode150 = 7,       // 150 characters, not all digits
};

// Result of ParseMarkCode.
struct TMarkParams {
    QString MarkCode;  // the input (GS1 codes without their leading "]xx" symbology identifier)
    int MarkType = mtUnknown;
    int MarkSubType = 0;  // 1: the 29-character tobacco-pack code
    QString GTIN;
    QString SerialNumber;
    QString PricePerUnit;
    QString ControlCode;
    QString AI01;
    QString AI17;
    QString AI21;
    QString AI91;
    QString AI92;
    QString AI93;
    QString AI240;
    QString AI7003;
    QString AI8005;
    Currency MRC;  // maximum retail price in roubles
    QString IdentCode;
    bool AISeparatorIsPresent = false;

    friend bool operator==(const TMarkParams&, const TMarkParams&) = default;
};

// Classifies a scanned text that has already been repaired with TCommonHelper::CorrectMarkLayout.
TMarkParams ParseMarkCode(QStringView text);

// One element of a GS1 element string.
struct TGS1AppIdent {
    QString Code;   // application identifier, e.g. "01"
    QString Value;  // its data

    friend bool operator==(const TGS1AppIdent&, const TGS1AppIdent&) = default;
};

// The elements of a GS1 element string, in the order found.
class TGS1AppIdentCollection {
public:
    TGS1AppIdent& Add(const TGS1AppIdent& item = {})
    {
        m_items.append(item);
        return m_items.last();
    }
    const TGS1AppIdent& Items(qsizetype index) const { return m_items.at(index); }
    void setItem(qsizetype index, const TGS1AppIdent& item) { m_items[index] = item; }
    qsizetype Count() const { return m_items.size(); }
    void Clear() { m_items.clear(); }

    const QList<TGS1AppIdent>& items() const { return m_items; }
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    QList<TGS1AppIdent> m_items;
};

// An application identifier the parser knows: its code and the length of its value (0: variable, running to
// the next group separator or to the end).
struct TAppIdentInfo {
    QStringView Code;
    int FixLen = 0;
};

// The known application identifiers in the order they are tried (the first code the text begins with wins).
const std::array<TAppIdentInfo, 136>& AppIdentTable();

// A GS1 element string parsed at construction. Text that cannot be read completely as elements yields no
// elements at all.
class TGS1 {
public:
    explicit TGS1(const QString& ADataString);

    const QString& RawData() const { return m_rawData; }
    const TGS1AppIdentCollection& AIs() const { return m_ais; }

    // The first element with that code, or nullptr.
    const TGS1AppIdent* AI(QStringView AICode) const;

private:
    void parse();

    QString m_rawData;
    TGS1AppIdentCollection m_ais;
};
