#pragma once

// The one way an operation of the core says that it failed: Result<T> holds either the value or the message that
// tells the user why there is none (Russian, ready to show). Result<> is the form without a value.
//
//     Result<int> code = db.GetUniqueProductCode(baseId);
//     if (!code)
//         return Failure(code.error());
//     use(*code);
//
// Modelled on std::expected<T, QString>: has_value(), value(), error(), value_or(), operator*, operator->.

#include <QString>

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

// A failure with its message; converts to any Result.
struct [[nodiscard]] Failure {
    explicit Failure(QString text) : message(std::move(text)) {}
    QString message;
};

template <typename T = void>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result()
        requires std::is_default_constructible_v<T>
        : m_state(std::in_place_index<0>)
    {}
    Result(const T& value) : m_state(std::in_place_index<0>, value) {}
    Result(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure.message)) {}
    // A value of another type that converts (e.g. a braced list, or a derived value).
    template <typename U>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Result>)
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value))
    {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        assert(has_value());
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? std::get<0>(m_state) : T(std::forward<U>(fallback));
    }

    // The message of a failure (empty for a value).
    const QString& error() const
    {
        static const QString none;
        return has_value() ? none : std::get<1>(m_state);
    }

    // Equal to a value when it holds an equal one (a failure equals no value), as std::expected.
    template <typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Result>)
    friend bool operator==(const Result& result, const U& other)
    {
        return result.has_value() && result.value() == other;
    }

private:
    std::variant<T, QString> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Failure failure) : m_failed(true), m_error(std::move(failure.message)) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }
    const QString& error() const { return m_error; }

private:
    bool m_failed = false;
    QString m_error;
};

// The message of an operation that failed for `reason`, as every window and the command line show it:
// "Не удается выполнить операцию", an empty line, the reason.
inline QString operationFailed(const QString& reason)
{
    return QStringLiteral("Не удается выполнить операцию\r\n\r\n") + reason;
}

// The failure of `result` carried on as a failure of another Result type.
template <typename T>
Failure failureOf(const Result<T>& result)
{
    return Failure(result.error());
}
