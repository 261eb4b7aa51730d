#pragma once
// What the application, the preview and the close helper share for handing a
// previewed file over: the nonce, the close token and the page marker that
// shows it, the file-name hash, the auto-close switch, the helper's list of
// used nonces and the same-file test.
#include "platform/CloseTokenForm.h"
#include "platform/DefaultsStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloc::QuickLookClose {

// The defaults domain and folder shared by the application and the helper.
inline constexpr std::string_view applicationGroup = "K4TQ2WN8RD.com.kestrine.velloc";
inline constexpr std::string_view applicationIdentifier = "com.kestrine.velloc";
// The helper's own defaults domain.
inline constexpr std::string_view helperIdentifier = "com.kestrine.velloc.quicklookhelper";
inline constexpr std::string_view closeTokenPrefix = "velloc-close-";
inline constexpr std::string_view pageMarkerIdentifier = "velloc-close-token";
inline constexpr std::string_view autoCloseEnabledKey = "quickLookAutoClose.enabled";
inline constexpr std::string_view usedNoncesKey = "quickLookAutoClose.usedNonces";
inline constexpr std::size_t usedNonceLimit = 64;

// One report request that arrived with a hand-off (application side).
struct Handoff {
    std::uint32_t nonce = 0;
    std::string token;
    bool operator==(const Handoff &) const = default;
};

// A nonce drawn uniformly from 1 to 4294967295 out of the system's random
// source; none only when the source fails.
std::optional<std::uint32_t> drawNonce();
// The same draw over a given source of 32-bit values: 4294967295 is rejected
// and drawn again, so the remaining 2^32 - 1 values map one to one onto the
// nonces (value + 1) with no bias. None when the source fails.
std::optional<std::uint32_t> nonceFromDraws(const std::function<std::optional<std::uint32_t>()> &draw);

// The path of a file URL after standardization: dot segments removed, no
// trailing separator; symbolic links are not resolved. Both sides of a
// hand-off apply it before making a token.
std::string standardizedPath(const std::string &path);

// "velloc-close-" + nonce in lower-case hexadecimal + "-".
std::string closeTokenPrefixFor(std::uint32_t nonce);
// The prefix followed by the first 16 bytes of SHA-256 over the path's bytes,
// in 32 lower-case hexadecimal digits.
std::string makeCloseToken(std::uint32_t nonce, std::string_view path);

// The form a close token must have to reach a page (platform/CloseTokenForm.h).
using platform::isCloseTokenForm;

// An unsigned 32-bit hexadecimal number with an optional leading sign;
// none for anything else, for 0 and for values above 32 bits.
std::optional<std::uint32_t> parseHexNonce(std::string_view text);

// FNV-1a (32 bits) over the name's bytes.
std::uint32_t nameHash(std::string_view name);

// True when both paths lead to one file: equal after standardizing and
// resolving links, else the same device and inode.
bool isSameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// The value under `key` in a defaults file itself, never from launch
// arguments, read only when the file is a regular file (not a link) owned by
// this user that no one else may write.
std::optional<nlohmann::json> storedDefaultsValue(const DefaultsStore &store, std::string_view key);

// The installed application program: "velloc" beside this process's own
// program; none when that cannot be read.
std::optional<std::filesystem::path> installedAppProgram();
// True when `pid` is a running process of this user (real, effective and
// saved user ids) whose program is the file `program` (same device and
// inode). The process is pinned with a pid descriptor first and must still
// be alive after the checks, so a reused pid cannot pass for it.
bool isGenuineProcess(std::int32_t pid, const std::filesystem::path &program);
// isGenuineProcess against the installed application program.
bool isGenuineAppProcess(std::int32_t pid);

// The shared switch "quickLookAutoClose.enabled"; off when absent or when
// the shared defaults cannot be opened.
bool autoCloseEnabled();

// The helper's used nonces, oldest first. Read from the helper's own
// defaults file only (never from launch arguments); each integer is taken
// modulo 2^32, other elements are skipped, and a missing key or a value of
// another type is the empty list.
std::vector<std::uint32_t> loadUsedNonces(const DefaultsStore &helperDefaults);
std::vector<std::uint32_t> loadUsedNonces();
// Saves the last 64 entries.
void saveUsedNonces(DefaultsStore &helperDefaults, const std::vector<std::uint32_t> &nonces);
void saveUsedNonces(const std::vector<std::uint32_t> &nonces);
// Appends `nonce`, dropping the oldest entries beyond 64.
void appendUsedNonce(std::vector<std::uint32_t> &nonces, std::uint32_t nonce);

} // namespace velloc::QuickLookClose
