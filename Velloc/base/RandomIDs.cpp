/*
 * Turns random bytes into text ids. Both makers fill a local buffer through the `draw` they are
 * given and return nothing when it reports false, before any byte is formatted, so a partly filled
 * buffer never reaches a caller.
 */
#include "Velloc/base/RandomIDs.h"

#include "Velloc/base/Base64.h"

#include <array>
#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace velloc {

bool drawRandomBytes(std::span<unsigned char> bytes) {
    // The kernel's generator keeps no state in the calling thread, so a draw
    // on a worker thread leaves nothing behind for the thread's ending.
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + have, bytes.size() - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 would leave `have` unchanged and loop forever, so it ends the draw like an
        // error.
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> randomUUID(const RandomDraw &draw) {
    std::array<unsigned char, 16> bytes{};
    if (!draw(bytes))
        return std::nullopt;
    // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Groups of 8-4-4-4-12 digits: 32 digits and 4 dashes fill the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

std::optional<std::string> randomToken(std::size_t byteCount, const RandomDraw &draw) {
    std::vector<unsigned char> bytes(byteCount);
    if (!draw(bytes))
        return std::nullopt;
    return base64(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace velloc
