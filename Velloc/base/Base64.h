#pragma once
// Base64 (RFC 4648, the standard alphabet, padded), as data: URLs and page
// nonces carry bytes.
#include <string>
#include <string_view>

namespace velloc {

std::string base64(std::string_view bytes);

} // namespace velloc
