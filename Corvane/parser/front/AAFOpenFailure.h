#pragma once
// Why a file could not be opened, in a fixed vocabulary of kinds, with the
// error's text and the diagnostics recorded up to the failure.
#include "Corvane/storage/base/Bytes.h"
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace corvane {

class AAFOpenFailureKind {
  public:
    // The cases in declared order; the position is what hashing feeds first.
    enum class Case : std::uint8_t {
        fileTooShort,
        signatureInvalid,
        byteOrderUnsupported,
        sectorSizeUnsupported,
        miniSectorSizeUnsupported,
        directoryUnreadable,
        ioError,
        other,
    };

    struct FileTooShort {
        std::int64_t bytes = 0;
        friend bool operator==(const FileTooShort &, const FileTooShort &) = default;
    };
    struct SignatureInvalid {
        Bytes leadingBytes;
        friend bool operator==(const SignatureInvalid &, const SignatureInvalid &) = default;
    };
    struct ByteOrderUnsupported {
        std::uint16_t value = 0;
        friend bool operator==(const ByteOrderUnsupported &, const ByteOrderUnsupported &) = default;
    };
    struct SectorSizeUnsupported {
        std::int64_t size = 0;
        friend bool operator==(const SectorSizeUnsupported &, const SectorSizeUnsupported &) = default;
    };
    struct MiniSectorSizeUnsupported {
        std::int64_t size = 0;
        friend bool operator==(const MiniSectorSizeUnsupported &,
                               const MiniSectorSizeUnsupported &) = default;
    };
    struct DirectoryUnreadable {
        friend bool operator==(const DirectoryUnreadable &, const DirectoryUnreadable &) = default;
    };
    struct IoError {
        std::string text;
        // The system's reason when the file could not be opened or read.
        std::error_code code{};
        friend bool operator==(const IoError &, const IoError &) = default;
    };
    struct Other {
        std::string text;
        friend bool operator==(const Other &, const Other &) = default;
    };

    // Alternatives in the order of Case.
    using Value = std::variant<FileTooShort, SignatureInvalid, ByteOrderUnsupported, SectorSizeUnsupported,
                               MiniSectorSizeUnsupported, DirectoryUnreadable, IoError, Other>;

    AAFOpenFailureKind() : value_(Other{}) {}
    AAFOpenFailureKind(Value value) : value_(std::move(value)) {}

    static AAFOpenFailureKind fileTooShort(std::int64_t bytes) { return Value(FileTooShort{bytes}); }
    static AAFOpenFailureKind signatureInvalid(Bytes leadingBytes) {
        return Value(SignatureInvalid{std::move(leadingBytes)});
    }
    static AAFOpenFailureKind byteOrderUnsupported(std::uint16_t v) { return Value(ByteOrderUnsupported{v}); }
    static AAFOpenFailureKind sectorSizeUnsupported(std::int64_t n) {
        return Value(SectorSizeUnsupported{n});
    }
    static AAFOpenFailureKind miniSectorSizeUnsupported(std::int64_t n) {
        return Value(MiniSectorSizeUnsupported{n});
    }
    static AAFOpenFailureKind directoryUnreadable() { return Value(DirectoryUnreadable{}); }
    static AAFOpenFailureKind ioError(std::string text, std::error_code code = {}) {
        return Value(IoError{std::move(text), code});
    }
    static AAFOpenFailureKind other(std::string text) { return Value(Other{std::move(text)}); }

    Case kind() const noexcept { return static_cast<Case>(value_.index()); }
    const Value &value() const noexcept { return value_; }
    // The case's name as declared ("fileTooShort", "directoryUnreadable", ...).
    const char *caseName() const noexcept;

    // Feeds the case's position, then its payload (a byte list as its count,
    // then each byte).
    std::size_t hash() const noexcept;

    friend bool operator==(const AAFOpenFailureKind &, const AAFOpenFailureKind &) = default;

  private:
    Value value_;
};

struct AAFOpenFailure {
    AAFOpenFailureKind kind;
    std::string message; // the thrown error's text (a container error's description)
    std::vector<AAFParsedDiagnostic> diagnostics;
};

// Classifies the error thrown while opening a document by the kind it
// carries (a container error's case and payload).
AAFOpenFailureKind openFailureKindFromError(const std::exception &error);

} // namespace corvane

template <> struct std::hash<corvane::AAFOpenFailureKind> {
    std::size_t operator()(const corvane::AAFOpenFailureKind &k) const noexcept { return k.hash(); }
};
