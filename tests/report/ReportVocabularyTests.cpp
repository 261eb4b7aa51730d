// The shared vocabulary of report building: projection errors, recovery
// reasons and the code sets that classify damage.
#include "Velloc/report/model/ReportVocabulary.h"

#include <gtest/gtest.h>

using namespace velloc;

namespace {

// Each row goes through one factory and is read back two ways: kind() gives the case, and what()
// gives a fixed prefix, a colon and the reason. "step budget" thus comes out as "inspection limit
// reached: step budget".
TEST(ReportVocabulary, ProjectionErrorDescriptions) {
    struct Case {
        ReportProjectionError error;
        ReportProjectionError::Case kind;
        std::string description;
    };
    const Case cases[] = {
        {ReportProjectionError::internalFailure("walk stopped"), ReportProjectionError::Case::internalFailure,
         "engine internal failure: walk stopped"},
        {ReportProjectionError::accessFailure("Permission denied."),
         ReportProjectionError::Case::accessFailure, "file access failure: Permission denied."},
        {ReportProjectionError::inspectionLimit("step budget"), ReportProjectionError::Case::inspectionLimit,
         "inspection limit reached: step budget"},
        {ReportProjectionError::noComposition(), ReportProjectionError::Case::noComposition,
         "AAF has no composition; nothing to report."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(std::string(c.error.what()), c.description);
    }
    // The payload is kept as received, with no full stop added or removed.
    EXPECT_EQ(ReportProjectionError::accessFailure("Permission denied.").payload(), "Permission denied.");
    // noComposition takes no reason, so its payload is empty while what() still returns a whole
    // sentence. Code that shows this error to a user needs what(), since the payload alone would
    // say nothing.
    EXPECT_EQ(ReportProjectionError::noComposition().payload(), "");
}

// The codes are compared letter by letter, so a respelled code fails here. The reason none has no
// code and gives an empty string, which a caller must not take for a real code.
TEST(ReportVocabulary, ReasonCodes) {
    const std::pair<RecoveryReason, std::string_view> cases[] = {
        {RecoveryReason::emptyFile, "recovery.empty_file"},
        {RecoveryReason::truncated, "recovery.truncated"},
        {RecoveryReason::containerInvalid, "recovery.container_invalid"},
        {RecoveryReason::requiredObjectUnreadable, "recovery.required_object_unreadable"},
        {RecoveryReason::noSequence, "recovery.no_sequence"},
        {RecoveryReason::ambiguousSequence, "recovery.ambiguous_sequence"},
        {RecoveryReason::unsupportedRepresentation, "recovery.unsupported_representation"},
        {RecoveryReason::none, ""},
    };
    for (const auto &[reason, code] : cases)
        EXPECT_EQ(reasonCode(reason), code);
}

TEST(ReportVocabulary, CodeSets) {
    // Sets compare by content, so a code added, dropped or respelled fails the test, while the
    // order of the lines does not matter. The std::less<> comparator is part of the type and lets
    // contains take a key that is not a std::string.
    EXPECT_EQ(truncationCodes(),
              (std::set<std::string, std::less<>>{"container.fat_truncated", "container.directory_truncated",
                                                  "container.chain_truncated", "property.stream_truncated",
                                                  "file.shrank_while_read"}));
    EXPECT_EQ(requiredObjectCodes(),
              (std::set<std::string, std::less<>>{"sequence.required_object_unreadable",
                                                  "header.required_object_unreadable"}));
    // The ambiguity code stands apart from both sets.
    EXPECT_FALSE(truncationCodes().contains(ambiguousTopLevelCode));
    EXPECT_FALSE(requiredObjectCodes().contains(ambiguousTopLevelCode));
}

} // namespace
