#pragma once
// A value or an error, shaped like C++23's std::expected so that moving to the
// standard type later is a rename. Errors cross module borders as values.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace lv {

template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    const E& error() const& noexcept { return error_; }
    E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error)
{
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

template <class T, class E>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, Expected> &&
                                                !std::is_same_v<std::decay_t<U>, Unexpected<E>>,
                                            int> = 0>
    Expected(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Expected(Unexpected<G> error) : storage_(std::in_place_index<1>, std::move(error).error()) {}

    bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(storage_); }
    const T& value() const& { assert(has_value()); return std::get<0>(storage_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(storage_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { assert(!has_value()); return std::get<1>(storage_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(storage_)); }

    template <class U>
    T value_or(U&& fallback) const& { return has_value() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> error) : error_(std::move(error).error()), failed_(true) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return !failed_; }
    void value() const { assert(!failed_); }
    const E& error() const& { assert(failed_); return error_; }
    E&& error() && { assert(failed_); return std::move(error_); }

private:
    E error_{};
    bool failed_ = false;
};

} // namespace lv

// Passes an error upward: `auto image = LV_TRY(makeImage());` gives the value of
// a successful result and otherwise returns its error from the enclosing
// function (whose error type must be constructible from it). `LV_TRY(step());`
// does the same for a result without a value. A GNU statement expression,
// which GCC and Clang both accept; not for coroutines (no `co_return`).
#define LV_TRY(expression)                                                                     \
    ({                                                                                         \
        auto&& lvTryResult_ = (expression);                                                    \
        if (!lvTryResult_) return ::lv::unexpected(std::move(lvTryResult_).error());           \
        std::move(lvTryResult_).value();                                                       \
    })
