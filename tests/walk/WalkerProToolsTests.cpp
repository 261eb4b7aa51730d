// Folding of Pro Tools fade and sample-accurate-edit clips into their
// neighbours, renumbering, and the relinking of crossfades.
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/EssenceLinks.h"
#include "Corvane/walk/EssenceRecords.h"
#include "Corvane/walk/ProToolsFold.h"
#include "support/CompositionBuilder.h"
#include "support/EssenceBuilder.h"
#include "support/ProToolsBuilder.h"
#include "support/WalkFixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace velloc::test;

namespace {

// A clip record as the audio-track walk writes it, linked to essence `essence`
// (no link when negative).
AnyDict clip(const char *id, std::int64_t start, std::int64_t duration, std::int64_t essence,
             std::int64_t sourceStart = 1000) {
    AnyDict c;
    c.set("clip_index", AnyValue::integer(0));
    c.set("component_path", AnyValue::list({AnyValue::text(id)}));
    c.set("timeline_start_edit_units", AnyValue::integer(start));
    c.set("timeline_duration_edit_units", AnyValue::integer(duration));
    c.set("source_start_edit_units", AnyValue::integer(sourceStart));
    AnyList refs;
    if (essence >= 0) {
        AnyDict ref;
        ref.set("essence_index", AnyValue::integer(essence));
        refs.push_back(AnyValue::dict(std::move(ref)));
    }
    c.set("source_references", AnyValue::list(std::move(refs)));
    return c;
}

AnyDict essence(std::int64_t index, const char *name) {
    AnyDict e;
    e.set("name", AnyValue::text(name));
    e.set("index", AnyValue::integer(index));
    return e;
}

AnyDict track(std::vector<AnyDict> clips) {
    AnyList l;
    for (auto &c : clips)
        l.push_back(AnyValue::dict(std::move(c)));
    AnyDict t;
    t.set("clips", AnyValue::list(std::move(l)));
    return t;
}

// (path id, start, duration, source start) of each clip, and its absorbed ids.
struct Folded {
    std::string id;
    std::int64_t start, duration, sourceStart;
    std::vector<std::string> absorbed;
    friend bool operator==(const Folded &, const Folded &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Folded &f) {
        os << f.id << "[" << f.start << "+" << f.duration << " src " << f.sourceStart << "]";
        for (auto &a : f.absorbed)
            os << " <" << a;
        return os;
    }
};

std::vector<Folded> summary(const AnyDict &t) {
    std::vector<Folded> out;
    std::int64_t k = 0;
    for (const AnyValue &v : *field(t, "clips").asList()) {
        const AnyDict &c = *v.asDict();
        EXPECT_EQ(intField(c, "clip_index"), ++k);
        Folded f{*field(c, "component_path").asList()->front().asText(),
                 *intField(c, "timeline_start_edit_units"),
                 *intField(c, "timeline_duration_edit_units"),
                 *intField(c, "source_start_edit_units"),
                 {}};
        if (const AnyValue *a = c.find("_absorbed_components"))
            for (const AnyValue &r : *a->asList())
                f.absorbed.push_back(*field(*r.asDict(), "component_path").asList()->front().asText());
        out.push_back(f);
    }
    return out;
}

OpenedFixture openProToolsFile(const char *company = "Digidesign, Inc.", const char *product = "ProTools") {
    AafFileBuilder file;
    addIdentification(file, "Someone Else", "Other");
    addIdentification(file, company, product);
    return openFixture(file);
}

} // namespace

