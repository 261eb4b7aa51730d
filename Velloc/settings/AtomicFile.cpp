#include "Velloc/settings/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace velloc::settings {

std::optional<std::string> writeFileAtomically(const std::filesystem::path &file, std::string_view bytes) {
    std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot create a temporary file in ") + file.parent_path().string();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return std::string("cannot write ") + temporary;
        }
        written += static_cast<std::size_t>(n);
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
