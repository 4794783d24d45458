/*
 * Gives callers one constant level number to compare against.
 */
#include "services/services.h"

namespace services {

int servicesLevel()
{
    return 1;
}

}  // namespace services
