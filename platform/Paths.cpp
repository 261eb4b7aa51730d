/*
 * Derives folders from environment variables, each accepted only when it holds an absolute path.
 * Configuration falls back to the home folder and may end as none, whereas the plain temporary
 * folder has a fixed last resort. The private one must also pass a check of type, owner and mode.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::platform {
namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    // An empty variable counts as unset.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

// A real folder (not a link to one), owned by this user, closed to others.
bool isPrivateFolder(const std::filesystem::path &folder) {
    struct stat status {};
    // lstat describes a link itself, so a link to a folder fails S_ISDIR below.
    if (::lstat(folder.c_str(), &status) != 0)
        return false;
    // Mask 077 allows no group or other access: 0700 passes, 0750 does not.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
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

std::optional<std::filesystem::path> privateTemporaryFolder() {
    if (auto runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR"); runtime && isPrivateFolder(*runtime))
        return runtime;
    // The user id in the name keeps users sharing one temporary folder apart.
    const std::filesystem::path folder = temporaryFolder() / ("velloc-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700); // an existing entry is judged below, whatever it is
    if (isPrivateFolder(folder))
        return folder;
    return std::nullopt;
}

} // namespace velloc::platform
