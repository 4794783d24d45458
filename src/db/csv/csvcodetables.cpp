/*
 * Checks codes from CSV values by handing each one to the matching fiscal table collection, so the
 * lists of valid codes are not repeated here.
 */
#include "db/csv/csvcodetables.h"

#include "model/fiscaltables.h"

namespace csv::codetables {

bool subjectTypeIsCorrect(int code)
{
    return TFFDSubjectTypeCollection::SubjectCodeIsCorrect(code);
}

bool measureIsCorrect(int code)
{
    return TFFDQtyMeasureCollection::ItemCodeIsCorrect(code);
}

bool unitKzIsCorrect(int code)
{
    return TFFDUnitTypeKZCollection::UnitCodeIsCorrect(code);
}

bool unitUzIsCorrect(int code)
{
    return TFFDUnitTypeUZCollection::UnitCodeIsCorrect(code);
}

}  // namespace csv::codetables
