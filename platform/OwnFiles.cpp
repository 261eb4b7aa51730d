/*
 * Opens a file once, checks it through its descriptor, and only then reads it. The JSON reader
 * builds on that and turns every failure into none, while saving creates the folder and hands the
 * bytes to the atomic writer.
 */
#include "platform/OwnFiles.h"

#include "Corvane/storage/base/UniqueFd.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptorIO.h"
#include "platform/JsonNesting.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velloc::platform {

OwnFileRead readOwnFile(const std::filesystem::path &file, std::size_t largest) {
    OwnFileRead read;
    if (file.empty())
        return read;
    const corvane::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        // Only a missing file counts as nothing; a link at the name fails to open with another
        // error and is refused.
        if (errno != ENOENT)
            read.found = OwnFileRead::Found::refused;
        return read;
    }
    read.found = OwnFileRead::Found::refused;
    struct stat st {};
    // Mask 022 covers group and other write bits: mode 0644 passes, 0664 does not.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 022) != 0 || st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > largest)
        return read;
    std::string text = readUpTo(fd.get(), static_cast<std::size_t>(st.st_size));
    // A file that shrank after fstat gives fewer bytes and stays refused.
    if (text.size() != static_cast<std::size_t>(st.st_size))
        return read;
    read.found = OwnFileRead::Found::text;
    read.text = std::move(text);
    return read;
}

std::optional<nlohmann::json> readOwnJSONFile(const std::filesystem::path &file, std::size_t largest,
                                              int deepest) {
    const OwnFileRead read = readOwnFile(file, largest);
    if (read.found != OwnFileRead::Found::text)
        return std::nullopt;
    return parseJSONWithin(read.text, deepest);
}

std::optional<std::string> saveOwnFile(const std::filesystem::path &file, std::string_view bytes) {
    if (file.empty())
        return "no folder of this user's own is available";
    std::error_code error;
    // Tests the error, not the result, which is false when the folder already exists.
    if (std::filesystem::create_directories(file.parent_path(), error); error)
        return error.message();
    return writeFileAtomically(file, bytes);
}

} // namespace velloc::platform
