#include "support/TestPaths.h"

#include <algorithm>
#include <cstdlib>

#ifndef VELLOC_SOURCE_DIR
#define VELLOC_SOURCE_DIR "."
#endif
#ifndef VELLOC_TOOL_PATH
#define VELLOC_TOOL_PATH "corvane"
#endif

namespace velloc::test {

std::filesystem::path samplesDir() {
    std::filesystem::path dir;
    if (const char *env = std::getenv("VELLOC_SAMPLES"))
        dir = env;
    else
        dir = std::filesystem::path(VELLOC_SOURCE_DIR) / ".." / "shared" / "samples" / "aaf";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return std::filesystem::weakly_canonical(dir, ec);
}

std::vector<std::filesystem::path> sampleAAFFiles() {
    std::vector<std::filesystem::path> out;
    auto dir = samplesDir();
    if (dir.empty())
        return out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".aaf")
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::filesystem::path toolPath() {
    return VELLOC_TOOL_PATH;
}

std::filesystem::path toolPath(const std::string &name) {
    return toolPath().parent_path() / name;
}

} // namespace velloc::test
