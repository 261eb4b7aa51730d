#pragma once
// Runs a callable and hands back the error of type E it throws, so that a test
// can assert its case, payload or text. Any other exception passes through.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace velloc::test {

// The E thrown, or none when f returns normally (for tables whose rows may
// also succeed).
template <typename E, typename F> std::optional<E> errorThrownBy(F &&f) {
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

// The E thrown; when f returns normally the test fails and none comes back.
template <typename E, typename F> std::optional<E> captureError(F &&f) {
    std::optional<E> error = errorThrownBy<E>(std::forward<F>(f));
    if (!error)
        ADD_FAILURE() << "expected an exception";
    return error;
}

// The E thrown, for a test that cannot go on without it: when f returns
// normally the test fails and stops there.
template <typename E, typename F> E requireError(F &&f) {
    std::optional<E> error = captureError<E>(std::forward<F>(f));
    if (!error)
        throw std::logic_error("no error to inspect");
    return *error;
}

// The description of the E thrown, or "" when f returns normally.
template <typename E, typename F> std::string descriptionThrownBy(F &&f) {
    std::optional<E> error = errorThrownBy<E>(std::forward<F>(f));
    return error ? error->description() : std::string();
}

} // namespace velloc::test
