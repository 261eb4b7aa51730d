#pragma once
// One parse run of the facade: open the file, walk it into the walk result,
// decode that into the parsed document, and keep whatever the run left in a
// ParseBox for classification. Internal to the parser front.
#include "Corvane/parser/front/AAFInspectionOutcome.h"
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Corvane/storage/base/DiagnosticsSink.h"
#include "Corvane/storage/tree/AnyValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The mutable result of one run; it belongs to the run's task alone.
struct ParseBox {
    std::shared_ptr<AAFDocument> document;           // set when the walk result decoded
    std::optional<AAFParsedDocument> parsedDocument; // set when the walk result decoded
    AAFEssenceDataMap essenceDataByIndex;            // set when the walk result decoded
    std::optional<AAFNativeParserError> error;       // any failure
    std::optional<AAFOpenFailure> openFailure;       // opening failed
    std::optional<AnyDict> walkerDict;               // the walk found no composition
    std::shared_ptr<DiagnosticsSink> sink;           // always, before the file is opened
};

// Runs open, walk and decode for the file at `path` into `box`. Failures of
// the file end up in the box; allocation failure and errors that are not the
// file's propagate (the caller turns them into an internal failure).
void parseIntoBox(const std::string &path, ParseBox &box);

// The walk result decoded into the parsed document, with the same result and
// the same first error as decodeTree<AAFParsedDocument>; the tracks' part of
// the tree is consumed (freed track by track) on the way. `decodedTracks` are
// tracks that were taken out of the walk result and decoded already: they
// come first.
AAFParsedDocument decodeWalkResult(AnyValue &walkResult, std::vector<AAFParsedTrack> decodedTracks = {});

// "keys=[" + the walk result's keys in ascending order, at most 20, joined by "," + "]".
std::string payloadPreview(const AnyDict &walkResult);

// Registers a readable run's document and returns its token.
using DocumentRegistrar = std::function<AAFDocumentToken(std::shared_ptr<AAFDocument>, AAFEssenceDataMap)>;

// Turns a finished run into its outcome; a readable run is registered first
// (and logged).
AAFInspectionOutcome makeInspectionOutcome(ParseBox &box, const std::string &path,
                                           const DocumentRegistrar &registerDocument);

// The facade's two log lines.
void logInspected(const std::string &path, const AAFDocumentToken &token,
                  std::size_t diagnosticCount) noexcept;
void logParsed(const std::string &path, const AAFDocumentToken &token, std::size_t trackCount,
               std::size_t essenceCount) noexcept;

} // namespace corvane
