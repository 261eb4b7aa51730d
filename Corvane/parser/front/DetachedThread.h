#pragma once
// Runs work on a thread of its own with a large stack. The parse descends
// through nested compositions, and sanitizer builds make every frame larger,
// so the default thread stack is not enough.
#include <cstddef>
#include <functional>

namespace corvane {

// The stack size of every detached parse thread.
inline constexpr std::size_t detachedThreadStackBytes = std::size_t(64) << 20;

// Starts `body` on a new detached thread with a stack of
// detachedThreadStackBytes. Returns false, without running `body`, when no
// thread could be started. `body` must not let an exception escape.
bool startDetachedThread(std::function<void()> body) noexcept;

} // namespace corvane
