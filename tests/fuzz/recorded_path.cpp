// The reading of a recorded media location over arbitrary text: paths, file
// and network URLs, Windows forms, percent escapes, white space of every
// script. A text that yields a local path must yield an absolute, standardized
// one, and a file name must stay one entry of a folder; the remapping onto a
// mount root must stay below the share it names. The folders given do not
// exist, so the few file-system questions asked find nothing.
#include "Velloc/media/LocationReader.h"
#include "Velloc/media/PathText.h"
#include "Velloc/media/RecordedPath.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view aafFolder = "/nonexistent-velloc-fuzz/turnover";
constexpr std::string_view mountRoot = "/nonexistent-velloc-fuzz/mounts";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    using Kind = velloc::NormalizedRecordedPath::Kind;
    const velloc::NormalizedRecordedPath normalized = velloc::normalizeRecordedPath(text, aafFolder);
    if (normalized.kind == Kind::localPath && (normalized.path.empty() || normalized.path.front() != '/' ||
                                               normalized.path.find('\0') != std::string::npos ||
                                               velloc::standardizedPath(normalized.path) != normalized.path))
        std::abort();
    (void)velloc::classifyRecordedLocation(normalized, aafFolder);
    if (auto remapped = velloc::remapNetworkPath(normalized, mountRoot)) {
        const std::string shareFolder = std::string(mountRoot) + "/" + remapped->share + "/";
        if (remapped->path.compare(0, shareFolder.size(), shareFolder) != 0)
            std::abort();
    }
    if (auto name = velloc::recordedFileName(text)) {
        if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
            name->find('\0') != std::string::npos)
            std::abort();
        for (const std::string &candidate : velloc::candidateFiles(aafFolder, *name))
            if (velloc::parentPath(candidate) != aafFolder)
                std::abort();
    }
    (void)velloc::readLocation(text);
    return 0;
}
