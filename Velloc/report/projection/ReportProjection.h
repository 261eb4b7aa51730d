#pragma once
// The one entry from an inspection's outcome to the report document: a
// standard report for a readable turnover without damage, a recovery report
// for anything damaged or unreadable, or a ReportProjectionError when there is
// no report to give. Pure value code, apart from the recovery report's file
// evidence (its size and digest).
#include "Corvane/parser/front/AAFInspectionOutcome.h"
#include "Velloc/report/model/ReportJSONText.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/model/ReportVocabulary.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velloc {

struct ReportProjection {
    // Essence index to the stored byte size the parser gave for it.
    using EssenceSizes = std::map<std::int64_t, std::int64_t>;

    // Throws ReportProjectionError.
    static ReportModel projectReport(const corvane::AAFInspectionOutcome &outcome,
                                     const std::filesystem::path &file, const EssenceSizes &essenceSizes,
                                     const ReportIdentity &identity, const std::string &runID);

    // The model as the page's JSON: compact, keys sorted, "/" plain. Throws
    // ReportJSONError when a value cannot be written.
    static std::string encodeReportJSON(const ReportModel &model);
    // Whether encodeReportJSON writes the model without an error; reads the
    // model once and writes nothing.
    static bool reportJSONWritable(const ReportModel &model);
    // The same text as encodeReportJSON, handed to `sink` a block at a time
    // as it is written, so that a long report's text never exists whole.
    // Throws as encodeReportJSON does, when what was written before the
    // error has gone to the sink already: ask reportJSONWritable first.
    static void writeReportJSON(const ReportModel &model, report_json_text::TextSink &sink);

    // A report of many clips, written for the page in parts: the head, the
    // report without its clip list, which the page can show at once, and the
    // clips as JSON arrays of at most `clipsPerPart` each (0 counts as 1), in
    // order, which the page takes afterwards. Each part is written only when
    // asked for, so that the head goes out without waiting for the clips.
    // Both throw ReportJSONError as encodeReportJSON does.
    static std::string encodeReportHead(const ReportModel &model);
    // How many parts the clips make: none for a report without clips.
    static std::size_t clipPartCount(const ReportModel &model, std::size_t clipsPerPart);
    // Part `index` (< clipPartCount).
    static std::string encodeClipPart(const ReportModel &model, std::size_t index, std::size_t clipsPerPart);

    // The standard report of a readable document; throws noComposition.
    static ReportModel projectStandardReport(const corvane::AAFParsedDocument &document,
                                             const std::filesystem::path &file,
                                             const EssenceSizes &essenceSizes, const std::string &runID,
                                             const ReportIdentity &identity);

    // The Recovery Report document around a payload: none of a standard
    // report's sections, the media check not yet run.
    static ReportModel recoveryReportModel(RecoveryPayload payload, InputInfo input,
                                           const ReportIdentity &identity, const std::string &runID);

    // The linked-media entry of one linked source.
    // `playedMobHexes`: the file source mobs that clips of the composition play.
    static LinkedMediaEntry linkedMediaEntry(const corvane::AAFParsedLinkedSource &source,
                                             const std::set<std::string> &playedMobHexes);

    // The classifiers of the outcomes.
    static RecoveryReason
    classifyReadableDocument(const std::vector<corvane::AAFParsedDiagnostic> &diagnostics);
    static RecoveryReason classifyRecoveredFacts(const corvane::AAFRecoveredFacts &facts);
    static RecoveryReason classifyOpenFailure(const corvane::AAFOpenFailureKind &kind,
                                              const std::vector<corvane::AAFParsedDiagnostic> &diagnostics);
    using CodeSet = std::set<std::string, std::less<>>;
    static bool setsAreDisjoint(const CodeSet &a, const CodeSet &b);
    static bool resemblesTextOrMXF(const corvane::Bytes &leadingBytes);
    // The error an internal failure gives, by its kind: inspectionLimit for
    // an inspection that stopped at one of its bounds, internalFailure
    // otherwise; both carry the reason as received.
    static ReportProjectionError
    internalFailureError(const corvane::AAFInspectionOutcome::InternalFailure &failure);
};

} // namespace velloc
