#pragma once
// Who wrote the file and how: the header, the identifications, user comments,
// and the coded diagnostics of the parse.
#include "Corvane/parser/document/AAFParsedValues.h"
#include "Corvane/storage/base/DiagnosticsSink.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The header's Version property.
struct AAFParsedHeaderVersion {
    static constexpr std::string_view codingName = "AAFParsedHeaderVersion";

    std::int64_t major = 0;
    std::int64_t minor = 0;

    static AAFParsedHeaderVersion decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

struct AAFParsedHeaderInfo {
    static constexpr std::string_view codingName = "AAFParsedHeaderInfo";

    std::optional<std::string> lastModified;
    std::optional<AAFParsedHeaderVersion> version;
    std::optional<std::int64_t> objectModelVersion;
    std::optional<std::string> operationalPattern;

    static AAFParsedHeaderInfo decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// One application that created or modified the file.
struct AAFParsedIdentification {
    static constexpr std::string_view codingName = "AAFParsedIdentification";

    std::optional<std::string> companyName;
    std::optional<std::string> productName;
    std::optional<std::string> productVersionString;
    std::optional<std::string> platform;
    std::optional<std::string> date;
    std::optional<std::string> productID;
    std::optional<std::string> generationAUID;

    static AAFParsedIdentification decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// A name/value comment attached to a mob.
struct AAFParsedUserComment {
    static constexpr std::string_view codingName = "AAFParsedUserComment";

    std::optional<std::string> name;
    std::optional<std::string> value;

    static AAFParsedUserComment decode(const DictionaryDecoder &d);
    void encode(RecordEncoder &e) const;
};

// AAFParsedDiagnostic is the diagnostics sink's own record; it is read and
// written here with all five keys required.
template <> struct DictionaryCoding<AAFParsedDiagnostic> {
    static std::string name() { return "AAFParsedDiagnostic"; }
    static AAFParsedDiagnostic decode(const AnyValue &node, const CodingPathLink &path);
};
class JSONWriter;
template <class T> struct RecordCoding;
template <> struct RecordCoding<AAFParsedDiagnostic> {
    static void write(JSONWriter &w, const AAFParsedDiagnostic &diagnostic);
};

} // namespace corvane

// Equal diagnostics hash alike: the detail map is hashed pair by pair and the
// pair hashes merged with exclusive or, so its entry order cannot matter.
template <> struct std::hash<corvane::AAFParsedDiagnostic> {
    std::size_t operator()(const corvane::AAFParsedDiagnostic &d) const noexcept {
        std::hash<std::string> h;
        std::size_t seed = h(d.code);
        corvane::hashCombine(seed, h(d.layer));
        corvane::hashCombine(seed, h(d.at));
        corvane::hashCombine(seed, h(d.message));
        std::size_t detail = 0;
        for (const auto &[key, value] : d.detail) {
            std::size_t pair = h(key);
            corvane::hashCombine(pair, h(value));
            detail ^= pair;
        }
        corvane::hashCombine(seed, detail);
        return seed;
    }
};
