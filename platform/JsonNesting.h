#pragma once
// A cheap pre-check before handing JSON text to the reader.
#include <string_view>

namespace velloc::platform {

// Whether the arrays and objects in the JSON text nest no deeper than
// `limit`. The JSON reader recurses per level, so a hostile file must not
// take it deep; brackets inside strings do not count.
bool nestingWithin(std::string_view text, int limit);

} // namespace velloc::platform
