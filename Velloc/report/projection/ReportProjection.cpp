/*
 * Turns one inspection outcome into a report model and writes models as JSON, whole or in parts.
 * The diagnostics are reduced to a set of codes, the classifiers turn that set and the kind of
 * failure into a RecoveryReason, and projectReport picks the path from it: an exception, a
 * recovery report or the standard one. The reason `none` sends a readable document to the standard
 * report, but an open failure to an exception. Nothing is kept between calls, so the part
 * functions work out their bounds from the model again each time, and a caller must pass the same
 * model and part size for all parts of one report.
 */
#include "Velloc/report/projection/ReportProjection.h"
#include "Corvane/storage/base/UTF8.h"

#include "Corvane/storage/base/HugePages.h"
#include "Corvane/storage/base/PathComponent.h"
#include "Velloc/report/model/ReportJSONText.h"
#include "Velloc/report/projection/RecoveryReportBuilder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velloc {

namespace {

using corvane::AAFOpenFailureKind;
using corvane::AAFParsedDiagnostic;

using CodeSet = ReportProjection::CodeSet;

// Repeated diagnostics collapse into one code, since the classifiers ask only whether a code
// occurred, not how often or where.
CodeSet codesOf(const std::vector<AAFParsedDiagnostic> &diagnostics) {
    CodeSet codes;
    for (const AAFParsedDiagnostic &d : diagnostics)
        codes.insert(d.code);
    return codes;
}

// substr clamps the length to the text, so a text shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool hasTruncation(const CodeSet &codes) {
    return !ReportProjection::setsAreDisjoint(codes, truncationCodes());
}

// The three damage tests shared by readable documents and recovered facts;
// `none` when none of them holds.
RecoveryReason classifyDamage(const CodeSet &codes) {
    // The order ranks the reasons: a set that holds both a truncation code and the ambiguous
    // top-level code gives `truncated`. Moving a test changes the reason reported for files with
    // several kinds of damage.
    if (hasTruncation(codes))
        return RecoveryReason::truncated;
    if (codes.count(ambiguousTopLevelCode))
        return RecoveryReason::ambiguousSequence;
    if (!ReportProjection::setsAreDisjoint(codes, requiredObjectCodes()))
        return RecoveryReason::requiredObjectUnreadable;
    return RecoveryReason::none;
}

// Shared last step of the three recovery paths in projectReport. The path goes through validUTF8
// because a native file name may hold any bytes, while the model's texts end up in JSON.
ReportModel recoveryReport(RecoveryReason reason, const std::filesystem::path &file,
                           const RecoveryReportBuilder::Inputs &inputs, const ReportIdentity &identity,
                           const std::string &runID) {
    RecoveryPayload payload = RecoveryReportBuilder::buildRecoveryPayload(reason, file, inputs, identity);
    // Read before the payload is moved into the model below. A negative size is stated as 0.
    const std::int64_t size = std::max<std::int64_t>(payload.technical.fileSize, 0);
    InputInfo input{.path = corvane::validUTF8(file.native()),
                    .basename = corvane::validUTF8(corvane::lastPathComponent(file.native())),
                    .sizeBytes = size};
    return ReportProjection::recoveryReportModel(std::move(payload), std::move(input), identity, runID);
}

} // namespace

// The start of the run is the identity's `generatedAt`, so the two moments in the document cannot
// differ. The absent sections are nullopt rather than empty lists, which sets "not reported" apart
// from "none found".
ReportModel ReportProjection::recoveryReportModel(RecoveryPayload payload, InputInfo input,
                                                  const ReportIdentity &identity, const std::string &runID) {
    return ReportModel{
        .schemaVersion = std::string(reportSchemaVersion),
        .quorrixVersion = std::string(reportQuorrixVersion),
        .runID = runID,
        .runStartedAt = identity.generatedAt,
        .reportKind = ReportKind::recovery,
        .reportIdentity = identity,
        .input = std::move(input),
        .sourceProperties = std::nullopt,
        .composition = std::nullopt,
        .summary = std::nullopt,
        .tracks = std::nullopt,
        .clips = std::nullopt,
        .sourceMobs = std::nullopt,
        .markers = std::nullopt,
        .linkedMedia = std::nullopt,
        .findings = {},
        .mediaCheck = MediaCheck::notChecked(),
        .recovery = std::move(payload),
    };
}

