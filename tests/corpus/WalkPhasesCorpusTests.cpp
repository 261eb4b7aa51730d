// Facts of the real samples that the second half of the walk must give: Pro
// Tools fade and edit clips folded in every language, markers with the
// positions, users, colours and tracks their comments state, and essences
// that say whether their media is embedded.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "Corvane/walk/AudioTracks.h"
#include "Corvane/walk/CompositionChoice.h"
#include "Corvane/walk/EssenceLinks.h"
#include "Corvane/walk/EssenceRecords.h"
#include "Corvane/walk/ProToolsFold.h"
#include "support/EssenceBuilder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

using namespace corvane;
using namespace velloc::test;

namespace {

// Keeps an empty sample directory as an empty path. Joined with the relative name it would become
// a path under the working directory, and walkSample could no longer tell that there are no
// samples.
std::filesystem::path sample(const std::string &relative) {
    auto dir = samplesDir();
    return dir.empty() ? std::filesystem::path() : dir / relative;
}

// The walk of a sample, or absent (with the test skipped) when it is missing.
std::optional<AnyDict> walkSample(const std::string &relative) {
    auto path = sample(relative);
    if (path.empty() || !std::filesystem::exists(path))
        return std::nullopt;
    // Only a missing file gives an absent result. An exception from opening or walking a file that
    // exists is left to reach the test and fail it.
    auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
    return buildWalkerDictionary(*document);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. It declares two names: the optional that owns the tree, and a reference
// into it under the given name. As it expands to several statements, it must not be the body of an
// if without braces. The last one takes its semicolon from the caller.
#define WALK_OR_SKIP(var, relative)                                                                          \
    auto var##Walk = walkSample(relative);                                                                   \
    if (!var##Walk)                                                                                          \
        GTEST_SKIP() << "sample missing: " << (relative);                                                    \
    const AnyDict &var = *var##Walk

// A field that holds no list reads as an empty one, so loops over it simply do nothing. Tests
// therefore check sizes or counts as well, or a missing list would pass unnoticed. The fallback is
// static because a reference is returned; otherwise the reference points into the record, which
// must stay alive.
const AnyList &listField(const AnyDict &record, std::string_view key) {
    static const AnyList empty;
    const AnyList *l = field(record, key).asList();
    return l ? *l : empty;
}

// The essence name of each clip of each track, in order (empty without one).
std::vector<std::vector<std::string>> clipEssenceNames(const AnyDict &walk) {
    // Essences are looked up by their own "index" field, not by their position in the list, since
    // that is the number clips refer to.
    std::map<std::int64_t, std::string> names;
    for (const AnyValue &e : listField(walk, "essences"))
        if (auto index = intField(*e.asDict(), "index"))
            names[*index] = textField(*e.asDict(), "name").value_or("");
    std::vector<std::vector<std::string>> out;
    for (const AnyValue &t : listField(walk, "tracks")) {
        // The reference stays good for this pass of the loop, as the outer vector grows again only
        // at the next track.
        auto &track = out.emplace_back();
        for (const AnyValue &c : listField(*t.asDict(), "clips")) {
            const AnyList &refs = listField(*c.asDict(), "source_references");
            std::optional<std::int64_t> index;
            // The first source reference alone decides the essence of a clip.
            if (!refs.empty() && refs.front().asDict())
                index = intField(*refs.front().asDict(), "essence_index");
            // A clip without a known essence still adds an empty name, so each inner vector has as
            // many entries as the track has clips.
            track.push_back(index && names.count(*index) ? names[*index] : "");
        }
    }
    return out;
}

// Adds up the components that clips record as absorbed, over all tracks. A total above 0 shows
// that something was folded into a clip and did not merely vanish from the list.
std::size_t absorbedCount(const AnyDict &walk) {
    std::size_t n = 0;
    for (const AnyValue &t : listField(walk, "tracks"))
        for (const AnyValue &c : listField(*t.asDict(), "clips"))
            n += listField(*c.asDict(), "_absorbed_components").size();
    return n;
}

} // namespace

TEST(ProToolsSamples, FadeAndEditClipsAreFoldedInEveryLanguage) {
    // The fade and sample-accurate-edit media names each edition writes.
    const std::set<std::string> fades = {
        "Fade ",
        "Fundido ",
        "Fondu ",
        "\xED\x8E\x98\xEC\x9D\xB4\xEB\x93\x9C",
        "\xE6\xB7\xA1\xE5\x8F\x98 ",
        "\xE6\xB7\xA1\xE8\xAE\x8A ",
    };
    // Names are compared whole and byte for byte, so spaces at their ends count. The French name
    // is split into two literals because a hex escape takes in every hex digit that follows it:
    // the "c" after \xA9 would otherwise become part of the escape.
    const std::set<std::string> edits = {
        "Sample accurate edit",
        "Samplegenaue Bearbeitung",
        "Edici\xC3\xB3n con precisi\xC3\xB3n de muestra",
        "Modification \xC3\xA0 l'\xC3\xA9"
        "chantillon pr\xC3\xA8s",
        "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\xE7\xB2\xBE\xE5\xBA\xA6\xE7\xB7\xA8\xE9\x9B\x86",
        "\xEC\x83\x98\xED\x94\x8C \xEB\x8B\xA8\xEC\x9C\x84 \xEC\xA0\x95\xEB\xB0\x80 \xED\x8E\xB8\xEC\xA7\x91",
        "\xE7\xB2\xBE\xE7\xA1\xAE\xE9\x87\x87\xE6\xA0\xB7\xE7\xBC\x96\xE8\xBE\x91",
        "\xE7\xB2\xBE\xE7\xA2\xBA\xE5\x8F\x96\xE6\xA8\xA3\xE7\xB7\xA8\xE8\xBC\xAF",
    };
    // PT_Fades_no_handles is left out: its media holds nothing a fade could be folded over, so
    // its rendered fades rightly stay clips (see the next test).
    const char *files[] = {"PT_Fades.aaf",   "PT_Fades_A.aaf",    "PT_Fades_B.aaf",   "PT_lang_de.aaf",
                           "PT_lang_en.aaf", "PT_lang_es.aaf",    "PT_lang_fr.aaf",   "PT_lang_ja.aaf",
                           "PT_lang_ko.aaf", "PT_lang_zh_CN.aaf", "PT_lang_zh_TW.aaf"};
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    for (const char *name : files) {
        SCOPED_TRACE(name);
        auto walk = walkSample(std::string("libaaf-tests/test/aaf/") + name);
        // A sample that is not there is passed over alone, and the other editions are still
        // checked.
        if (!walk)
            continue;
        const auto tracks = clipEssenceNames(*walk);
        ASSERT_FALSE(tracks.empty());
        for (const auto &track : tracks) {
            // An empty track would let the loop below pass without checking anything.
            ASSERT_FALSE(track.empty());
            for (const std::string &name : track) {
                // Each name is held against the names of all editions, whatever language the file
                // is in, so no table from file to language is needed.
                EXPECT_FALSE(fades.count(name)) << "fade left as a clip: " << name;
                EXPECT_FALSE(edits.count(name)) << "edit left as a clip: " << name;
            }
        }
        // The checks above would also pass if the rendered clips had just been dropped. This one
        // asks for proof that clips took them in.
        EXPECT_GT(absorbedCount(*walk), 0u);
    }
}

namespace {

// A folded clip: its place, its source start and its fades (0: none).
struct FoldedClip {
    // Values are in edit units. A place or length missing from the record is read as -1, which
    // none of the expected tables contain, so it shows up as a mismatch.
    std::int64_t start, duration, sourceStart, fadeIn, fadeOut;
    // The defaulted comparison lets whole vectors of clips be checked with one EXPECT_EQ, and the
    // stream operator below makes a mismatch readable in its message.
    friend bool operator==(const FoldedClip &, const FoldedClip &) = default;
    friend std::ostream &operator<<(std::ostream &os, const FoldedClip &c) {
        return os << "[" << c.start << "+" << c.duration << " src " << c.sourceStart << " in " << c.fadeIn
                  << " out " << c.fadeOut << "]";
    }
};

struct FoldedCrossfade {
    // The two clip numbers are 1-based. The start is a place on the timeline, while the cut point
    // is an offset from that start: a crossfade at 937 with length 21 and cut 10 has its cut at
    // 947.
    std::int64_t previous, next, start, duration, cutPoint;
    friend bool operator==(const FoldedCrossfade &, const FoldedCrossfade &) = default;
    friend std::ostream &operator<<(std::ostream &os, const FoldedCrossfade &x) {
        return os << "[" << x.previous << "->" << x.next << " at " << x.start << "+" << x.duration << " cut "
                  << x.cutPoint << "]";
    }
};

std::int64_t fadeLength(const AnyDict &clip, std::string_view key) {
    const AnyDict *fade = dictField(clip, key);
    // Anything but a true "present" flag counts as no fade and gives 0. A fade that is present
    // without a length gives -1, so the two cases stay apart.
    if (!fade || field(*fade, "present") != AnyValue::boolean(true))
        return 0;
    // The helper checks as it reads: the record under "fade_in" must also call itself "fade_in".
    // The check is not fatal, so the length is returned either way.
    EXPECT_EQ(textField(*fade, "kind"), std::string(key));
    return intField(*fade, "duration_edit_units").value_or(-1);
}

// Reduces a track to the values the expected tables list, in clip order, so that number, order and
// contents are compared at once.
std::vector<FoldedClip> foldedClips(const AnyDict &track) {
    std::vector<FoldedClip> out;
    for (const AnyValue &v : listField(track, "clips")) {
        const AnyDict &c = *v.asDict();
        out.push_back({intField(c, "timeline_start_edit_units").value_or(-1),
                       intField(c, "timeline_duration_edit_units").value_or(-1),
                       intField(c, "source_start_edit_units").value_or(-1), fadeLength(c, "fade_in"),
                       fadeLength(c, "fade_out")});
    }
    return out;
}

std::vector<FoldedCrossfade> foldedCrossfades(const AnyDict &track) {
    std::vector<FoldedCrossfade> out;
    for (const AnyValue &v : listField(track, "crossfades")) {
        const AnyDict &x = *v.asDict();
        const AnyDict *fade = dictField(x, "fade");
        if (!fade) {
            // A fatal assertion cannot be used in a function that returns a value. The failure is
            // recorded and the crossfade left out, which avoids reading through the null pointer
            // below.
            ADD_FAILURE() << "crossfade without a fade record";
            continue;
        }
        EXPECT_EQ(textField(*fade, "kind"), "crossfade");
        // The clip numbers are stored twice, on the crossfade and on its fade record, and both
        // copies must agree.
        EXPECT_EQ(intField(*fade, "previous_clip_index"), intField(x, "previous_clip_index"));
        EXPECT_EQ(intField(*fade, "next_clip_index"), intField(x, "next_clip_index"));
        out.push_back({intField(x, "previous_clip_index").value_or(-1),
                       intField(x, "next_clip_index").value_or(-1),
                       intField(*fade, "timeline_start_edit_units").value_or(-1),
                       intField(*fade, "duration_edit_units").value_or(-1),
                       intField(*fade, "cut_point_edit_units").value_or(-1)});
    }
    return out;
}

} // namespace

TEST(ProToolsSamples, RenderedFadesBecomeFadesAndCrossfades) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    struct Track {
        std::vector<FoldedClip> clips;
        std::vector<FoldedCrossfade> crossfades;
    };
    // PT_Fades and its variants: on track 1 a 15-unit fade-in, a 21-unit
    // crossfade and a 13-unit fade-out; on track 2 (stereo) 11, 22 and 11.
    // Each fade is [edit] fade [edit] in the file. Without handles the
    // media holds nothing beyond the clips' own parts, so no clip may grow
    // over a rendered fade: the fades stay clips, as the file has them.
    const Track fadesMono = {{{881, 77, 0, 15, 0}, {937, 90, 1, 0, 13}}, {{1, 2, 937, 21, 10}}};
    // The first clip ends at 917 + 41 = 958 and the second starts at 936, so they overlap by 22
    // units, exactly the length of the crossfade. The mono track works the same way: 881 + 77 -
    // 937 = 21.
    const Track fadesStereo = {{{917, 41, 0, 11, 0}, {936, 42, 9, 0, 11}}, {{1, 2, 936, 22, 11}}};
    // Here the clips meet end to end: 881 + 15 = 896, 896 + 41 = 937, and so on up to 1014 + 13 =
    // 1027. That is also where the folded mono track ends, 937 + 90, so both forms cover the same
    // stretch of timeline. The crossfade list must be empty.
    const Track noHandlesMono = {
        {{881, 15, 0, 0, 0}, {896, 41, 1, 0, 0}, {937, 21, 1, 0, 0}, {958, 56, 1, 0, 0}, {1014, 13, 1, 0, 0}},
        {}};
    const Track noHandlesStereo = {
        {{917, 11, 0, 0, 0}, {928, 8, 1, 0, 0}, {936, 22, 1, 0, 0}, {958, 9, 1, 0, 0}, {967, 11, 1, 0, 0}},
        {}};
    // The language samples: one clip with an 11-unit fade-in and a 12-unit fade-out.
    const Track lang = {{{9002, 53, 20, 11, 12}}, {}};
    // The English sample differs from the other languages in its source start alone, 22 in place
    // of 20.
    const Track langEn = {{{9002, 53, 22, 11, 12}}, {}};
    struct Case {
        const char *file;
        // In the order of the file's own track list, as results are matched by position.
        std::vector<Track> tracks;
    };
    const Case cases[] = {
        {"PT_Fades.aaf", {fadesMono, fadesStereo}},
        {"PT_Fades_A.aaf", {fadesMono, fadesStereo}},
        {"PT_Fades_B.aaf", {fadesMono, fadesStereo}},
        {"PT_Fades_no_handles.aaf", {noHandlesMono, noHandlesStereo}},
        {"PT_lang_en.aaf", {langEn}},
        {"PT_lang_de.aaf", {lang}},
        {"PT_lang_es.aaf", {lang}},
        {"PT_lang_fr.aaf", {lang}},
        {"PT_lang_ja.aaf", {lang}},
        {"PT_lang_ko.aaf", {lang}},
        {"PT_lang_zh_CN.aaf", {lang}},
        {"PT_lang_zh_TW.aaf", {lang}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto walk = walkSample(std::string("libaaf-tests/test/aaf/") + c.file);
        if (!walk)
            continue;
        const AnyList &tracks = listField(*walk, "tracks");
        // Fatal, because the loop uses the same position in both lists and would read past the
        // shorter one.
        ASSERT_EQ(tracks.size(), c.tracks.size());
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE(t + 1);
            EXPECT_EQ(foldedClips(*tracks[t].asDict()), c.tracks[t].clips);
            EXPECT_EQ(foldedCrossfades(*tracks[t].asDict()), c.tracks[t].crossfades);
        }
    }
}

// On every Pro Tools sample, a folded track is a sequence of clips that meet
// or overlap only where a crossfade joins them, and folding never moves a
// clip's source start before 0 unless the file's own clip starts there.
TEST(ProToolsSamples, FoldedTracksOverlapOnlyByCrossfades) {
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    std::size_t proToolsFiles = 0;
    for (const auto &path : sampleAAFFiles()) {
        // Declared outside the try block so that the document outlives it. The catch covers
        // opening alone, and an exception from the later steps fails the test.
        std::shared_ptr<AAFDocument> document;
        try {
            document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
        } catch (const std::exception &) {
            continue; // damaged samples are covered elsewhere
        }
        if (!ProToolsFold::isProToolsFile(*document))
            continue;
        SCOPED_TRACE(path.string());
        ++proToolsFiles;
        // The steps of the walk are run one by one here, because the test needs the tracks as they
        // are just before the fold as well as after it. The order matters: choose the composition,
        // read its tracks, collect the essences, link the clips to them, note the source starts,
        // then fold.
        WalkContext context(document);
        auto chosen = CompositionChoice::selectTopLevelComposition(
            CompositionChoice::topLevelCandidates(*document), &context);
        // The chosen composition is dereferenced on the next line, so a file without one has to
        // stop the test here.
        ASSERT_TRUE(chosen);
        // Not const: linking and folding both change these records in place.
        std::vector<AnyDict> tracks = AudioTracks(context).audioTracks(*chosen);
        const EssenceCatalog essences = EssenceRecords(context).collect(nullptr);
        EssenceLinks::linkClipsToEssences(tracks, essences);
        // The file's own source start of every clip, by its component path.
        std::map<std::pair<std::size_t, std::string>, std::int64_t> ownSourceStart;
        // The key is the track position with the component path as JSON text. A position in the
        // clip list would not do, because folding takes clips out and shifts those behind them. A
        // missing source start is noted as 0.
        for (std::size_t t = 0; t < tracks.size(); ++t)
            for (const AnyValue &v : listField(tracks[t], "clips"))
                ownSourceStart[{t, field(*v.asDict(), "component_path").toJSON()}] =
                    intField(*v.asDict(), "source_start_edit_units").value_or(0);
        // Overwrites the tracks, so the source starts have to be noted before this call.
        ProToolsFold::applyProToolsFades(*document, tracks, essences.records);

        for (std::size_t t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE(t + 1);
            const auto clips = foldedClips(tracks[t]);
            // The length of the crossfade joining each pair of clips.
            std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> joined;
            // Keyed by the 1-based numbers of the two clips, as the crossfade states them.
            for (const FoldedCrossfade &x : foldedCrossfades(tracks[t]))
                joined[{x.previous, x.next}] = x.duration;
            for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
                // The end of one clip minus the start of the next: 881 + 77 - 937 gives an overlap
                // of 21. Zero means that the clips meet, and a negative value is a gap, which is
                // allowed.
                const std::int64_t overlap = clips[i].start + clips[i].duration - clips[i + 1].start;
                // Turns the list position into the 1-based number that crossfades use: position 0
                // and its neighbour are looked up as the pair 1 and 2.
                const auto k = static_cast<std::int64_t>(i + 1);
                if (overlap > 0) {
                    auto x = joined.find({k, k + 1});
                    // A crossfade between the two clips is not enough. Its length must equal the
                    // overlap to the unit.
                    EXPECT_TRUE(x != joined.end() && x->second == overlap)
                        << "clips " << k << " and " << k + 1 << " overlap by " << overlap;
                }
            }
            for (const AnyValue &v : listField(tracks[t], "clips")) {
                const AnyDict &clip = *v.asDict();
                const std::int64_t source = intField(clip, "source_start_edit_units").value_or(0);
                const auto own = ownSourceStart.find({t, field(clip, "component_path").toJSON()});
                // A clip left after the fold must carry the component path of a clip that was
                // there before it. A path that appears from nowhere would have no source start to
                // compare with.
                ASSERT_NE(own, ownSourceStart.end());
                // A clip that already started below 0 in the file is exempt, as the fold did not
                // cause that.
                if (own->second >= 0) {
                    EXPECT_GE(source, 0) << "clip " << field(clip, "component_path").toJSON();
                }
            }
        }
    }
    // If no file were recognised as a Pro Tools one, the loop would check nothing and still pass.
    EXPECT_GT(proToolsFiles, 0u);
}

