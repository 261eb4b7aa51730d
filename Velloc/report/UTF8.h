#pragma once
// Well-formed UTF-8 as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF): the only text a JSON document can hold.
#include <string>
#include <string_view>

namespace velloc {

bool isValidUTF8(std::string_view bytes);

// The bytes with every byte that does not begin a well-formed sequence
// replaced by U+FFFD: for text that must be shown but need not be UTF-8, such
// as a file's name on this system.
std::string validUTF8(std::string_view bytes);

} // namespace velloc
