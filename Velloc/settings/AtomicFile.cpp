#include "Velloc/settings/AtomicFile.h"
#include "platform/FileDescriptorIO.h"

#include <fcntl.h>
#include <unistd.h>

namespace velloc::settings {

std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot create a temporary file in ") + file.parent_path().string();
    if (!platform::writeAll(fd, bytes)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::string("cannot write ") + temporary;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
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