TEST(MarkerSamples, MediaComposerMarkers) {
    WALK_OR_SKIP(walk, "libaaf-tests/test/aaf/MC_Markers.aaf");
    const AnyList &markers = listField(walk, "markers");
    // The third marker of the file (on TC1) sits in Media Composer's timeline
    // slot of markers (slot 3003), not an event slot; that slot names no track.
    ASSERT_EQ(markers.size(), 3u);
    // Positions count frames from the start of the timeline, so 01:00:00:10 is 10 when the
    // timeline starts at 01:00:00:00. A null track means that the marker must not name one. Colour
    // parts go beyond 255, such as 0xa1ff, and must not be cut down to 8 bits.
    struct Expected {
        std::int64_t position;
        const char *user, *track;
        std::int64_t r, g, b;
        const char *commentStart;
    };
    const Expected expected[] = {
        {10, "ABC", "A1", 0xa1ff, 0x2f66, 0x19a4, "I'm a Marker on track A1, at pos 01:00:00:10"}, // red
        {29, "DEF", "A2", 0x3333, 0xcccc, 0xcccc, "I'm a Marker on track A2, at pos 01:00:00:29"}, // cyan
        {0, "XYZ", nullptr, 0xe665, 0xe665, 0x1999,
         "I'm a Marker on track TC1, at pos 01:00:00:00"}, // yellow
    };
    // Markers are matched by their place in the list, which does not follow time here: the
    // positions run 10, 29, 0.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const AnyDict &m = *markers[i].asDict();
        EXPECT_EQ(intField(m, "position_edit_units"), expected[i].position);
        // The rate is compared as an exact fraction, 30000/1001, and not as a rounded 29.97.
        EXPECT_EQ(field(m, "edit_rate"), rationalNode(30000, 1001));
        // Searching backwards from position 0 can find a match only at the very start, so this
        // tests for a prefix. A missing comment is read as empty text and fails.
        EXPECT_EQ(textField(m, "comment").value_or("").rfind(expected[i].commentStart, 0), 0u);
        EXPECT_EQ(textField(m, "user"), expected[i].user);
        // The null pointer needs a branch of its own, since comparing it as text would read
        // through it. The other branch asks that the field be absent, not just empty.
        if (expected[i].track)
            EXPECT_EQ(textField(m, "track"), expected[i].track);
        else
            EXPECT_EQ(textField(m, "track"), std::nullopt);
        const AnyDict *c = dictField(m, "color");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(intField(*c, "r"), expected[i].r);
        EXPECT_EQ(intField(*c, "g"), expected[i].g);
        EXPECT_EQ(intField(*c, "b"), expected[i].b);
    }
}

