#pragma once
// The program's own files (settings, defaults, access grants, trust requests),
// read and written by one set of rules. A file is read only when it can have
// been written by this user alone: it is opened without following a link at
// its name and without waiting on a device or a pipe, and then looked at
// through the open descriptor (never looked up by name a second time): a
// regular file, owned by this user, that no one else may write, no larger
// than its reader's bound. It is saved whole, through an atomic rename.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::platform {

// What reading one of the program's own files found.
struct OwnFileRead {
    enum class Found {
        nothing, // no file at the path (or no path)
        refused, // something is there that breaks a rule, or it could not be read whole
        text,    // the file's bytes, in `text`
    };
    Found found = Found::nothing;
    std::string text;
};

// `file` read by the rules above, when it holds at most `largest` bytes.
OwnFileRead readOwnFile(const std::filesystem::path &file, std::size_t largest);

// The JSON value of `file` (read as above) when it is one nested at most
// `deepest` levels; none for anything else.
std::optional<nlohmann::json> readOwnJSONFile(const std::filesystem::path &file, std::size_t largest,
                                              int deepest);

// Replaces `file` by `bytes` (writeFileAtomically), making its folder first
// when it is missing. None on success, else what failed; an empty path, which
// stands for "no folder of this user's own is known", fails.
std::optional<std::string> saveOwnFile(const std::filesystem::path &file, std::string_view bytes);

} // namespace velloc::platform
