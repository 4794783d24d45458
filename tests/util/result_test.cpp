// Result<T>: a value or the message of a failure, and the one form of a failed operation's message.

#include "util/result.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

Result<int> parsed(const QString& text)
{
    // The flag is needed because toInt returns 0 on failure, which is also a valid number.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return Failure(u"Не число: "_s + text);
    return value;
}

// Success without a value is returned as empty braces, while a failure still carries its message.
Result<> stored(bool ok)
{
    if (!ok)
        return Failure(u"Нет подключения к базе данных"_s);
    return {};
}

// The two results hold different value types, so failureOf passes only the message across. For 7
// the list is 7 and 14.
Result<QStringList> carried(const QString& text)
{
    const Result<int> n = parsed(text);
    if (!n)
        return failureOf(n);
    return QStringList{text, QString::number(*n * 2)};
}

}  // namespace

TEST(Result, HoldsTheValueOrTheMessage)
{
    const Result<int> good = parsed(u"42"_s);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 42);
    // A success has an empty message, so error() can be read in either state.
    EXPECT_TRUE(good.error().isEmpty());

    const Result<int> bad = parsed(u"сорок"_s);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), u"Не число: сорок"_s);
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, WithoutAValue)
{
    EXPECT_TRUE(stored(true));
    const Result<> failed = stored(false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), u"Нет подключения к базе данных"_s);
}

TEST(Result, AFailureCarriedToAnotherType)
{
    const Result<QStringList> good = carried(u"7"_s);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), 2);
    EXPECT_EQ(good->at(1), u"14"_s);
    const Result<QStringList> bad = carried(u"x"_s);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), u"Не число: x"_s);
}

TEST(Result, MovesItsValueOut)
{
    // A unique_ptr cannot be copied, so this compiles only while a result can be built by moving a
    // value in and emptied by moving it out.
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
    ASSERT_TRUE(owned);
    const std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 5);
}

TEST(Result, OperationFailedText)
{
    // The reason follows a fixed heading and a blank line, with CRLF line breaks.
    EXPECT_EQ(operationFailed(u"Нет подключения к базе данных"_s),
              u"Не удается выполнить операцию\r\n\r\nНет подключения к базе данных"_s);
}
