#pragma once
// Object attributes carried in one accessible text. The toolkit of the GTK
// backings cannot give a widget an accessible id or free object attributes;
// the one free-form attribute it puts on the AT-SPI bus is the placeholder
// text. The backings write identifiers and subroles there in this form, and
// the close helper's AT-SPI reader reads them back:
//
//   "velloc-attributes;" then "key=value;" for each attribute
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloc::platform {

inline constexpr std::string_view accessibleAttributesTag = "velloc-attributes;";

// The carrier text, or empty when a key or value is empty or holds ';' or '='.
std::string encodeAccessibleAttributes(const std::vector<std::pair<std::string, std::string>> &attributes);

// The value of `key` in a carrier text; none when the text is not one (no
// tag), when the key is absent, or when an entry is malformed.
std::optional<std::string> accessibleAttribute(std::string_view carrier, std::string_view key);

} // namespace velloc::platform