TEST(ProToolsFades, FoldsFadeAndEditClips) {
    // Essences: 0 media, 1 "Fade ", 2 "Sample accurate edit", 3 the Korean fade
    // name as that edition writes it (PT_lang_ko.aaf), 4 "Fade" (no space).
    struct Case {
        const char *name;
        std::vector<AnyDict> clips;
        std::vector<Folded> expected;
    };
    const std::vector<Case> cases = {
        {"fade between two clips",
         {clip("A", 0, 100, 0), clip("F", 100, 10, 1), clip("B", 110, 90, 0)},
         {{"A", 0, 110, 1000, {"F"}}, {"B", 100, 100, 990, {"F"}}}},
        {"Korean fade name",
         {clip("A", 0, 100, 0), clip("F", 100, 10, 3), clip("B", 110, 90, 0)},
         {{"A", 0, 110, 1000, {"F"}}, {"B", 100, 100, 990, {"F"}}}},
        {"fade touching only the previous clip",
         {clip("A", 0, 100, 0), clip("F", 100, 10, 1), clip("B", 200, 50, 0)},
         {{"A", 0, 110, 1000, {"F"}}, {"B", 200, 50, 1000, {}}}},
        {"fade touching neither stays",
         {clip("A", 0, 100, 0), clip("F", 150, 10, 1), clip("B", 200, 50, 0)},
         {{"A", 0, 100, 1000, {}}, {"F", 150, 10, 1000, {}}, {"B", 200, 50, 1000, {}}}},
        {"edit prefers the previous clip",
         {clip("A", 0, 100, 0), clip("E", 100, 1, 2), clip("B", 101, 99, 0)},
         {{"A", 0, 101, 1000, {"E"}}, {"B", 101, 99, 1000, {}}}},
        {"edit without a previous neighbour grows the next",
         {clip("E", 0, 1, 2), clip("B", 1, 99, 0)},
         {{"B", 0, 100, 999, {"E"}}}},
        {"names are compared whole",
         {clip("A", 0, 100, 0), clip("F", 100, 10, 4), clip("B", 110, 90, 0)},
         {{"A", 0, 100, 1000, {}}, {"F", 100, 10, 1000, {}}, {"B", 110, 90, 1000, {}}}},
        // Adjacent fade clips are one fade: the second joins the first, and
        // the whole 20 units are the crossfade of A and B.
        {"two fades in a row",
         {clip("A", 0, 100, 0), clip("F1", 100, 10, 1), clip("F2", 110, 10, 1), clip("B", 120, 80, 0)},
         {{"A", 0, 120, 1000, {"F2", "F1"}}, {"B", 100, 100, 980, {"F2", "F1"}}}},
        // A clip without an essence name is passed over by one step only: the
        // fade right after it is still folded.
        {"nameless clip before a fade",
         {clip("N", 0, 100, -1), clip("F", 100, 10, 1), clip("B", 110, 90, 0)},
         {{"N", 0, 110, 1000, {"F"}}, {"B", 100, 100, 990, {"F"}}}},
        {"unknown essence index counts as nameless",
         {clip("N", 0, 100, 42), clip("F", 100, 10, 1), clip("B", 110, 90, 0)},
         {{"N", 0, 110, 1000, {"F"}}, {"B", 100, 100, 990, {"F"}}}},
    };
    auto opened = openProToolsFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AnyDict> essences;
        for (auto [i, n] : {std::pair{0, "media"},
                            {1, "Fade "},
                            {2, "Sample accurate edit"},
                            {3, "\xED\x8E\x98\xEC\x9D\xB4\xEB\x93\x9C"},
                            {4, "Fade"}})
            essences.push_back(essence(i, n));
        std::vector<AnyDict> tracks = {track(c.clips)};
        ProToolsFold::applyProToolsFades(*opened.document, tracks, essences);
        EXPECT_EQ(summary(tracks[0]), c.expected);
    }
}

TEST(ProToolsFades, OnlyFilesWrittenByProTools) {
    struct Case {
        const char *company, *product;
        bool folds;
    };
    for (const Case &c : {Case{"Digidesign, Inc.", "ProTools", true},
                          Case{"Digidesign, Inc.", "Pro Tools", false}, Case{"Avid", "ProTools", false}}) {
        SCOPED_TRACE(c.product);
        auto opened = openProToolsFile(c.company, c.product);
        EXPECT_EQ(ProToolsFold::isProToolsFile(*opened.document), c.folds);
        const std::vector<AnyDict> essences = {essence(0, "media"), essence(1, "Fade ")};
        std::vector<AnyDict> tracks = {track({clip("A", 0, 100, 0), clip("F", 100, 10, 1)})};
        ProToolsFold::applyProToolsFades(*opened.document, tracks, essences);
        EXPECT_EQ(field(tracks[0], "clips").asList()->size(), c.folds ? 1u : 2u);
    }
}

