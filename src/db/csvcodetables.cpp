/*
 * Decides whether a numeric code from an import row belongs to one of four fixed code sets, two
 * tested as ranges and two searched in local arrays.
 */
#include "db/csvcodetables.h"

#include <algorithm>
#include <iterator>

// The code lists of the fiscal reference tables, kept here until the import can ask the tables themselves.
namespace csv::codetables {

namespace {

template <std::size_t N>
bool contains(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

bool subjectTypeIsCorrect(int code) {
    // Both ranges are inclusive; 28 and 29 fall in the gap and are refused, as is 0.
    return (code >= 1 && code <= 27) || (code >= 30 && code <= 33);
}

bool measureIsCorrect(int code) {
    // 0 is a member, so a cell holding 0 passes.
    static constexpr int codes[] = {0,  10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41,
                                    42, 50, 51, 70, 71, 72, 73, 80, 81, 82, 83, 255};
    return contains(codes, code);
}

bool unitKzIsCorrect(int code) {
    // Unsorted, so contains() must stay a linear search.
    static constexpr int codes[] = {796, 715, 728, 778, 812, 868, 698,  163,  166, 168, 111, 112,
                                    4,   6,   8,   161, 162, 55,  354,  355,  356, 359, 360, 361,
                                    362, 364, 212, 245, 214, 917, 5114, 5140, 736, 8751};
    return contains(codes, code);
}

bool unitUzIsCorrect(int code) {
    return code >= 0 && code <= 92;
}

}  // namespace csv::codetables
