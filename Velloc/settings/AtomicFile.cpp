/*
 * Replaces a file by filling a hidden sibling and renaming it over the target. Each failure after
 * the sibling exists removes it and leaves the target as it was.
 */
#include "Velloc/settings/AtomicFile.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/FileDescriptorIO.h"

#include <fcntl.h>
#include <unistd.h>

namespace velloc::settings {

std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes) {
    // The same folder keeps the rename within one file system; mkostemp fills in the X's in this
    // buffer.
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    corvane::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return std::string("cannot create a temporary file in ") + file.parent_path().string();
    if (!platform::writeAll(fd.get(), bytes)) {
        fd.reset();
        ::unlink(temporary.c_str());
        return std::string("cannot write ") + temporary;
    }
    // Synced and closed before the rename, so a late write error is caught while the old file
    // still stands.
    if (::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(temporary.c_str());
        return std::string("cannot write ") + temporary;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::string("cannot replace ") + file.string();
    }
    return std::nullopt;
}

} // namespace velloc::settings
