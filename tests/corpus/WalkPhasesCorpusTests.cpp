// Facts of the real samples that the second half of the walk must give: Pro
// Tools fade and edit clips folded in every language, markers with the
// positions, users, colours and tracks their comments state, and essences
// that say whether their media is embedded.
#include "Corvane/parser/front/WalkResultDictionary.h"
#include "Corvane/storage/AAFDocument.h"
#include "support/EssenceBuilder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

using namespace corvane;
using namespace velloc::test;

namespace {

std::filesystem::path sample(const std::string &relative) {
    auto dir = samplesDir();
    return dir.empty() ? std::filesystem::path() : dir / relative;
}

// The walk of a sample, or absent (with the test skipped) when it is missing.
std::optional<AnyDict> walkSample(const std::string &relative) {
    auto path = sample(relative);
    if (path.empty() || !std::filesystem::exists(path))
        return std::nullopt;
    auto document = AAFDocument::open(path.string(), std::make_shared<DiagnosticsSink>());
    return buildWalkerDictionary(*document);
}

#define WALK_OR_SKIP(var, relative)                                                                                   \
    auto var##Walk = walkSample(relative);                                                                            \
    if (!var##Walk)                                                                                                   \
        GTEST_SKIP() << "sample missing: " << (relative);                                                             \
    const AnyDict &var = *var##Walk

const AnyList &listField(const AnyDict &record, std::string_view key) {
    static const AnyList empty;
    const AnyList *l = field(record, key).asList();
    return l ? *l : empty;
}

// The essence name of each clip of each track, in order (empty without one).
std::vector<std::vector<std::string>> clipEssenceNames(const AnyDict &walk) {
    std::map<std::int64_t, std::string> names;
    for (const AnyValue &e : listField(walk, "essences"))
        if (auto index = intField(*e.asDict(), "index"))
            names[*index] = textField(*e.asDict(), "name").value_or("");
    std::vector<std::vector<std::string>> out;
    for (const AnyValue &t : listField(walk, "tracks")) {
        auto &track = out.emplace_back();
        for (const AnyValue &c : listField(*t.asDict(), "clips")) {
            const AnyList &refs = listField(*c.asDict(), "source_references");
            std::optional<std::int64_t> index;
            if (!refs.empty() && refs.front().asDict())
                index = intField(*refs.front().asDict(), "essence_index");
            track.push_back(index && names.count(*index) ? names[*index] : "");
        }
    }
    return out;
}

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
        "Fade ", "Fundido ", "Fondu ", "\xED\x8E\x98\xEC\x9D\xB4\xEB\x93\x9C", "\xE6\xB7\xA1\xE5\x8F\x98 ",
        "\xE6\xB7\xA1\xE8\xAE\x8A ",
    };
    const std::set<std::string> edits = {
        "Sample accurate edit", "Samplegenaue Bearbeitung", "Edici\xC3\xB3n con precisi\xC3\xB3n de muestra",
        "Modification \xC3\xA0 l'\xC3\xA9" "chantillon pr\xC3\xA8s",
        "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\xE7\xB2\xBE\xE5\xBA\xA6\xE7\xB7\xA8\xE9\x9B\x86",
        "\xEC\x83\x98\xED\x94\x8C \xEB\x8B\xA8\xEC\x9C\x84 \xEC\xA0\x95\xEB\xB0\x80 \xED\x8E\xB8\xEC\xA7\x91",
        "\xE7\xB2\xBE\xE7\xA1\xAE\xE9\x87\x87\xE6\xA0\xB7\xE7\xBC\x96\xE8\xBE\x91",
        "\xE7\xB2\xBE\xE7\xA2\xBA\xE5\x8F\x96\xE6\xA8\xA3\xE7\xB7\xA8\xE8\xBC\xAF",
    };
    const char *files[] = {"PT_Fades.aaf", "PT_Fades_A.aaf", "PT_Fades_B.aaf", "PT_Fades_no_handles.aaf",
                           "PT_lang_de.aaf", "PT_lang_en.aaf", "PT_lang_es.aaf", "PT_lang_fr.aaf",
                           "PT_lang_ja.aaf", "PT_lang_ko.aaf", "PT_lang_zh_CN.aaf", "PT_lang_zh_TW.aaf"};
    if (samplesDir().empty())
        GTEST_SKIP() << "no samples";
    for (const char *name : files) {
        SCOPED_TRACE(name);
        auto walk = walkSample(std::string("libaaf-tests/test/aaf/") + name);
        if (!walk)
            continue;
        const auto tracks = clipEssenceNames(*walk);
        ASSERT_FALSE(tracks.empty());
        for (const auto &track : tracks) {
            ASSERT_FALSE(track.empty());
            for (std::size_t i = 0; i < track.size(); ++i) {
                EXPECT_FALSE(fades.count(track[i])) << "fade left as a clip: " << track[i];
                // The edit after a track's last fade-out grows back over that
                // fade (both neighbours take a fade) and stays the last clip;
                // every other edit is folded.
                if (i + 1 < track.size()) {
                    EXPECT_FALSE(edits.count(track[i])) << "edit left as a clip: " << track[i];
                }
            }
            EXPECT_FALSE(edits.count(track.front()));
        }
        EXPECT_GT(absorbedCount(*walk), 0u);
    }
}

