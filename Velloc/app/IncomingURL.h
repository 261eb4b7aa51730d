#pragma once
// Reading what the desktop hands the application: a file path, a file URL,
// or the application's own "velloc://open?path=…&handoff=…" URL that the
// preview writes; and the one test every route applies before it opens a
// file.
#include "Velloc/app/OpenRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloc::app {

// A whole text as an unsigned 32-bit hexadecimal number (an optional sign,
// then digits in either case); none for anything else, and for 0.
std::optional<std::uint32_t> parseHexNonce(std::string_view text);

// "velloc-close-" + the nonce in lower-case hex + "-" + the first 16 bytes of
// the SHA-256 of the path's bytes in lower-case hex.
std::string makeCloseToken(std::uint32_t nonce, std::string_view path);

// The path with "." and ".." segments and repeated separators removed; links
// are not resolved.
std::string standardizedPath(std::string_view path);

// What an incoming text asks for. A path or a file URL gives a file request;
// a "velloc" URL gives a request from the preview, or none (logged) when it
// names no absolute .aaf path. A URL of another scheme gives a request whose
// `isFile` is false, which the routes drop.
struct IncomingRequest {
    OpenRequest request;
    bool isFile = true;
};
std::optional<IncomingRequest> parseIncomingURL(std::string_view text);

// True only for an absolute path without NUL whose extension is ".aaf" in any
// case and which names a regular file (links followed). Every route opens a
// file only when this holds, so a device, a pipe or a folder is never read.
bool isOpenableAAF(const std::filesystem::path &path);

} // namespace velloc::app
