#pragma once
// The address through which the preview hands a file to the application:
// velloc://open?path=PATH[&handoff=HEX]. The application's reader takes the
// "path" item as an absolute path and "handoff" as a hexadecimal nonce.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::preview {

// Every byte but the unreserved characters and "/" percent-encoded, so that
// "&", "=", "+", "%", "#", "?" and spaces in a path reach the reader as they
// were and nothing in the path can end the item or add another.
std::string percentEncodeQueryValue(std::string_view value);

// The open address for `path`, with the nonce in lower-case hexadecimal
// without leading zeros when one is given; none for a path that is not
// absolute (the reader would refuse it).
std::optional<std::string> makeOpenInAppURL(const std::string &path, std::optional<std::uint32_t> nonce);

} // namespace velloc::preview
