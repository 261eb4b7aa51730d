#pragma once
// The storage names of a collection's elements: "<collection>{<key>}", the
// key in lowercase hex without leading zeros, as the object model writes
// them for the elements of a strong-reference vector or set. A name whose key
// is written otherwise is not an element's name: only its whole text finds it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// Writes "{<key>}", as an element's name ends, to `out` (room for
// kElementKeyTextSize characters); returns how many characters it wrote.
inline constexpr std::size_t kElementKeyTextSize = 10;
std::size_t writeElementKey(std::uint32_t key, char *out);

// An element's name split: the length of its collection's name (the text
// before the final "{") and its key.
struct ElementName {
    std::size_t collectionSize;
    std::uint32_t key;
};

// The element name of a text of `size` characters, `at(i)` being character
// i; absent for any other name.
template <typename At> std::optional<ElementName> elementName(std::size_t size, At at) {
    if (size < 3 || at(size - 1) != '}')
        return std::nullopt;
    const std::size_t close = size - 1;
    std::uint32_t key = 0;
    std::size_t first = close;
    for (unsigned shift = 0; first > 0; shift += 4) {
        const char c = at(first - 1);
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            break;
        if (shift == 32)
            return std::nullopt; // more than eight digits
        key |= digit << shift;
        --first;
    }
    const std::size_t digits = close - first;
    if (digits == 0 || first == 0 || at(first - 1) != '{' || (digits > 1 && at(first) == '0'))
        return std::nullopt;
    return ElementName{first - 1, key};
}

inline std::optional<ElementName> elementName(std::string_view name) {
    return elementName(name.size(), [name](std::size_t i) { return name[i]; });
}

} // namespace corvane