bool ReportProjection::setsAreDisjoint(const CodeSet &a, const CodeSet &b) {
    // Walks the smaller set and looks its codes up in the larger, so a file with few codes costs
    // few lookups. An empty set is disjoint from every set, so a file without diagnostics shows no
    // damage.
    const CodeSet &small = a.size() <= b.size() ? a : b;
    const CodeSet &large = a.size() <= b.size() ? b : a;
    return std::none_of(small.begin(), small.end(),
                        [&](const std::string &code) { return large.count(code); });
}

bool ReportProjection::resemblesTextOrMXF(const corvane::Bytes &leadingBytes) {
    // Without this test the all_of below would hold for no bytes at all, and an empty start would
    // count as text.
    if (leadingBytes.empty())
        return false;
    // The SMPTE universal-label prefix that opens every MXF key.
    static constexpr std::array<std::uint8_t, 4> mxfKeyPrefix = {0x06, 0x0E, 0x2B, 0x34};
    // The size test comes first because std::equal reads four bytes from leadingBytes whatever its
    // length.
    if (leadingBytes.size() >= mxfKeyPrefix.size() &&
        std::equal(mxfKeyPrefix.begin(), mxfKeyPrefix.end(), leadingBytes.begin()))
        return true;
    // Every byte must be printable ASCII, a tab, a line feed or a carriage return. A single other
    // byte, such as the first of a UTF-8 byte order mark (0xEF), makes the answer false.
    return std::all_of(leadingBytes.begin(), leadingBytes.end(), [](std::uint8_t b) {
        return (b >= 0x20 && b <= 0x7E) || b == 0x09 || b == 0x0A || b == 0x0D;
    });
}

RecoveryReason
ReportProjection::classifyReadableDocument(const std::vector<corvane::AAFParsedDiagnostic> &diagnostics) {
    return classifyDamage(codesOf(diagnostics));
}

// Damage codes outrank the reason the facts carry; the prefix of its code decides only when they
// show none. The result is never `none`, which is why projectReport builds a recovery report from
// it without a check.
RecoveryReason ReportProjection::classifyRecoveredFacts(const corvane::AAFRecoveredFacts &facts) {
    const RecoveryReason damage = classifyDamage(codesOf(facts.diagnostics));
    if (damage != RecoveryReason::none)
        return damage;
    if (startsWith(facts.reason.code, "property."))
        return RecoveryReason::requiredObjectUnreadable;
    if (startsWith(facts.reason.code, "container."))
        return RecoveryReason::containerInvalid;
    return RecoveryReason::noSequence;
}

// Here `none` stands for an input/output error, where the file's content was not judged, and not
// for a sound file. The caller must turn it into an exception.
RecoveryReason
ReportProjection::classifyOpenFailure(const corvane::AAFOpenFailureKind &kind,
                                      const std::vector<corvane::AAFParsedDiagnostic> &diagnostics) {
    const bool truncated = hasTruncation(codesOf(diagnostics));
    switch (kind.kind()) {
    case AAFOpenFailureKind::Case::fileTooShort:
        // The length alone decides, whatever the diagnostics say: 0 bytes gives `emptyFile`, 100
        // bytes gives `truncated`.
        return std::get<AAFOpenFailureKind::FileTooShort>(kind.value()).bytes == 0
                   ? RecoveryReason::emptyFile
                   : RecoveryReason::truncated;
    case AAFOpenFailureKind::Case::signatureInvalid:
        // Signs of truncation win over a look at the leading bytes, so a cut file that happens to
        // start like text is still reported as truncated.
        if (truncated)
            return RecoveryReason::truncated;
        return resemblesTextOrMXF(std::get<AAFOpenFailureKind::SignatureInvalid>(kind.value()).leadingBytes)
                   ? RecoveryReason::unsupportedRepresentation
                   : RecoveryReason::containerInvalid;
    case AAFOpenFailureKind::Case::ioError:
        return RecoveryReason::none;
    case AAFOpenFailureKind::Case::byteOrderUnsupported:
    case AAFOpenFailureKind::Case::sectorSizeUnsupported:
    case AAFOpenFailureKind::Case::miniSectorSizeUnsupported:
    case AAFOpenFailureKind::Case::directoryUnreadable:
    case AAFOpenFailureKind::Case::other:
        return truncated ? RecoveryReason::truncated : RecoveryReason::containerInvalid;
    }
    // Reached only by a kind outside the listed cases; it gets the same answer as `other`.
    return truncated ? RecoveryReason::truncated : RecoveryReason::containerInvalid;
}

