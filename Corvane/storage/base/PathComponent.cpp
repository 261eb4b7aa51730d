/*
 * Trims trailing slashes, then copies out what follows the last slash left.
 */
#include "Corvane/storage/base/PathComponent.h"

namespace corvane {

std::string lastPathComponent(std::string_view path) {
    if (path.empty())
        return {};
    const auto last = path.find_last_not_of('/');
    if (last == std::string_view::npos)
        return "/";
    path = path.substr(0, last + 1);
    const auto slash = path.rfind('/');
    // With no slash left, the whole trimmed path is the name: "a/" gives "a".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace corvane