TEST(ProToolsFades, RelinksCrossfades) {
    auto crossfade = [](std::int64_t start, std::optional<std::int64_t> duration) {
        AnyDict fade;
        fade.set("timeline_start_edit_units", AnyValue::integer(start));
        if (duration)
            fade.set("duration_edit_units", AnyValue::integer(*duration));
        AnyDict x;
        x.set("previous_clip_index", AnyValue::integer(9));
        x.set("next_clip_index", AnyValue::integer(9));
        x.set("fade", AnyValue::dict(std::move(fade)));
        return AnyValue::dict(std::move(x));
    };
    AnyDict t =
        track({clip("A", 0, 100, 0), clip("B", 50, 50, 0), clip("C", 110, 50, 0), clip("D", 300, 10, 0)});
    t.set("crossfades", AnyValue::list({crossfade(100, 10), crossfade(100, std::nullopt), crossfade(-5, 1000),
                                        crossfade(400, 1)}));
    ProToolsFold::relinkCrossfades(t, *field(t, "clips").asList());
    struct Expected {
        std::int64_t previous, next;
    };
    // A and B both end at 100: the first wins. Without a duration the fade ends where it starts.
    const Expected expected[] = {{1, 3}, {1, 3}, {0, 0}, {4, 0}};
    const AnyList &list = *field(t, "crossfades").asList();
    ASSERT_EQ(list.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const AnyDict &x = *list[i].asDict();
        EXPECT_EQ(intField(x, "previous_clip_index"), expected[i].previous);
        EXPECT_EQ(intField(x, "next_clip_index"), expected[i].next);
        EXPECT_EQ(intField(*dictField(x, "fade"), "previous_clip_index"), expected[i].previous);
        EXPECT_EQ(intField(*dictField(x, "fade"), "next_clip_index"), expected[i].next);
    }

    // Clips out of time order: the next clip is the first in track order that
    // starts after the fade, not the one that starts soonest; the previous is
    // the one ending last, wherever it stands.
    AnyDict unordered =
        track({clip("D", 300, 10, 0), clip("A", 0, 100, 0), clip("C", 110, 50, 0), clip("B", 0, 90, 0)});
    unordered.set("crossfades", AnyValue::list({crossfade(100, 10)}));
    ProToolsFold::relinkCrossfades(unordered, *field(unordered, "clips").asList());
    const AnyDict &x = *field(unordered, "crossfades").asList()->front().asDict();
    EXPECT_EQ(intField(x, "previous_clip_index"), 2);
    EXPECT_EQ(intField(x, "next_clip_index"), 1);
}

TEST(ProToolsFades, AbsorbedComponentsCarryEarlierFolds) {
    AnyDict target = clip("T", 0, 10, 0);
    AnyDict folded;
    folded.set("_absorbed_components", AnyValue::list({AnyValue::dict(clip("X", 5, 1, 0))}));
    ProToolsFold::appendAbsorbedComponent(target, folded);
    const AnyList &list = *field(target, "_absorbed_components").asList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], AnyValue::dict(clip("X", 5, 1, 0))); // carried unchanged, ahead of the folded clip
    AnyDict own;
    own.set("component_path", AnyValue::list({}));
    own.set("timeline_start_edit_units", AnyValue::integer(0));
    own.set("timeline_duration_edit_units", AnyValue::integer(0));
    EXPECT_EQ(list[1], AnyValue::dict(own));
}

namespace {

// The fade kinds and lengths a folded clip carries ("in 6 out 0").
std::string fadesOf(const AnyDict &clip) {
    std::string out;
    for (const char *key : {"fade_in", "fade_out"}) {
        const AnyDict *fade = dictField(clip, key);
        const bool present = fade && field(*fade, "present") == AnyValue::boolean(true);
        out += std::string(out.empty() ? "" : " ") + (key == std::string("fade_in") ? "in " : "out ") +
               std::to_string(present ? intField(*fade, "duration_edit_units").value_or(-1) : 0);
        if (present) {
            EXPECT_EQ(textField(*fade, "kind"), key);
        }
    }
    return out;
}

} // namespace

