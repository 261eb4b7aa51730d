/*
 * Pins down the plain value types of the media check without touching the disk: the texts of two
 * enums, the wording and equality of recorded locations, the starting state of a result and the
 * preset budgets. The text tests go both ways, from value to text and back, so a changed spelling
 * fails even where both directions still agree with each other. The budget test compares whole
 * structs, so a preset that drifts in some field besides the total time is caught.
 */
#include "Velloc/media/MediaCheckModel.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

TEST(MediaCheckModel, AvailabilityAndUsageConvertOnlyFromTheirExactTexts) {
    const std::vector<std::pair<MediaAvailability, std::string_view>> availability{
        {MediaAvailability::notChecked, "not_checked"}, {MediaAvailability::checking, "checking"},
        {MediaAvailability::readable, "readable"},      {MediaAvailability::filenameMatch, "filename_match"},
        {MediaAvailability::notFound, "not_found"},     {MediaAvailability::unreadable, "unreadable"},
        {MediaAvailability::ambiguous, "ambiguous"},    {MediaAvailability::uncheckable, "uncheckable"},
    };
    for (const auto &[value, text] : availability) {
        EXPECT_EQ(mediaAvailabilityText(value), text);
        EXPECT_EQ(mediaAvailabilityFromText(text), value) << text;
    }
    const std::vector<std::pair<MediaUsage, std::string_view>> usage{
        {MediaUsage::clip, "clip"},
        {MediaUsage::unused, "unused"},
        {MediaUsage::picture, "picture"},
        {MediaUsage::pictureInTimeline, "picture_in_timeline"}};
    for (const auto &[value, text] : usage) {
        EXPECT_EQ(mediaUsageText(value), text);
        EXPECT_EQ(mediaUsageFromText(text), value) << text;
    }
    // Near misses with another case, a trailing space, a hyphen or camel case must give nullopt,
    // as must the empty text: reading does no trimming, case folding or fallback to a default
    // value.
    for (std::string_view bad : {"Readable", "readable ", "", "filename-match", "notFound"})
        EXPECT_EQ(mediaAvailabilityFromText(bad), std::nullopt) << bad;
    for (std::string_view bad : {"Clip", "used", ""})
        EXPECT_EQ(mediaUsageFromText(bad), std::nullopt) << bad;
}

TEST(MediaCheckModel, LocationDescriptions) {
    const std::vector<std::pair<RecordedLocation, std::string>> cases{
        {RecordedLocation::networkServer("EditShare"), "a network server, EditShare"},
        {RecordedLocation::networkServer(std::nullopt), "a network server"},
        {RecordedLocation::drive("Media 2"), "drive Media 2"},
        {RecordedLocation::windows(), "a Windows system"},
        {RecordedLocation::elsewhere(), "the sending system"},
    };
    for (const auto &[location, text] : cases)
        EXPECT_EQ(locationDescription(location), text);
}

TEST(MediaCheckModel, LocationEqualityComparesCaseAndPayload) {
    EXPECT_EQ(RecordedLocation::networkServer(std::nullopt), RecordedLocation::networkServer(std::nullopt));
    EXPECT_NE(RecordedLocation::networkServer(std::nullopt), RecordedLocation::networkServer("a"));
    // The same payload in another kind is still another location: server "a" is not drive "a".
    EXPECT_NE(RecordedLocation::networkServer("a"), RecordedLocation::drive("a"));
    EXPECT_NE(RecordedLocation::drive("a"), RecordedLocation::drive("b"));
    EXPECT_NE(RecordedLocation::windows(), RecordedLocation::elsewhere());
}

TEST(MediaCheckModel, NewResultStartsCheckingWithNothingKnown) {
    const MediaReference reference{.id = "r1",
                                   .name = "A01.wav",
                                   .recordedPath = "/x/A01.wav",
                                   .kind = "audio",
                                   .expectedMinimumBytes = 1000,
                                   .usage = MediaUsage::unused};
    const MediaCheckResult result(reference);
    EXPECT_EQ(result.reference, reference);
    EXPECT_EQ(result.state, MediaAvailability::checking);
    // Optionals are tested for presence, so a sizeBytes holding 0 would fail here too: unknown and
    // empty are different things.
    EXPECT_FALSE(result.reason || result.resolvedPath || result.sizeBytes || result.header ||
                 result.recordedLocation || result.mountedVolume);
    EXPECT_TRUE(result.candidates.empty());
}

TEST(MediaCheckModel, BudgetsDifferOnlyInTotalTime) {
    const MediaCheckBudget automatic = MediaCheckBudget::automaticRun();
    // The values are positional, so reordering the fields of MediaCheckBudget shifts their meaning
    // here.
    EXPECT_EQ(automatic, (MediaCheckBudget{8, 50000, 0.25, 10.0, 8, 5.0, 6, 50000, 1.0}));
    MediaCheckBudget delivery = MediaCheckBudget::deliveryFolderRun();
    MediaCheckBudget preview = MediaCheckBudget::previewRun();
    EXPECT_EQ(delivery.total, 15.0);
    EXPECT_EQ(preview.total, 2.0);
    // Levelling the totals first makes the two whole-struct comparisons below say that no other
    // field differs.
    delivery.total = preview.total = automatic.total;
    EXPECT_EQ(delivery, automatic);
    EXPECT_EQ(preview, automatic);
}

} // namespace
} // namespace velloc
