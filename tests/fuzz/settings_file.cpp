// The settings file over arbitrary bytes: the store loads it as the
// application does at start-up (a file it cannot decode gives the defaults,
// written back), and what it then saves must load again as the same
// settings. The file lives in a private scratch folder of this run.
#include "Velloc/settings/SettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using velloc::settings::SettingsStore;

namespace {

const std::filesystem::path &scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velloc-fuzz-settings-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::filesystem::path file = scratchFolder() / "settings.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    SettingsStore loaded(file);
    loaded.save();
    SettingsStore reloaded(file);
    // Saved settings read back unchanged, as every read sees them: normalised. (The
    // defaults that stand in for an undecodable file leave the logo framing unset, which
    // reads back as its normal values.)
    if (!(reloaded.settings() == loaded.settings().normalized()))
        std::abort();
    return 0;
}
