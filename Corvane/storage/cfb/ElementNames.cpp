/*
 * Spells a key as braced hex text, with no terminating null.
 */
#include "Corvane/storage/cfb/ElementNames.h"

namespace corvane {

std::size_t writeElementKey(std::uint32_t key, char *out) {
    char digits[8];
    std::size_t n = 0;
    // Testing afterwards gives key 0 one digit, so "{0}".
    do { // least significant digit first
        digits[n++] = "0123456789abcdef"[key & 0xF];
        key >>= 4;
    } while (key != 0);
    std::size_t size = 0;
    out[size++] = '{';
    // Undoes the reversal: 0x1f, held as f then 1, comes out "1f".
    while (n > 0)
        out[size++] = digits[--n];
    out[size++] = '}';
    return size;
}

} // namespace corvane
