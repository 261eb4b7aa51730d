#pragma once
// The Unicode rules report texts follow: white space and line breaks,
// letter case, and the text order in which canonically equivalent texts are
// equal (Normalization Form C, then the order of the UTF-8 bytes, which is
// the order of the Unicode scalar values).
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace velloc {

// The text without white space and line breaks (the Unicode White_Space
// characters) at either end. Bytes that are not UTF-8 are never trimmed.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// Nothing for nothing, or for a text that is empty once white space and line
// breaks are removed from both ends; otherwise that trimmed text.
std::optional<std::string> trimmedOrNil(const std::optional<std::string> &text);

// The present texts joined by " - "; nothing when both are absent.
std::optional<std::string> joinedNonNil(const std::optional<std::string> &first,
                                        const std::optional<std::string> &second);

// Full case mappings, independent of any locale ("ß" upper-cases to "SS").
// A text that is not UTF-8 is returned unchanged.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The text in Normalization Form C; a text that is not UTF-8 is returned
// unchanged.
std::string normalizedNFC(std::string_view text);

// Text order: lexicographic by Unicode scalar values after NFC, so
// canonically equivalent texts compare equal.
std::strong_ordering textOrderCompare(std::string_view a, std::string_view b);
inline bool textOrderLess(std::string_view a, std::string_view b) {
    return textOrderCompare(a, b) < 0;
}
inline bool textsEquivalent(std::string_view a, std::string_view b) {
    return textOrderCompare(a, b) == 0;
}

} // namespace velloc
