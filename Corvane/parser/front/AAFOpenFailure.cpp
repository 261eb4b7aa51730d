/*
 * Names and hashes the reasons why a file did not open, and derives such a reason from a caught
 * exception. The conversion sorts container errors by kind and keeps the detail that belongs to
 * each; whatever has no case of its own survives as text under `other`.
 */
#include "Corvane/parser/front/AAFOpenFailure.h"

#include "Corvane/storage/base/CFBError.h"

#include <functional>
#include <type_traits>

namespace corvane {

namespace {

// Folds values into one running state. The shifted old state goes into each step, so the same
// values fed in another order generally give another hash.
struct Hasher {
    std::size_t state = 0;
    template <typename T> void feed(const T &v) {
        state ^= std::hash<T>()(v) + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2);
    }
};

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
    // The case goes in first, so that two cases with equal payloads, such as a sector size and a
    // mini sector size of 128, start from different states. For directoryUnreadable, which matches
    // no branch below, it is the whole input.
    h.feed(value_.index());
    std::visit(
        [&h](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, FileTooShort>)
                h.feed(payload.bytes);
            else if constexpr (std::is_same_v<T, SignatureInvalid>) {
                // The length is fed before the bytes, so an empty list still contributes a value
                // of its own.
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

AAFOpenFailureKind openFailureKindFromError(const std::exception &error) {
    // Casting the pointer yields null for any other exception type, where casting the reference
    // would throw.
    auto *cfb = dynamic_cast<const CFBError *>(&error);
    if (!cfb)
        return AAFOpenFailureKind::other(errorDescription(error));
    switch (cfb->kind()) {
    case CFBError::Kind::ioError:
        return AAFOpenFailureKind::ioError(cfb->text(), cfb->code());
    case CFBError::Kind::fileTooShort:
        return AAFOpenFailureKind::fileTooShort(cfb->number());
    case CFBError::Kind::invalidMagic:
        return AAFOpenFailureKind::signatureInvalid(cfb->found());
    case CFBError::Kind::unsupportedByteOrder:
        return AAFOpenFailureKind::byteOrderUnsupported(static_cast<std::uint16_t>(cfb->number()));
    case CFBError::Kind::unsupportedSectorSize:
        return AAFOpenFailureKind::sectorSizeUnsupported(cfb->number());
    case CFBError::Kind::unsupportedMiniSectorSize:
        return AAFOpenFailureKind::miniSectorSizeUnsupported(cfb->number());
    case CFBError::Kind::directoryEmpty:
        return AAFOpenFailureKind::directoryUnreadable();
    // Kinds not listed above lose their kind but keep their full description.
    default:
        return AAFOpenFailureKind::other(cfb->description());
    }
}

} // namespace corvane