TEST(MarkerSamples, ResolveMarkers) {
    WALK_OR_SKIP(walk, "libaaf-tests/test/aaf/DR_Markers.aaf");
    const AnyList &markers = listField(walk, "markers");
    ASSERT_EQ(markers.size(), 2u);
    // 01:01:00:00 and 01:01:30:00 at 24 fps from a 01:00:00:00 start; red and purple.
    struct Expected {
        // Counted from the start of the timeline: one minute is 60 * 24 = 1440 frames, and a
        // minute and a half is 90 * 24 = 2160.
        std::int64_t position;
        const char *user;
        std::int64_t r, g, b;
    };
    const Expected expected[] = {{1440, "Marker1Name", 0xe100, 0x2400, 0x0100},
                                 {2160, "Marker2Name", 0x9000, 0x1300, 0xfe00}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AnyDict &m = *markers[i].asDict();
        EXPECT_EQ(intField(m, "position_edit_units"), expected[i].position);
        EXPECT_EQ(field(m, "edit_rate"), rationalNode(24, 1));
        EXPECT_EQ(textField(m, "user"), expected[i].user);
        EXPECT_EQ(textField(m, "track"), "A1");
        const AnyDict *c = dictField(m, "color");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(intField(*c, "r"), expected[i].r);
        EXPECT_EQ(intField(*c, "g"), expected[i].g);
        EXPECT_EQ(intField(*c, "b"), expected[i].b);
    }
}

