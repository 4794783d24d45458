#pragma once

// A Result in the tests that look at the message after the call, and the QtTest form of a Result check (no
// GoogleTest needed: the window tests use QtTest).

#include "util/result.h"

#include <QString>

// Whether `result` holds a value; the message of a failure goes to `message` (emptied for a value), for the tests
// that look at the text after the call.
template <typename T>
bool keepMessage(const Result<T>& result, QString& message)
{
    message = result.error();
    return result.has_value();
}

// The QtTest form: QVERIFY_RESULT(db.DBConnect(path)) fails the test function with the failure's message.
#define QVERIFY_RESULT(expression)                                          \
    do {                                                                    \
        const auto verifiedResult = (expression);                           \
        QVERIFY2(bool(verifiedResult), qPrintable(verifiedResult.error())); \
    } while (false)
