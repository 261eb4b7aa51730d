// The close hand-off's files from other processes over arbitrary bytes: a
// trust request file as the helper reads and takes it from the request
// folder, and a signal file as a signal's watcher reads it. Both live in a
// private scratch folder of this run, closed to others as the real ones are.
// Input: one byte choosing the reader, then the file's bytes; for a signal,
// the first line of those is also asked for as a signal name.
#include "quicklook-close/DarwinSignal.h"
#include "quicklook-close/RuntimeSignals.h"
#include "quicklook-close/TrustRequests.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

using namespace velloc;

namespace {

const std::filesystem::path &scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloc-fuzz-close-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) // mode 0700
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void writeOwnFile(const std::filesystem::path &file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ::chmod(file.c_str(), 0600);
}

void trustRequest(std::string_view bytes) {
    using namespace QuickLookClose;
    const std::filesystem::path folder = scratchFolder() / "requests";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    const std::filesystem::path file = folder / requestFileName(HelperRequest::prompt, 4242);
    writeOwnFile(file, bytes);
    (void)readRequestFile(file);
    // The helper's whole take: list, claim, read, judge, delete.
    const auto accepted = takePendingRequest(folder, secondsSince1970(),
                                             [](HelperRequest, std::int32_t pid) { return pid == 4242; });
    if (accepted && (accepted->question.empty() || accepted->requester != 4242))
        std::abort();
    if (!std::filesystem::is_empty(folder))
        std::abort(); // every listed request is deleted, read or not
}

void signalFile(std::string_view bytes) {
    const std::filesystem::path &folder = scratchFolder();
    const std::string name = DarwinSignal::signalName(DarwinSignal::Kind::ready);
    writeOwnFile(folder / name, bytes);
    (void)DarwinSignal::readStoredSignal(folder, name);
    const std::string_view asked = bytes.substr(0, bytes.find('\n'));
    const auto stored = DarwinSignal::readStoredSignal(folder, asked);
    if (stored && !DarwinSignal::isUsableSignalName(asked))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1)
        signalFile(bytes);
    else
        trustRequest(bytes);
    return 0;
}