TEST(MarkerSamples, MultipleMarkersMatchTheirComments) {
    WALK_OR_SKIP(walk, "otio-adapter/tests/sample_data/multiple_markers.aaf");
    // Comments such as "GREEN: V1: ..." state the colour and the track.
    const std::map<std::string, std::array<std::int64_t, 3>> colours = {
        {"GREEN", {0x3333, 0xcccc, 0x3333}},  {"RED", {0xa1ff, 0x2f66, 0x19a4}},
        {"YELLOW", {0xe665, 0xe665, 0x1999}}, {"BLUE", {0x3333, 0x3333, 0xcccc}},
        {"CYAN", {0x3333, 0xcccc, 0xcccc}},   {"MAGENTA", {0xcccc, 0x3333, 0xcccc}},
    };
    // Takes a word in capitals, a colon and a track name ending in digits: "GREEN: V1: ..." gives
    // GREEN and V1. The space or colon asked for at the end makes sure that the whole track number
    // is taken.
    const std::regex stated(R"(^([A-Z]+): ([A-Z]+[0-9]+)[ :])");
    const AnyList &markers = listField(walk, "markers");
    ASSERT_EQ(markers.size(), 10u);
    std::size_t checked = 0;
    for (const AnyValue &v : markers) {
        const AnyDict &m = *v.asDict();
        const std::string comment = textField(m, "comment").value_or("");
        SCOPED_TRACE(comment);
        EXPECT_EQ(textField(m, "user"), "stephn");
        EXPECT_EQ(field(m, "edit_rate"), rationalNode(24, 1));
        std::smatch match;
        // A comment that does not state a colour and a track leaves nothing to compare. Such a
        // marker has still passed the user and rate checks above.
        if (!std::regex_search(comment, match, stated))
            continue;
        ++checked;
        EXPECT_EQ(textField(m, "track"), match[2].str());
        const AnyDict *c = dictField(m, "color");
        ASSERT_NE(c, nullptr);
        // A colour word that is not in the table makes at() throw, which fails the test and does
        // not let the marker slip through.
        const auto &rgb = colours.at(match[1].str());
        EXPECT_EQ(intField(*c, "r"), rgb[0]);
        EXPECT_EQ(intField(*c, "g"), rgb[1]);
        EXPECT_EQ(intField(*c, "b"), rgb[2]);
    }
    // Seven of the ten comments have the stated form. Without this count, a change in how comments
    // are read could skip every marker and the test would still pass.
    EXPECT_EQ(checked, 7u);
}

