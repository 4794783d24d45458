#pragma once

// GoogleTest forms of a Result: an assertion that shows the message of a failure, and a readable Result in the
// messages of EXPECT_EQ.

#include "resultmessage.h"
#include "util/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <type_traits>

// ASSERT_TRUE(succeeded(db.InsertProduct(&p))): passes for a value, fails with the failure's message.
template <typename T>
::testing::AssertionResult succeeded(const Result<T>& result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.error().toStdString();
}

// A lookup that found its row, or one that answered "none"; a failure fails both with its message.
template <typename T>
::testing::AssertionResult found(const Result<std::optional<T>>& result)
{
    if (!result)
        return ::testing::AssertionFailure() << result.error().toStdString();
    if (!*result)
        return ::testing::AssertionFailure() << "none";
    return ::testing::AssertionSuccess();
}

template <typename T>
::testing::AssertionResult foundNone(const Result<std::optional<T>>& result)
{
    if (!result)
        return ::testing::AssertionFailure() << result.error().toStdString();
    if (*result)
        return ::testing::AssertionFailure() << "a row was found";
    return ::testing::AssertionSuccess();
}

template <typename T>
void PrintTo(const Result<T>& result, std::ostream* os)
{
    if (!result) {
        *os << "failure \"" << result.error().toStdString() << '"';
        return;
    }
    if constexpr (std::is_void_v<T>)
        *os << "success";
    else
        *os << ::testing::PrintToString(result.value());
}
