#pragma once

#include <QSet>
#include <QString>

#include <set>

// The product codes and barcodes of one base, held in memory while many products are added to it: answers
// "is this code / barcode taken" and "which code is free" without asking the database per product.
//
// The free code is the first code after the run of consecutive codes that begins at the lowest code when that
// code is 1 or less (1 when the base is empty or its lowest code is above 1; a result of 0 becomes 1) — the same
// answer as walking the base's codes in ascending order.
class ProductKeyIndex {
public:
    // Adds the code and barcode of a product (stored or about to be stored). Empty barcodes are not kept.
    void add(int code, const QString& barcode);

    bool hasCode(int code) const { return m_codes.count(code) != 0; }
    bool hasBarcode(const QString& barcode) const { return m_barcodes.contains(barcode); }

    int freeCode() const;

    qsizetype codeCount() const { return qsizetype(m_codes.size()); }

private:
    std::set<int> m_codes;
    QSet<QString> m_barcodes;
    // End of the run of consecutive codes that begins at the lowest code; valid while m_runValid.
    mutable int m_runEnd = 0;
    mutable bool m_runValid = false;
};
