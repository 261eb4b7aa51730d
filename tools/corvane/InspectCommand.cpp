// The outcome subcommand, with FILE...: reads each file in turn with the shared parser
// and prints its outcome as one JSON object per line:
//   {"file": ..., "outcome": "readable", "document_token": ..., "document": {...}}
//   {"file": ..., "outcome": "noReadableSequence", "recovered_facts": {...}}
//   {"file": ..., "outcome": "openFailed", "open_failure": {"kind": {...}, "message": ..., "diagnostics": [...]}}
//   {"file": ..., "outcome": "internalFailure", "reason": ...}
// Exits 0 whatever the outcomes, 1 when the output cannot be written, 2 on a
// usage error.
#include "Corvane/parser/AAFNativeParser.h"
#include "Corvane/parser/ParsedRecordCoding.h"
#include "tools/corvane/Commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using corvane::AAFInspectionOutcome;
using corvane::AAFOpenFailure;
using corvane::AAFOpenFailureKind;
using corvane::AAFRecoveredFacts;
using Json = nlohmann::ordered_json;

Json kindJSON(const AAFOpenFailureKind &kind) {
    Json out = Json::object();
    out["case"] = kind.caseName();
    std::visit(
        [&out](const auto &payload) {
            using K = AAFOpenFailureKind;
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, K::FileTooShort>)
                out["bytes"] = payload.bytes;
            else if constexpr (std::is_same_v<T, K::SignatureInvalid>)
                out["leading_bytes"] = std::vector<int>(payload.leadingBytes.begin(), payload.leadingBytes.end());
            else if constexpr (std::is_same_v<T, K::ByteOrderUnsupported>)
                out["value"] = payload.value;
            else if constexpr (std::is_same_v<T, K::SectorSizeUnsupported> ||
                               std::is_same_v<T, K::MiniSectorSizeUnsupported>)
                out["size"] = payload.size;
            else if constexpr (std::is_same_v<T, K::IoError> || std::is_same_v<T, K::Other>)
                out["text"] = payload.text;
        },
        kind.value());
    return out;
}

Json openFailureJSON(const AAFOpenFailure &failure) {
    Json out = Json::object();
    out["kind"] = kindJSON(failure.kind);
    out["message"] = failure.message;
    out["diagnostics"] = corvane::encodeValue(failure.diagnostics);
    return out;
}

Json recoveredFactsJSON(const AAFRecoveredFacts &facts) {
    Json out = Json::object();
    out["reason"] = corvane::encodeValue(facts.reason);
    out["identifications"] = corvane::encodeValue(facts.identifications);
    if (facts.header)
        out["header"] = corvane::encodeValue(*facts.header);
    out["compositions"] = corvane::encodeValue(facts.compositions);
    out["essences"] = corvane::encodeValue(facts.essences);
    out["diagnostics"] = corvane::encodeValue(facts.diagnostics);
    out["source_size_bytes"] = facts.sourceSizeBytes;
    return out;
}

Json outcomeJSON(const std::string &file, const AAFInspectionOutcome &outcome) {
    Json out = Json::object();
    out["file"] = file;
    out["outcome"] = outcome.caseName();
    if (auto *readable = outcome.readable()) {
        out["document_token"] = readable->documentToken.rawValue;
        out["document"] = corvane::encodeValue(readable->document);
    } else if (auto *facts = outcome.noReadableSequence()) {
        out["recovered_facts"] = recoveredFactsJSON(*facts);
    } else if (auto *failure = outcome.openFailed()) {
        out["open_failure"] = openFailureJSON(*failure);
    } else if (auto *reason = outcome.internalFailureReason()) {
        out["reason"] = *reason;
    }
    return out;
}

int runOutcomes(int argc, char **argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: corvane inspect FILE...\n");
        return 2;
    }
    auto &parser = corvane::AAFNativeParser::shared();
    for (int i = 0; i < argc; ++i) {
        std::string file = argv[i];
        AAFInspectionOutcome outcome = parser.inspect(file).get();
        std::string line;
        try {
            line = outcomeJSON(file, outcome).dump(-1, ' ', false, Json::error_handler_t::replace);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "corvane inspect: cannot write the outcome of %s: %s\n", file.c_str(), e.what());
            return 1;
        }
        // The document is not needed once printed; closing frees it before the next file.
        if (auto *readable = outcome.readable())
            parser.closeDocument(readable->documentToken);
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) {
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
                                runOutcomes);

} // namespace
