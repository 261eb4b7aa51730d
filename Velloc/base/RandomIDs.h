#pragma once
// Random ids and tokens, drawn from the kernel's generator. An id is handed
// out only when all of its bytes were drawn: when the generator fails, there
// is no id, never one of zeros or of a weaker generator's bytes.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velloc {

// Fills `bytes` from the kernel's generator (getrandom), asking again when a
// signal interrupts it; false when it cannot fill them all.
bool drawRandomBytes(std::span<unsigned char> bytes);

// A source of random bytes with the contract of `drawRandomBytes`; tests
// give one that fails.
using RandomDraw = std::function<bool(std::span<unsigned char>)>;

// A random (version 4) UUID in lower case, "1b4e28ba-2fa1-4fd2-883f-0016d3cca427";
// none when the draw fails.
std::optional<std::string> randomUUID(const RandomDraw &draw = drawRandomBytes);

// `byteCount` random bytes in base64; none when the draw fails.
std::optional<std::string> randomToken(std::size_t byteCount, const RandomDraw &draw = drawRandomBytes);

} // namespace velloc