TEST(MarkerSamples, MediaComposerMarkers) {
    WALK_OR_SKIP(walk, "libaaf-tests/test/aaf/MC_Markers.aaf");
    const AnyList &markers = listField(walk, "markers");
    // The third marker of the file (on TC1) sits in a timeline slot, not an event slot.
    ASSERT_EQ(markers.size(), 2u);
    struct Expected {
        std::int64_t position;
        const char *user, *track;
        std::int64_t r, g, b;
        const char *commentStart;
    };
    const Expected expected[] = {
        {10, "ABC", "A1", 0xa1ff, 0x2f66, 0x19a4, "I'm a Marker on track A1, at pos 01:00:00:10"}, // red
        {29, "DEF", "A2", 0x3333, 0xcccc, 0xcccc, "I'm a Marker on track A2, at pos 01:00:00:29"}, // cyan
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AnyDict &m = *markers[i].asDict();
        EXPECT_EQ(intField(m, "position_edit_units"), expected[i].position);
        EXPECT_EQ(field(m, "edit_rate"), rationalNode(30000, 1001));
        EXPECT_EQ(textField(m, "comment").value_or("").rfind(expected[i].commentStart, 0), 0u);
        EXPECT_EQ(textField(m, "user"), expected[i].user);
        EXPECT_EQ(textField(m, "track"), expected[i].track);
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
        {"GREEN", {0x3333, 0xcccc, 0x3333}}, {"RED", {0xa1ff, 0x2f66, 0x19a4}},
        {"YELLOW", {0xe665, 0xe665, 0x1999}}, {"BLUE", {0x3333, 0x3333, 0xcccc}},
        {"CYAN", {0x3333, 0xcccc, 0xcccc}},  {"MAGENTA", {0xcccc, 0x3333, 0xcccc}},
    };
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
        if (!std::regex_search(comment, match, stated))
            continue;
        ++checked;
        EXPECT_EQ(textField(m, "track"), match[2].str());
        const AnyDict *c = dictField(m, "color");
        ASSERT_NE(c, nullptr);
        const auto &rgb = colours.at(match[1].str());
        EXPECT_EQ(intField(*c, "r"), rgb[0]);
        EXPECT_EQ(intField(*c, "g"), rgb[1]);
        EXPECT_EQ(intField(*c, "b"), rgb[2]);
    }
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
        ASSERT_FALSE(essences.empty());
        for (const AnyValue &e : essences) {
            EXPECT_EQ(field(*e.asDict(), "is_embedded"), AnyValue::boolean(c.embedded));
            EXPECT_EQ(textField(*e.asDict(), "type"), "WAVE");
            EXPECT_EQ(intField(*e.asDict(), "sample_rate_hz"), c.rate);
            // External media keep where the file was and the tape they came
            // from; embedded media have neither a path nor a physical source.
            const auto path = textField(*e.asDict(), "original_file_path");
            EXPECT_EQ(path.has_value(), !c.embedded);
            if (path) {
                EXPECT_NE(path->find("1000hz-18dbs16b44.1k.wav"), std::string::npos) << *path;
            }
            EXPECT_EQ(field(*e.asDict(), "physical_source").isNull(), c.embedded);
        }
    }
}