TEST(EssenceSamples, ExternalAndEmbeddedMedia) {
    struct Case {
        const char *file;
        bool embedded;
        std::int64_t rate;
    };
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    for (const Case &c : {Case{"libaaf-tests/test/aaf/PT_WAV_External.aaf", false, 44100},
                          Case{"libaaf-tests/test/aaf/PR_WAV_Internal.aaf", true, 48000}}) {
        SCOPED_TRACE(c.file);
        auto walk = walkSample(c.file);
        if (!walk)
            continue;
        const AnyList &essences = listField(*walk, "essences");
        // Without an essence the loop below would have nothing to check and the case would pass.
        ASSERT_FALSE(essences.empty());
        for (const AnyValue &e : essences) {
            EXPECT_EQ(field(*e.asDict(), "is_embedded"), AnyValue::boolean(c.embedded));
            EXPECT_EQ(textField(*e.asDict(), "type"), "WAVE");
            EXPECT_EQ(intField(*e.asDict(), "sample_rate_hz"), c.rate);
            // External media keep where the file was and the tape they came
            // from; embedded media have neither a path nor a physical source.
            const auto path = textField(*e.asDict(), "original_file_path");
            // The path must be there exactly when the media is external, so this fails both for a
            // lost path and for one made up for embedded media.
            EXPECT_EQ(path.has_value(), !c.embedded);
            if (path) {
                // Looks for the file name anywhere in the path, so the folders before it and the
                // form of the path are left open.
                EXPECT_NE(path->find("1000hz-18dbs16b44.1k.wav"), std::string::npos) << *path;
            }
            // For external media this asks for a physical source that is not null, and for
            // embedded media for a null one.
            EXPECT_EQ(field(*e.asDict(), "physical_source").isNull(), c.embedded);
        }
    }
}
