/*
 * Checks that servicesLevel() returns at least 1, without fixing the number.
 */
#include <gtest/gtest.h>

#include "services/services.h"

TEST(Services, LevelIsSet)
{
    EXPECT_GE(services::servicesLevel(), 1);
}