// A written file shaped as the editor exports one: each fade is a rendered
// fade clip between one-unit sample-accurate-edit clips, all on a plain
// sequence after a filler. With handles the walk gives two clips with a
// fade-in, a crossfade and a fade-out. Without handles the media's source
// starts leave no material under the fade-in and the crossfade: a clip is
// never grown over material its source does not hold, so those rendered
// fades stay clips (PT_Fades_no_handles.aaf); the fade-out, whose clip has
// media to play on, still folds.
TEST(ProToolsFades, WrittenTrackFoldsOnlyOverHeldMaterial) {
    struct Case {
        const char *name;
        std::int64_t sourceA, sourceB; // the file's own source starts of the two media clips
        std::vector<std::string> clips;
        bool crossfade;
    };
    const Case cases[] = {
        {"with handles", 6, 7, {"10+33 src 0 in 6 out 0", "37+31 src 1 in 0 out 4"}, true},
        {"without handles",
         2,
         0,
         {"10+6 src 0 in 0 out 0", "16+21 src 2 in 0 out 0", "37+6 src 1 in 0 out 0",
          "43+25 src 0 in 0 out 4"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompositionBuilder b;
        const auto [media, fade, edit] = addProToolsMasters(b);
        AafObject composition = b.composition(testMobID(1), "PT", usage::topLevel());
        AafObject sequence = b.sequence(CompositionBuilder::segmentOf(b.slot(composition, 1)), 68);
        const Place components = CompositionBuilder::componentsOf(sequence);
        // filler [0, 10); E 10; fade [11, 15); E 15; A [16, 36); E 36; fade [37, 42);
        // E 42; B [43, 63); E 63; fade [64, 67); E 67.
        b.filler(components, 10);
        for (auto [length, source, start] : {std::tuple{1, edit, 0},
                                             {4, fade, 1},
                                             {1, edit, 0},
                                             {20, media, static_cast<int>(c.sourceA)},
                                             {1, edit, 0},
                                             {5, fade, 1},
                                             {1, edit, 0},
                                             {20, media, static_cast<int>(c.sourceB)},
                                             {1, edit, 0},
                                             {3, fade, 1},
                                             {1, edit, 0}})
            b.sourceClip(components, length, source, 1, start);

        WalkFixture f(b.bytes());
        std::vector<AnyDict> tracks = f.tracks();
        const EssenceCatalog essences = EssenceRecords(*f.context).collect(nullptr);
        EssenceLinks::linkClipsToEssences(tracks, essences);
        ProToolsFold::applyProToolsFades(*f.document, tracks, essences.records);
        ASSERT_EQ(tracks.size(), 1u);
        std::vector<std::string> clips;
        for (const AnyValue &v : *field(tracks[0], "clips").asList()) {
            const AnyDict &clip = *v.asDict();
            clips.push_back(std::to_string(*intField(clip, "timeline_start_edit_units")) + "+" +
                            std::to_string(*intField(clip, "timeline_duration_edit_units")) + " src " +
                            std::to_string(*intField(clip, "source_start_edit_units")) + " " + fadesOf(clip));
        }
        EXPECT_EQ(clips, c.clips);
        const AnyValue *crossfades = tracks[0].find("crossfades");
        if (!c.crossfade) {
            EXPECT_TRUE(!crossfades || crossfades->asList()->empty());
            continue;
        }
        ASSERT_TRUE(crossfades);
        ASSERT_EQ(crossfades->asList()->size(), 1u);
        const AnyDict &x = *crossfades->asList()->front().asDict();
        const AnyDict &xf = *dictField(x, "fade");
        for (const AnyDict *d : {&x, &xf}) {
            EXPECT_EQ(intField(*d, "previous_clip_index"), 1);
            EXPECT_EQ(intField(*d, "next_clip_index"), 2);
        }
        EXPECT_EQ(textField(xf, "kind"), "crossfade");
        EXPECT_EQ(intField(xf, "timeline_start_edit_units"), 37);
        EXPECT_EQ(intField(xf, "duration_edit_units"), 6);
        EXPECT_EQ(intField(xf, "cut_point_edit_units"), 3);
    }
}

// The source's own length bounds a fold at the clip's end as its start
// bounds one at the clip's beginning. Media "short" holds 1 s (48,000 samples
// at 48 kHz, 25 units at the track's 25/1); "long" holds 10 s. A media whose
// length is not known cannot say no.
TEST(ProToolsFades, FoldsOnlyWhereTheSourceHoldsTheMaterial) {
    auto media = [](std::int64_t index, const char *name, std::int64_t length) {
        AnyDict e = essence(index, name);
        e.set("length_samples_per_channel", AnyValue::integer(length));
        AnyDict rate;
        rate.set("num", AnyValue::integer(48000));
        rate.set("den", AnyValue::integer(1));
        e.set("sample_rate_rational", AnyValue::dict(std::move(rate)));
        return e;
    };
    const std::vector<AnyDict> essences = {media(0, "long", 480000), media(1, "short", 48000),
                                           essence(2, "unknown length"), media(3, "Fade ", 9600),
                                           media(4, "Sample accurate edit", 1920)};
    struct Case {
        const char *name;
        std::vector<AnyDict> clips;
        std::vector<Folded> expected;
    };
    const std::vector<Case> cases = {
        {"both neighbours hold the crossfade",
         {clip("A", 0, 20, 0, 0), clip("F", 20, 5, 3, 0), clip("B", 25, 20, 0, 100)},
         {{"A", 0, 25, 0, {"F"}}, {"B", 20, 25, 95, {"F"}}}},
        {"the previous clip's media ends where it does",
         {clip("A", 0, 25, 1, 0), clip("F", 25, 5, 3, 0), clip("B", 30, 20, 0, 100)},
         {{"A", 0, 25, 0, {}}, {"F", 25, 5, 0, {}}, {"B", 30, 20, 100, {}}}},
        {"the next clip's media starts where it does",
         {clip("A", 0, 20, 0, 0), clip("F", 20, 5, 3, 0), clip("B", 25, 20, 0, 0)},
         {{"A", 0, 20, 0, {}}, {"F", 20, 5, 0, {}}, {"B", 25, 20, 0, {}}}},
        {"a fade-out exactly to the media's end",
         {clip("A", 0, 20, 1, 0), clip("F", 20, 5, 3, 0)},
         {{"A", 0, 25, 0, {"F"}}}},
        {"an edit the previous clip cannot hold grows the next",
         {clip("A", 0, 25, 1, 0), clip("E", 25, 1, 4, 0), clip("B", 26, 20, 0, 10)},
         {{"A", 0, 25, 0, {}}, {"B", 25, 21, 9, {"E"}}}},
        {"an edit neither neighbour can hold stays",
         {clip("A", 0, 25, 1, 0), clip("E", 25, 1, 4, 0), clip("B", 26, 20, 0, 0)},
         {{"A", 0, 25, 0, {}}, {"E", 25, 1, 0, {}}, {"B", 26, 20, 0, {}}}},
        {"media of unknown length",
         {clip("A", 0, 25, 2, 0), clip("F", 25, 5, 3, 0)},
         {{"A", 0, 30, 0, {"F"}}}},
    };
    auto opened = openProToolsFile();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AnyDict t = track(c.clips);
        AnyDict rate;
        rate.set("num", AnyValue::integer(25));
        rate.set("den", AnyValue::integer(1));
        t.set("edit_rate", AnyValue::dict(std::move(rate)));
        std::vector<AnyDict> tracks = {std::move(t)};
        ProToolsFold::applyProToolsFades(*opened.document, tracks, essences);
        EXPECT_EQ(summary(tracks[0]), c.expected);
    }
}

// A folded clip's media still plays: its record keeps the essences it linked to.
TEST(ProToolsFades, AbsorbedComponentsKeepTheirEssences) {
    auto opened = openProToolsFile();
    const std::vector<AnyDict> essences = {essence(0, "media"), essence(1, "Fade ")};
    std::vector<AnyDict> tracks = {track({clip("A", 0, 100, 0), clip("F", 100, 10, 1)})};
    ProToolsFold::applyProToolsFades(*opened.document, tracks, essences);
    const AnyList &clips = *field(tracks[0], "clips").asList();
    ASSERT_EQ(clips.size(), 1u);
    const AnyList &absorbed = *field(*clips[0].asDict(), "_absorbed_components").asList();
    ASSERT_EQ(absorbed.size(), 1u);
    EXPECT_EQ(field(*absorbed[0].asDict(), "essence_indexes"), AnyValue::list({AnyValue::integer(1)}));
}
