/*
 * Builds and reads the pieces of a close token, and keeps the bounded list of nonces already used.
 * A token is the fixed prefix, a nonzero 32-bit nonce in lowercase hex, a dash and half of the
 * path's SHA-256 digest. The used nonces live in the helper's defaults store: loading gives a
 * plain list, appendUsedNonce changes only that list, and nothing is stored until saveUsedNonces
 * is called.
 */
#include "quicklook-close/CloseProtocol.h"
#include "platform/FileDescriptorIO.h"
#include "platform/OwnFiles.h"

#include "Velloc/base/RandomIDs.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velloc::QuickLookClose {
namespace {

namespace fs = std::filesystem;

constexpr char hexDigits[] = "0123456789abcdef";

std::string lowerHex(std::uint32_t value) {
    // The loop below would leave zero as empty text.
    if (value == 0)
        return "0";
    std::string text;
    while (value != 0) {
        text.insert(text.begin(), hexDigits[value & 0xF]);
        value >>= 4;
    }
    return text;
}

std::optional<std::uint32_t> systemRandom32() {
    std::array<unsigned char, sizeof(std::uint32_t)> bytes{};
    if (!drawRandomBytes(bytes))
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace

// Reads the store's file afresh and returns a copy of the value. An unreadable file, one that is
// not a JSON object and an absent key all give none.
std::optional<nlohmann::json> storedDefaultsValue(const DefaultsStore &store, std::string_view key) {
    // As deep as the store itself loads a defaults file.
    auto parsed = platform::readOwnJSONFile(store.file(), 1024 * 1024, 64);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto it = parsed->find(std::string(key));
    if (it == parsed->end())
        return std::nullopt;
    return *it;
}

// Draws again on 0xFFFFFFFF, since adding 1 would wrap to 0, which parseHexNonce refuses. All
// other draws shift up by one, so 0 gives 1 and the result is never 0. A failed draw ends the loop
// with none.
std::optional<std::uint32_t> nonceFromDraws(const std::function<std::optional<std::uint32_t>()> &draw) {
    for (;;) {
        auto value = draw();
        if (!value)
            return std::nullopt;
        if (*value != 0xFFFFFFFFu)
            return *value + 1;
    }
}

std::optional<std::uint32_t> drawNonce() {
    return nonceFromDraws(systemRandom32);
}

// Works on the text alone, without resolving links: /a/b/../c/ becomes /a/c, and "/" keeps its
// slash.
std::string standardizedPath(const std::string &path) {
    if (path.empty())
        return path;
    std::string normal = fs::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string closeTokenPrefixFor(std::uint32_t nonce) {
    return std::string(closeTokenPrefix) + lowerHex(nonce) + "-";
}

// The path is hashed exactly as passed, so two spellings of one file give different tokens.
std::string makeCloseToken(std::uint32_t nonce, std::string_view path) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    ::SHA256(reinterpret_cast<const unsigned char *>(path.data()), path.size(), digest);
    std::string token = closeTokenPrefixFor(nonce);
    // The first 16 of the 32 digest bytes, high half first, give 32 hex digits.
    for (int i = 0; i < 16; ++i) {
        token.push_back(hexDigits[digest[i] >> 4]);
        token.push_back(hexDigits[digest[i] & 0xF]);
    }
    return token;
}

// Accepts either letter case and a leading plus: "+1F" gives 31. Empty text, a "0x" prefix, zero
// and "100000000" (one past 32 bits) give none.
std::optional<std::uint32_t> parseHexNonce(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // A negative sign can only leave 0 as an unsigned value.
    if (value == 0 || negative)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    // Taken as unsigned char, since a signed byte above 127 would extend its sign into the upper
    // bits and change the hash.
    for (unsigned char byte : name) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return hash;
}

bool isSameFile(const fs::path &a, const fs::path &b) {
    auto resolved = [](const fs::path &p) {
        std::string standard = standardizedPath(p.string());
        std::error_code ec;
        fs::path real = fs::weakly_canonical(standard, ec);
        return ec ? standard : real.string();
    };
    // Comparing resolved paths also works for files that do not exist; device and inode below
    // additionally match hard links.
    if (resolved(a) == resolved(b))
        return true;
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Off unless the group's store opens and holds the setting as true.
bool autoCloseEnabled() {
    auto group = DefaultsStore::open(std::string(applicationGroup));
    return group && group->boolValue(std::string(autoCloseEnabledKey)).value_or(false);
}

std::vector<std::uint32_t> loadUsedNonces(const DefaultsStore &helperDefaults) {
    std::vector<std::uint32_t> nonces;
    auto value = storedDefaultsValue(helperDefaults, usedNoncesKey);
    if (!value || !value->is_array())
        return nonces;
    for (const auto &element : *value) {
        // Tested first because is_number_integer is also true for unsigned values. Both branches
        // keep the low 32 bits, so 4294967297 loads as 1 and -1 as 0xFFFFFFFF; other elements are
        // skipped.
        if (element.is_number_unsigned())
            nonces.push_back(static_cast<std::uint32_t>(element.get<std::uint64_t>()));
        else if (element.is_number_integer())
            nonces.push_back(
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(element.get<std::int64_t>())));
    }
    return nonces;
}

std::vector<std::uint32_t> loadUsedNonces() {
    auto store = DefaultsStore::open(std::string(helperIdentifier));
    return store ? loadUsedNonces(*store) : std::vector<std::uint32_t>{};
}

void saveUsedNonces(DefaultsStore &helperDefaults, const std::vector<std::uint32_t> &nonces) {
    // New nonces are appended at the end, so skipping from the front drops the oldest: with three
    // over the limit, the first three are not written.
    const std::size_t skip = nonces.size() > usedNonceLimit ? nonces.size() - usedNonceLimit : 0;
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = skip; i < nonces.size(); ++i)
        list.push_back(nonces[i]);
    helperDefaults.set(std::string(usedNoncesKey), list);
}

void saveUsedNonces(const std::vector<std::uint32_t> &nonces) {
    if (auto store = DefaultsStore::open(std::string(helperIdentifier)))
        saveUsedNonces(*store, nonces);
}

void appendUsedNonce(std::vector<std::uint32_t> &nonces, std::uint32_t nonce) {
    nonces.push_back(nonce);
    if (nonces.size() > usedNonceLimit)
        nonces.erase(nonces.begin(), nonces.end() - static_cast<std::ptrdiff_t>(usedNonceLimit));
}

} // namespace velloc::QuickLookClose
