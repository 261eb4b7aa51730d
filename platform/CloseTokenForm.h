#pragma once
// The form of a close token the page may be given, shared by the page backings
// of this layer and the close protocol above it.
#include <string_view>

namespace velloc::platform {

// True when the token may stand between the quotes of a page call: at most
// 128 lower-case letters, digits and hyphens, so no text can end the quoted
// string. The empty token is of this form: the page's set call clears its
// marker with it.
bool isCloseTokenForm(std::string_view token);

} // namespace velloc::platform
