#pragma once
// Reading JSON text that may be hostile: nested no deeper than a bound, so
// that neither the reader nor the value it builds can be taken deep.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace velloc::platform {

// Whether the arrays and objects in the JSON text nest no deeper than
// `limit`; brackets inside strings do not count. A cheap check, before the
// text is handed to the reader.
bool nestingWithin(std::string_view text, int limit);

// The JSON value of `text` when it is one whose arrays and objects nest no
// deeper than `deepest` levels (a top-level object is one level); none for
// anything else. The one reader of JSON from files, pages and the network.
template <class Json = nlohmann::json>
std::optional<Json> parseJSONWithin(std::string_view text, int deepest) {
    if (!nestingWithin(text, deepest))
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace velloc::platform
