// The outcome subcommand, with FILE...: reads each file in turn with the shared parser
// and prints its outcome as one JSON object per line:
//   {"file": ..., "outcome": "readable", "document_token": ..., "document": {...}}
//   {"file": ..., "outcome": "noReadableSequence", "recovered_facts": {...}}
//   {"file": ..., "outcome": "openFailed", "open_failure": {"kind": {...}, "message": ..., "diagnostics":
//   [...]}}
//   {"file": ..., "outcome": "internalFailure", "reason": ...}
// Exits 0 whatever the outcomes, 1 when the output cannot be written, 2 on a
// usage error.
#include "Corvane/parser/document/ParsedRecordCoding.h"
#include "Corvane/parser/front/AAFNativeParser.h"
#include "tools/corvane/Commands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using corvane::AAFInspectionOutcome;
using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFRecoveredFacts;
using corvane::JSONTextWriter;
using corvane::JSONWriter;
using corvane::writeValue;

template <class T> void member(JSONWriter &w, std::string_view key, const T &value) {
    w.key(key);
    writeValue(w, value);
}

void writeKind(JSONWriter &w, const AAFOpenFailureKind &kind) {
    w.beginObject();
    member(w, "case", kind.caseName());
    std::visit(
        [&w](const auto &payload) {
            using K = AAFOpenFailureKind;
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, K::FileTooShort>)
                member(w, "bytes", payload.bytes);
            else if constexpr (std::is_same_v<T, K::SignatureInvalid>)
                member(w, "leading_bytes",
                       std::vector<int>(payload.leadingBytes.begin(), payload.leadingBytes.end()));
            else if constexpr (std::is_same_v<T, K::ByteOrderUnsupported>)
                member(w, "value", payload.value);
            else if constexpr (std::is_same_v<T, K::SectorSizeUnsupported> ||
                               std::is_same_v<T, K::MiniSectorSizeUnsupported>)
                member(w, "size", payload.size);
            else if constexpr (std::is_same_v<T, K::IoError> || std::is_same_v<T, K::Other>)
                member(w, "text", payload.text);
        },
        kind.value());
    w.endObject();
}

void writeOpenFailure(JSONWriter &w, const AAFOpenFailure &failure) {
    w.beginObject();
    w.key("kind");
    writeKind(w, failure.kind);
    member(w, "message", failure.message);
    member(w, "diagnostics", failure.diagnostics);
    w.endObject();
}

void writeRecoveredFacts(JSONWriter &w, const AAFRecoveredFacts &facts) {
    w.beginObject();
    member(w, "reason", facts.reason);
    member(w, "identifications", facts.identifications);
    if (facts.header)
        member(w, "header", *facts.header);
    member(w, "compositions", facts.compositions);
    member(w, "essences", facts.essences);
    member(w, "diagnostics", facts.diagnostics);
    member(w, "source_size_bytes", facts.sourceSizeBytes);
    w.endObject();
}

// The outcome's line is written as it is encoded: neither a tree nor a text
// of the whole document is ever held.
void writeOutcome(JSONWriter &w, const std::string &file, const AAFInspectionOutcome &outcome) {
    w.beginObject();
    member(w, "file", file);
    member(w, "outcome", outcome.caseName());
    if (auto *readable = outcome.readable()) {
        member(w, "document_token", readable->documentToken.rawValue);
        member(w, "document", readable->document);
    } else if (auto *facts = outcome.noReadableSequence()) {
        w.key("recovered_facts");
        writeRecoveredFacts(w, *facts);
    } else if (auto *failure = outcome.openFailed()) {
        w.key("open_failure");
        writeOpenFailure(w, *failure);
    } else if (auto *reason = outcome.internalFailureReason()) {
        member(w, "reason", *reason);
    }
    w.endObject();
}

int inspectFiles(int argc, char **argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: corvane inspect FILE...\n");
        return 2;
    }
    auto &parser = corvane::AAFNativeParser::shared();
    JSONTextWriter out(stdout);
    for (int i = 0; i < argc; ++i) {
        std::string file = argv[i];
        AAFInspectionOutcome outcome = parser.inspect(file).get();
        try {
            writeOutcome(out, file, outcome);
            out.raw("\n");
        } catch (const std::exception &e) {
            out.flush();
            std::fprintf(stderr, "corvane inspect: cannot write the outcome of %s: %s\n", file.c_str(),
                         e.what());
            return 1;
        }
        // The document is not needed once written; closing frees it before the next file.
        if (auto *readable = outcome.readable())
            parser.closeDocument(readable->documentToken);
        if (!out.flush()) {
            std::fprintf(stderr, "corvane inspect: cannot write to standard output\n");
            return 1;
        }
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "corvane inspect: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

corvane::tool::Registration reg("inspect", "FILE...",
                                "read each file with the parser and print its outcome as one JSON line",
                                inspectFiles);

} // namespace
