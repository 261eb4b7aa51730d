#include "platform/Paths.h"

#include <cstdlib>

namespace velloc::platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<std::filesystem::path> homeFolder() {
    return absoluteFromEnvironment("HOME");
}

std::optional<std::filesystem::path> applicationDataFolder() {
    if (auto config = absoluteFromEnvironment("XDG_CONFIG_HOME"))
        return config;
    if (auto home = homeFolder())
        return *home / ".config";
    return std::nullopt;
}

std::filesystem::path temporaryFolder() {
    if (auto tmp = absoluteFromEnvironment("TMPDIR"))
        return *tmp;
    return "/tmp";
}

} // namespace velloc::platform
