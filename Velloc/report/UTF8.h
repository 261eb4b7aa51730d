#pragma once
// Well-formed UTF-8 as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing above U+10FFFF): the only text a JSON document can hold.
#include <string_view>

namespace velloc {

bool isValidUTF8(std::string_view bytes);

} // namespace velloc