ReportProjectionError
ReportProjection::internalFailureError(const corvane::AAFInspectionOutcome::InternalFailure &failure) {
    switch (failure.kind) {
    case corvane::AAFInternalFailureKind::limitReached:
        return ReportProjectionError::inspectionLimit(failure.reason);
    case corvane::AAFInternalFailureKind::unexpectedState:
        // Leaves the switch for the shared return, which also serves a kind outside the two
        // listed.
        break;
    }
    return ReportProjectionError::internalFailure(failure.reason);
}

ReportModel ReportProjection::projectReport(const corvane::AAFInspectionOutcome &outcome,
                                            const std::filesystem::path &file,
                                            const EssenceSizes &essenceSizes, const ReportIdentity &identity,
                                            const std::string &runID) {
    if (const auto *failure = outcome.internalFailed())
        throw internalFailureError(*failure);

    if (const corvane::AAFOpenFailure *failure = outcome.openFailed()) {
        const RecoveryReason reason = classifyOpenFailure(failure->kind, failure->diagnostics);
        if (reason == RecoveryReason::none) {
            // Only the ioError case gives `none`, so the code is normally there; get_if keeps a
            // mismatch from throwing bad_variant_access and passes an empty error code instead.
            const auto *io = std::get_if<corvane::AAFOpenFailureKind::IoError>(&failure->kind.value());
            throw ReportProjectionError::accessFailure(failure->message, io ? io->code : std::error_code());
        }
        // A file that did not open yields no facts beyond its diagnostics and the failure itself.
        // The size of -1 marks it as not measured, so that the builder takes it from the file
        // system.
        RecoveryReportBuilder::Inputs inputs{
            .diagnostics = failure->diagnostics,
            .identifications = {},
            .header = std::nullopt,
            .compositions = {},
            .essences = {},
            .sourceSizeBytes = -1,
            .openFailure = *failure,
        };
        return recoveryReport(reason, file, inputs, identity, runID);
    }

    if (const corvane::AAFRecoveredFacts *facts = outcome.noReadableSequence()) {
        RecoveryReportBuilder::Inputs inputs{
            .diagnostics = facts->diagnostics,
            .identifications = facts->identifications,
            .header = facts->header,
            .compositions = facts->compositions,
            .essences = facts->essences,
            .sourceSizeBytes = facts->sourceSizeBytes,
            .openFailure = std::nullopt,
        };
        return recoveryReport(classifyRecoveredFacts(*facts), file, inputs, identity, runID);
    }

    // The dereference relies on the branches above having dealt with every other outcome. A new
    // kind of outcome needs its own branch before this line.
    const corvane::AAFParsedDocument &document = outcome.readable()->document;
    const RecoveryReason reason = classifyReadableDocument(document.diagnostics);
    if (reason == RecoveryReason::none)
        return projectStandardReport(document, file, essenceSizes, runID, identity);
    // Only this path counts linked sources, so that a damaged file with linked media but no
    // essences still shows that its sources were read.
    RecoveryReportBuilder::Inputs inputs{
        .diagnostics = document.diagnostics,
        .identifications = document.identifications,
        .header = document.header,
        .compositions = document.compositions,
        .essences = document.essences,
        .sourceSizeBytes = document.sourceSizeBytes,
        .openFailure = std::nullopt,
        .otherSourceRecords = static_cast<std::int64_t>(document.linkedSources.size()),
    };
    return recoveryReport(reason, file, inputs, identity, runID);
}

