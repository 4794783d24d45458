/*
 * Finds the free code without walking the set on each call: freeCode() measures the leading run of
 * codes once and remembers its end, and add() then either carries that end forward or marks it for
 * a new measurement.
 */
#include "db/store/productkeyindex.h"

#include <climits>

void ProductKeyIndex::add(int code, const QString& barcode)
{
    if (!barcode.isEmpty())
        m_barcodes.insert(barcode);
    const bool lowerThanAll = m_codes.empty() || code < *m_codes.begin();
    if (!m_codes.insert(code).second)
        return;
    if (lowerThanAll) {
        m_runValid = false;  // the run now starts elsewhere
    } else if (m_runValid && m_runEnd != INT_MAX && code == m_runEnd + 1) {
        // The run grows by this code and by every stored code that follows it without a gap.
        auto it = m_codes.find(code);
        // With 1, 2 and 4 stored the end is 2; adding 3 moves it over 4, so the next free code is
        // 5.
        m_runEnd = code;
        for (++it; it != m_codes.end() && m_runEnd != INT_MAX && *it == m_runEnd + 1; ++it)
            m_runEnd = *it;
    }
}

int ProductKeyIndex::freeCode() const
{
    if (m_codes.empty())
        return 1;
    const int lowest = *m_codes.begin();
    if (lowest > 1)
        return 1;
    if (!m_runValid) {
        auto it = m_codes.begin();
        m_runEnd = *it;
        for (++it; it != m_codes.end() && m_runEnd != INT_MAX && *it == m_runEnd + 1; ++it)
            m_runEnd = *it;
        m_runValid = true;
    }
    const qint64 result = qint64(m_runEnd) + 1;
    if (result == 0 || result > INT_MAX)
        return 1;
    return int(result);
}
