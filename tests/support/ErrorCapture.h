#pragma once
// Runs a callable that is expected to throw E and hands the error back, so a
// test can assert its case and payload.
#include <gtest/gtest.h>

#include <optional>

namespace velloc::test {

template <typename E, typename F> std::optional<E> captureError(F &&f) {
    try {
        f();
    } catch (const E &e) {
        return e;
    }
    ADD_FAILURE() << "expected an exception";
    return std::nullopt;
}

} // namespace velloc::test
