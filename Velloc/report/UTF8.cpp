/*
 * Checks text for well-formed UTF-8 in one forward pass, one sequence at a time, stopping at the
 * first bad byte. Empty text is valid.
 */
#include "Velloc/report/UTF8.h"

#include <cstddef>

namespace velloc {

bool isValidUTF8(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, by the lead byte
        // (the table of well-formed byte sequences in the Unicode standard).
        std::size_t length = 0;
        // Only the second byte's range ever narrows. E0 80 80 fails because 80 is below A0
        // (overlong), ED A0 80 because A0 is above 9F (a surrogate), and F4 90 80 80 because 90 is
        // above 8F (beyond U+10FFFF).
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads below, which would otherwise run past the end of a cut-off
        // sequence.
        if (length > n - i)
            return false;
        if (at(i + 1) < low || at(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xBF)
                return false;
        i += length;
    }
    return true;
}

} // namespace velloc
