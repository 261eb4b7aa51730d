#pragma once
// Whole reads and writes on an open file descriptor, retried when a signal
// interrupts them.
#include <cstddef>
#include <string>
#include <string_view>

namespace velloc::platform {

// Writes every byte of `bytes`; false when a write fails or writes nothing.
bool writeAll(int fd, std::string_view bytes);

// Reads up to `size` bytes, fewer when the file ends or a read fails first.
// Callers check the file's size against their own limit before asking.
std::string readUpTo(int fd, std::size_t size);

} // namespace velloc::platform
