#pragma once
// The forms under which file names are compared when the check looks for a
// file by name.
#include <string>
#include <string_view>

namespace velloc {

// The name in Unicode canonical composition (NFC). A text that is not valid
// UTF-8 is returned unchanged: Linux file names are bytes, and replacing the
// bad bytes would make different names compare equal.
std::string composedName(std::string_view name);

// The key a name is matched under: its composed form, lower-cased with the
// Unicode default case mapping when names compare without letter case.
std::string nameKey(std::string_view name, bool caseInsensitive);

} // namespace velloc
