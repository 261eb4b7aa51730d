/*
 * Packs attributes into one tagged string and finds a single value in such a string again. No
 * escaping exists, so the writer refuses what the reader would split wrongly, and one bad
 * attribute empties the whole result.
 */
#include "platform/AccessibleAttributes.h"

namespace velloc::platform {
namespace {

bool writable(const std::string &text) {
    return !text.empty() && text.find_first_of(";=") == std::string::npos;
}

} // namespace

std::string encodeAccessibleAttributes(const std::vector<std::pair<std::string, std::string>> &attributes) {
    std::string text(accessibleAttributesTag);
    for (const auto &[key, value] : attributes) {
        if (!writable(key) || !writable(value))
            return {};
        text += key + "=" + value + ";";
    }
    return text;
}

std::optional<std::string> accessibleAttribute(std::string_view carrier, std::string_view key) {
    if (carrier.substr(0, accessibleAttributesTag.size()) != accessibleAttributesTag)
        return std::nullopt;
    std::string_view rest = carrier.substr(accessibleAttributesTag.size());
    // Every entry ends with ';'; a text cut short is not read at all.
    std::optional<std::string> found;
    // The loop goes on after a match, so a malformed later entry still voids the answer: for key
    // a, "a=1;a=2;" after the tag gives 1, the first one, while "a=1;b;" gives none.
    while (!rest.empty()) {
        const auto end = rest.find(';');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view entry = rest.substr(0, end);
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == entry.size())
            return std::nullopt;
        if (!found && entry.substr(0, equals) == key)
            found = std::string(entry.substr(equals + 1));
        rest.remove_prefix(end + 1);
    }
    return found;
}

} // namespace velloc::platform
