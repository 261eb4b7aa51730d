#pragma once
// The program's own address scheme for the pages it shows. A page and the files
// beside it (script, style sheet, fonts) are served from a folder registered
// here, so a page's content policy can allow exactly those files: no file:
// address, nothing on disk outside the folder, nothing from the network.
#include <filesystem>
#include <optional>
#include <string>

namespace velloc::platform::gtk {

inline constexpr const char *pageScheme = "velloc-page";

// The address under which `file` is served, with `folder` and everything
// inside it registered for serving (once per folder for the life of the
// process). None when `file` does not lie inside `folder`. Main thread only:
// the first call registers the scheme with the web engine.
std::optional<std::string> pageAddress(const std::filesystem::path &file,
                                       const std::filesystem::path &folder);

// The file a page address names, with the address's fragment kept apart; none
// when the address is not one this process serves (another scheme, a folder
// never registered, a path that leaves its folder, a query).
struct PageAddressFile {
    std::filesystem::path file;
    std::string fragment; // with its "#", or empty
};
std::optional<PageAddressFile> fileOfPageAddress(const std::string &address);

// The bytes of the regular file at `relative` inside `folder`, as the scheme
// serves it; none when a part of the path is a symbolic link, the file is not
// a regular file, is larger than any page file, or cannot be read.
std::optional<std::string> readPageFile(const std::filesystem::path &folder,
                                        const std::filesystem::path &relative);

} // namespace velloc::platform::gtk