std::string ReportProjection::encodeReportJSON(const ReportModel &model) {
    // Room for what a report of this many entries usually takes, so that a
    // long turnover's text is not copied again and again as it grows: a clip
    // is some 350 bytes written (its times, names and source id), the other
    // entries, far fewer, up to a kilobyte. A larger text grows as usual.
    auto count = [](const auto &list) { return list ? list->size() : std::size_t{0}; };
    const std::size_t others = count(model.sourceMobs) + count(model.tracks) + count(model.markers) +
                               count(model.linkedMedia) + model.findings.size();
    std::string out;
    // For 10,000 clips and 100 other entries this reserves 16,384 + 4,000,000 + 102,400 =
    // 4,118,784 bytes.
    out.reserve(16384 + 400 * count(model.clips) + 1024 * others);
    // Comes after the reserve because the advice concerns that very buffer; a text that outgrows
    // it moves to another one.
    corvane::adviseHugePages(out.data(), out.capacity());
    {
        report_json_text::TextOut text(out);
        report_json_text::append(text, model);
    }
    return out;
}

bool ReportProjection::reportJSONWritable(const ReportModel &model) {
    return report_json_text::isWritable(model);
}

void ReportProjection::writeReportJSON(const ReportModel &model, report_json_text::TextSink &sink) {
    velloc::writeReportJSON(model, sink);
}

std::string ReportProjection::encodeReportHead(const ReportModel &model) {
    std::string head;
    {
        report_json_text::TextOut text(head);
        // Writes the same record as the full report with the "clips" key left out.
        report_json_text::appendRecord(text, model, "clips");
    }
    return head;
}

std::size_t ReportProjection::clipPartCount(const ReportModel &model, std::size_t clipsPerPart) {
    const std::size_t clips = model.clips ? model.clips->size() : 0;
    const std::size_t perPart = std::max<std::size_t>(1, clipsPerPart);
    // Rounds up without adding to the clip count first, so a huge part size cannot overflow: 10
    // clips in parts of 4 give 2 + 1 = 3, and no clips give 0.
    return clips / perPart + (clips % perPart != 0);
}

std::string ReportProjection::encodeClipPart(const ReportModel &model, std::size_t index,
                                             std::size_t clipsPerPart) {
    const std::size_t clipCount = model.clips ? model.clips->size() : 0;
    const std::size_t perPart = std::max<std::size_t>(1, clipsPerPart);
    // Also guards the dereference below: a model without clips has 0 parts, so every index throws
    // here.
    if (index >= clipPartCount(model, perPart))
        throw std::out_of_range("no clip part " + std::to_string(index));
    const std::vector<ClipEntry> &clips = *model.clips;
    const std::size_t start = index * perPart;
    // The last part may be short: with 10 clips in parts of 4, index 2 starts at 8 and ends at 8 +
    // min(4, 2) = 10.
    const std::size_t end = start + std::min(perPart, clipCount - start);
    std::string part;
    part.reserve(512 * (end - start));
    {
        report_json_text::TextOut text(part);
        text.put('[');
        for (std::size_t i = start; i < end; ++i) {
            if (i != start)
                text.put(',');
            try {
                report_json_text::append(text, clips[i]);
            } catch (ReportJSONError &e) {
                // The error's path is built from the inside out, so the index goes in before the
                // key. `i` counts within the whole clip list, not within the part, so the error
                // names the clip's place in the model.
                e.prependIndex(i);
                e.prependKey("clips");
                // Rethrows the same exception object, caught by reference, so the additions to its
                // path reach the caller.
                throw;
            }
        }
        text.put(']');
    }
    return part;
}

} // namespace velloc
