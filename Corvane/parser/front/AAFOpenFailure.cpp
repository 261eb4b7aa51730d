#include "Corvane/parser/front/AAFOpenFailure.h"

#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/base/DiagnosticCodes.h"

#include <charconv>
#include <functional>
#include <type_traits>

namespace corvane {

namespace {

struct Hasher {
    std::size_t state = 0;
    template <typename T> void feed(const T &v) {
        state ^= std::hash<T>()(v) + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2);
    }
};

bool hasDirectoryEmptyDiagnostic(const std::vector<AAFParsedDiagnostic> &diagnostics) {
    for (const auto &d : diagnostics)
        if (d.code == diagnostic_codes::containerDirectoryEmpty)
            return true;
    return false;
}

AAFOpenFailureKind kindFromIoError(const CFBError &error,
                                   const std::vector<AAFParsedDiagnostic> &diagnostics) {
    // Only the first "file.too_short" counts, even when it carries no usable size.
    for (const auto &d : diagnostics) {
        if (d.code != diagnostic_codes::fileTooShort)
            continue;
        auto bytes = d.detail.find("bytes");
        if (bytes != d.detail.end())
            if (auto n = parseStrictInt64(bytes->second))
                return AAFOpenFailureKind::fileTooShort(*n);
        break;
    }
    return AAFOpenFailureKind::ioError(error.text(), error.code());
}

} // namespace

const char *AAFOpenFailureKind::caseName() const noexcept {
    switch (kind()) {
    case Case::fileTooShort:
        return "fileTooShort";
    case Case::signatureInvalid:
        return "signatureInvalid";
    case Case::byteOrderUnsupported:
        return "byteOrderUnsupported";
    case Case::sectorSizeUnsupported:
        return "sectorSizeUnsupported";
    case Case::miniSectorSizeUnsupported:
        return "miniSectorSizeUnsupported";
    case Case::directoryUnreadable:
        return "directoryUnreadable";
    case Case::ioError:
        return "ioError";
    case Case::other:
        return "other";
    }
    return "other";
}

std::size_t AAFOpenFailureKind::hash() const noexcept {
    Hasher h;
    h.feed(value_.index());
    std::visit(
        [&h](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, FileTooShort>)
                h.feed(payload.bytes);
            else if constexpr (std::is_same_v<T, SignatureInvalid>) {
                h.feed(payload.leadingBytes.size());
                for (auto b : payload.leadingBytes)
                    h.feed(b);
            } else if constexpr (std::is_same_v<T, ByteOrderUnsupported>)
                h.feed(payload.value);
            else if constexpr (std::is_same_v<T, SectorSizeUnsupported> ||
                               std::is_same_v<T, MiniSectorSizeUnsupported>)
                h.feed(payload.size);
            else if constexpr (std::is_same_v<T, IoError> || std::is_same_v<T, Other>)
                h.feed(payload.text);
        },
        value_);
    return h.state;
}

std::optional<std::int64_t> parseStrictInt64(const std::string &text) {
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    // A sign must be followed by digits only: "+-1" and "--1" are not numbers.
    const char *digits = (begin != end && *begin == '-' && begin == text.data()) ? begin + 1 : begin;
    if (digits == end)
        return std::nullopt;
    for (const char *p = digits; p != end; ++p)
        if (*p < '0' || *p > '9')
            return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

AAFOpenFailureKind openFailureKindFromError(const std::exception &error,
                                            const std::vector<AAFParsedDiagnostic> &diagnostics) {
    auto *cfb = dynamic_cast<const CFBError *>(&error);
    if (!cfb)
        return AAFOpenFailureKind::other(errorDescription(error));
    switch (cfb->kind()) {
    case CFBError::Kind::ioError:
        return kindFromIoError(*cfb, diagnostics);
    case CFBError::Kind::invalidMagic:
        return AAFOpenFailureKind::signatureInvalid(cfb->found());
    case CFBError::Kind::unsupportedByteOrder:
        return AAFOpenFailureKind::byteOrderUnsupported(static_cast<std::uint16_t>(cfb->number()));
    case CFBError::Kind::unsupportedSectorSize:
        return AAFOpenFailureKind::sectorSizeUnsupported(cfb->number());
    case CFBError::Kind::unsupportedMiniSectorSize:
        return AAFOpenFailureKind::miniSectorSizeUnsupported(cfb->number());
    case CFBError::Kind::corrupt:
        if (hasDirectoryEmptyDiagnostic(diagnostics))
            return AAFOpenFailureKind::directoryUnreadable();
        return AAFOpenFailureKind::other(cfb->description());
    default:
        return AAFOpenFailureKind::other(cfb->description());
    }
}

} // namespace corvane
