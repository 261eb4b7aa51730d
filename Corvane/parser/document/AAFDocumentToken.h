#pragma once
// The text handle of the one document that the parser keeps open after a
// readable run: "corvane-doc-", the registration number, "-" and the file's
// sanitised base name.
#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

struct AAFDocumentToken {
    std::string rawValue;

    AAFDocumentToken() = default;
    explicit AAFDocumentToken(std::string raw) : rawValue(std::move(raw)) {}

    friend bool operator==(const AAFDocumentToken &, const AAFDocumentToken &) = default;
};

// The token for the `counter`-th registration of the file at `path`.
AAFDocumentToken makeDocumentToken(std::int64_t counter, const std::string &path);

// The last path component of `path` without its extension ("Mix+Final 2" for
// "/a/Mix+Final 2.aaf"). A leading dot does not start an extension.
std::string documentBaseName(const std::string &path);

// Keeps every user-perceived character (grapheme cluster) that is a Unicode
// letter or number, and "-" and "_"; every other character becomes one "_".
// Invalid UTF-8 is read as U+FFFD, which becomes "_".
std::string sanitizeTokenBaseName(const std::string &baseName);

} // namespace corvane

template <> struct std::hash<corvane::AAFDocumentToken> {
    std::size_t operator()(const corvane::AAFDocumentToken &t) const noexcept {
        return std::hash<std::string>()(t.rawValue);
    }
};
