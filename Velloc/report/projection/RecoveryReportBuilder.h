#pragma once
// The recovery payload of a report for a file that cannot give a full
// report: why, in three sentences, what could still be read and how far it
// can be trusted, what stays unknown, the sources it names, and technical
// evidence with the file's SHA-256. Apart from asking the file system for the
// file's size and reading the file once to hash it, the builder is pure.
#include "Corvane/parser/document/AAFParsedDocument.h"
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Velloc/report/model/RecoveryPayload.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/model/ReportVocabulary.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velloc {

struct RecoveryReportBuilder {
    // What the inspection could still tell about the file.
    struct Inputs {
        std::vector<corvane::AAFParsedDiagnostic> diagnostics{};
        std::vector<corvane::AAFParsedIdentification> identifications{};
        std::optional<corvane::AAFParsedHeaderInfo> header{};
        std::vector<corvane::AAFParsedCompositionInfo> compositions{};
        std::vector<corvane::AAFParsedEssence> essences{};
        std::int64_t sourceSizeBytes = -1; // negative when it could not be measured
        std::optional<corvane::AAFOpenFailure> openFailure{};
        // Source records read that are no sound essence (picture and other
        // linked media): a file with these did have its sources read.
        std::int64_t otherSourceRecords = 0;
    };

    struct OutcomeTexts {
        std::string title;
        std::string detail;
        std::string nextStep;
    };

    // The whole payload for a file of that reason. Never fails.
    static RecoveryPayload buildRecoveryPayload(RecoveryReason reason, const std::filesystem::path &file,
                                                const Inputs &inputs, const ReportIdentity &identity);

    static OutcomeTexts
    recoveryOutcomeTexts(RecoveryReason reason, const std::optional<corvane::AAFOpenFailure> &openFailure,
                         const std::vector<corvane::AAFParsedCompositionInfo> &compositions);
    static RecoveredFacts recoveredFacts(const Inputs &inputs);
    // The trimmed text with qualifier "complete"; absent for a blank or absent text.
    static std::optional<RecoveredValue<std::string>> completeValue(const std::optional<std::string> &text);
    // Who wrote the file, from the last identification only.
    static std::optional<std::string>
    authoredByText(const std::vector<corvane::AAFParsedIdentification> &identifications);
    static std::vector<std::string> unverifiedQuestions(RecoveryReason reason, const Inputs &inputs);
    static std::vector<RecoverySource> recoverySources(const Inputs &inputs);
    static RecoveryTechnical recoveryTechnical(const std::filesystem::path &file, std::int64_t fileSize,
                                               const Inputs &inputs, const ReportIdentity &identity,
                                               bool hostNoteChosen);
    // The texts without repeats, each first occurrence kept in place.
    static std::vector<std::string> uniqueInOrder(const std::vector<std::string> &texts);

    // The largest file that is hashed: 256 MiB.
    static constexpr std::int64_t maxHashedFileBytes = 268'435'456;
    // The most read at once while hashing: 1 MiB.
    static constexpr std::size_t hashChunkBytes = 1'048'576;

    // The lowercase hexadecimal SHA-256 of the regular file at `file` when it
    // holds exactly `expectedSize` bytes, from 1 to maxHashedFileBytes; absent
    // otherwise, and when opening or reading fails. A link is followed; a
    // FIFO, a device or a folder is never read.
    static std::optional<std::string> sha256HexOfFile(const std::filesystem::path &file,
                                                      std::int64_t expectedSize);
    // One two-digit lowercase hexadecimal text per byte, in byte order.
    static std::vector<std::string> hexDigest(const std::array<std::uint8_t, 32> &digest);
    // `sourceSizeBytes` when it is 0 or more; else the size of what the path
    // names (a link is followed, so it is the size of the bytes read); 0 when
    // that cannot be had.
    static std::int64_t fileSizeOnDisk(const std::filesystem::path &file, std::int64_t sourceSizeBytes);
};

} // namespace velloc
