#pragma once

// Which codes of the fiscal reference tables a CSV value may carry.
namespace csv::codetables {

bool subjectTypeIsCorrect(int code);  // payment-subject types ("ППР")
bool measureIsCorrect(int code);      // quantity measures
bool unitKzIsCorrect(int code);       // Kazakh units
bool unitUzIsCorrect(int code);       // Uzbek units

}  // namespace csv::codetables
