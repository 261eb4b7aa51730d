// What the report says of sources, their formats and the file itself, held
// against what the samples' own bytes say: rates from the media heads,
// descriptors of classes a file defines, Pro Tools fades exported without
// handles, and copies cut short. One table of (sample, fact, expected value);
// each fact is read from the tools' output of that sample. A truncated copy
// is cut from the sample at run time into a folder of the test's own.
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velloc::test::runTool;
using velloc::test::toolPath;

// An empty folder, removed afterwards.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "velloc-source-truth-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    fs::path path;
};

// What the tools print for one file.
struct Outputs {
    json report;         // velloc-report
    std::string summary; // velloc-report --summary
    json mediaPayload;   // the payload line of velloc-report --media-check (with the delivery folder)
    json walk;           // corvane walk
};

// One sample as the test reads it: the file (cut short by `cutBytes`), and
// the folder its media were delivered in, when the check needs them.
struct Sample {
    // A row names most samples by path alone.
    Sample(std::string relative, std::uint64_t cutBytes = 0, std::string delivery = {})
        : relative(std::move(relative)), cutBytes(cutBytes), delivery(std::move(delivery)) {}

    std::string relative;
    std::uint64_t cutBytes = 0;
    std::string delivery;
    bool operator<(const Sample &o) const {
        return std::tie(relative, cutBytes, delivery) < std::tie(o.relative, o.cutBytes, o.delivery);
    }
};

// A copy of the file without its last `cut` bytes.
fs::path cutCopy(const fs::path &file, std::uint64_t cut, const fs::path &folder) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path out = folder / ("cut-" + std::to_string(cut) + "-" + file.filename().string());
    if (cut <= bytes.size()) {
        std::ofstream o(out, std::ios::binary);
        o.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - cut));
    }
    return out;
}

json firstJSONLine(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    return json::parse(line, nullptr, false);
}

json secondJSONLine(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    return json::parse(line, nullptr, false);
}

Outputs readOutputs(const Sample &sample, const fs::path &samples, const TempFolder &temp) {
    fs::path file = samples / sample.relative;
    if (sample.cutBytes)
        file = cutCopy(file, sample.cutBytes, temp.path);
    const std::vector<std::string> fixed{"--run-id", "X", "--now", "2026-01-01T00:00:00Z"};
    auto withFixed = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = fixed;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file.string());
        return args;
    };
    Outputs o;
    const auto report = runTool(toolPath("velloc-report"), withFixed({}));
    o.report = firstJSONLine(report.out);
    o.summary = runTool(toolPath("velloc-report"), withFixed({"--summary"})).out;
    if (!sample.delivery.empty()) {
        const auto checked = runTool(toolPath("velloc-report"),
                                     withFixed({"--media-check", "--mount-root", temp.path.string(),
                                                "--delivery", (samples / sample.delivery).string()}));
        o.mediaPayload = secondJSONLine(checked.out);
    }
    o.walk = json::parse(runTool({"walk", file.string()}).out, nullptr, false);
    return o;
}

std::string joined(const std::set<std::string> &values) {
    std::string out;
    for (const auto &v : values)
        out += (out.empty() ? "" : ", ") + v;
    return out.empty() ? "none" : out;
}

std::string lineStartingWith(const std::string &text, const std::string &start) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0)
            return line;
    return "absent";
}

// a/b of a {"num", "den"} record; 0 when it is not a positive rate.
std::pair<std::int64_t, std::int64_t> rate(const json &r) {
    if (!r.is_object() || !r.contains("num") || !r.contains("den"))
        return {0, 1};
    const std::int64_t n = r["num"].get<std::int64_t>(), d = r["den"].get<std::int64_t>();
    return n > 0 && d > 0 ? std::pair{n, d} : std::pair<std::int64_t, std::int64_t>{0, 1};
}

// Each fact, read from a sample's outputs as text.
const std::map<std::string, std::function<std::string(const Outputs &)>> &facts() {
    static const std::map<std::string, std::function<std::string(const Outputs &)>> table = {
        {"source sample rates",
         [](const Outputs &o) {
             std::set<std::string> rates;
             for (const auto &s : o.report.value("source_mobs", json::array()))
                 rates.insert(std::to_string(s.value("sample_rate", 0)));
             return joined(rates);
         }},
        {"source durations",
         [](const Outputs &o) {
             std::set<std::string> seconds;
             for (const auto &s : o.report.value("source_mobs", json::array())) {
                 const double r = s.value("sample_rate", 0);
                 char text[32];
                 std::snprintf(text, sizeof text, "%.3f s",
                               r > 0 ? s.value("length_edit_units", 0) / r : 0.0);
                 seconds.insert(text);
             }
             return joined(seconds);
         }},
        {"summary sample rates",
         [](const Outputs &o) { return lineStartingWith(o.summary, "Sample rates:"); }},
        {"finding codes",
         [](const Outputs &o) {
             std::set<std::string> codes;
             for (const auto &f : o.report.value("findings", json::array()))
                 codes.insert(f.value("code", ""));
             return joined(codes);
         }},
        {"media check finding codes",
         [](const Outputs &o) {
             std::set<std::string> codes;
             for (const auto &f : o.mediaPayload.value("findings", json::array()))
                 codes.insert(f.value("code", ""));
             return joined(codes);
         }},
        {"media check readable",
         [](const Outputs &o) {
             const json counts =
                 o.mediaPayload.value("media_check", json::object()).value("counts", json::object());
             return std::to_string(counts.value("readable", 0) + counts.value("filename_match", 0));
         }},
        {"sources not used on the timeline",
         [](const Outputs &o) {
             std::set<std::string> names;
             for (const auto &s : o.report.value("source_mobs", json::array()))
                 if (!s.value("used_in_timeline", false))
                     names.insert(s.value("name", "?"));
             return joined(names);
         }},
        // Clips that play longer than the media behind their first reference
        // holds, counted as time: track units against samples.
        {"clips longer than their media",
         [](const Outputs &o) {
             const json allEssences = o.walk.value("essences", json::array());
             std::map<std::int64_t, const json *> essences;
             for (const auto &e : allEssences)
                 essences[e.value("index", std::int64_t{-1})] = &e;
             std::set<std::string> longer;
             for (const auto &t : o.walk.value("tracks", json::array())) {
                 const auto [tn, td] = rate(t.value("edit_rate", json()));
                 for (const auto &c : t.value("clips", json::array())) {
                     const auto refs = c.value("source_references", json::array());
                     if (refs.empty() || tn == 0)
                         continue;
                     const auto e = essences.find(refs[0].value("essence_index", std::int64_t{-1}));
                     if (e == essences.end())
                         continue;
                     const auto [rn, rd] = rate(e->second->value("sample_rate_rational", json()));
                     const std::int64_t length =
                         e->second->value("length_samples_per_channel", std::int64_t{0});
                     const std::int64_t duration = c.value("timeline_duration_edit_units", std::int64_t{0});
                     // duration / track rate > length / media rate
                     if (rn > 0 && length > 0 &&
                         static_cast<__int128>(duration) * td * rn > static_cast<__int128>(length) * rd * tn)
                         longer.insert(t.value("name", "?") + " clip " +
                                       std::to_string(c.value("clip_index", 0)));
                 }
             }
             return joined(longer);
         }},
        {"track clip spans",
         [](const Outputs &o) {
             std::string out;
             for (const auto &t : o.walk.value("tracks", json::array())) {
                 out += (out.empty() ? "" : "; ") + t.value("name", "?") + ":";
                 for (const auto &c : t.value("clips", json::array())) {
                     const std::int64_t s = c.value("timeline_start_edit_units", std::int64_t{0});
                     out += " " + std::to_string(s) + "-" +
                            std::to_string(s + c.value("timeline_duration_edit_units", std::int64_t{0}));
                 }
             }
             return out;
         }},
        {"report kind",
         [](const Outputs &o) { return o.report.value("report_kind", std::string("absent")); }},
        {"recovery reason",
         [](const Outputs &o) {
             return o.report.value("recovery", json::object()).value("reason_code", std::string("absent"));
         }},
        {"first what-happened sentence",
         [](const Outputs &o) {
             const json lines =
                 o.report.value("recovery", json::object()).value("what_happened", json::array());
             return lines.empty() ? std::string("none") : lines[0].get<std::string>();
         }},
    };
    return table;
}

} // namespace

TEST(SourceTruthCorpus, ReportsWhatTheFilesHold) {
    const fs::path samples = velloc::test::samplesDir();
    if (samples.empty())
        GTEST_SKIP() << "no samples folder";
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    // The media check reads its scope from the settings: an empty settings
    // folder leaves the default.
    ::setenv("XDG_CONFIG_HOME", temp.path.c_str(), 1);

    const std::string dr = "libaaf-tests/test/aaf/DR_Mono_Clip_Positioning.aaf";
    const std::string warp = "libaaf-tests/test/aaf/MC_Audio_Warp.aaf";
    const std::string ptNoHandles = "libaaf-tests/test/aaf/PT_Fades_no_handles.aaf";
    const std::string mcFades = "libaaf-tests/test/aaf/MC_Fades.aaf";
    const std::string ptJa = "libaaf-tests/test/aaf/PT_lang_ja.aaf";
    struct Row {
        Sample sample;
        const char *fact;
        std::string expected;
    };
    const Sample drChecked{dr, 0, "libaaf-tests/test/res"};
    const std::vector<Row> rows = {
        // Resolve writes its project rate (48000) into each descriptor; the
        // WAVE heads it embeds, and the media, are at 44,100 Hz.
        {drChecked, "source sample rates", "44100"},
        {drChecked, "source durations", "3.000 s"},
        {drChecked, "summary sample rates", "Sample rates: 44.1 kHz"},
        // The 3.000 s files are complete: found, and no length finding.
        {drChecked, "media check readable", "4"},
        {drChecked, "media check finding codes", "none"},
        // An MPEG audio descriptor, a class the file's own dictionary
        // defines below the sound descriptor.
        {{warp}, "finding codes", "none"},
        // Without handles no clip can grow over its rendered fades: the
        // fades stay clips, and every source the timeline plays is used.
        {{ptNoHandles}, "clips longer than their media", "none"},
        {{ptNoHandles},
         "track clip spans",
         "Audio 1: 881-896 896-937 937-958 958-1014 1014-1027; "
         "Audio 2: 917-928 928-936 936-958 958-967 967-978"},
        {{ptNoHandles}, "sources not used on the timeline", "none"},
        // Copies cut short, wherever the cut lands.
        {{mcFades, 4096}, "report kind", "recovery"},
        {{mcFades, 4096}, "recovery reason", "recovery.truncated"},
        {{mcFades, 4096},
         "first what-happened sentence",
         "Part of the file's contents ends earlier than the file says it should (3 times)."},
        {{ptJa, 512}, "recovery reason", "recovery.truncated"},
        {{ptJa, 512},
         "first what-happened sentence",
         "Part of the file's contents ends earlier than the file says it should (2 times)."},
        // The whole files are sound.
        {{mcFades}, "report kind", "standard"},
        {{ptJa}, "report kind", "standard"},
    };

    std::map<Sample, Outputs> outputs;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sample.relative + " cut " + std::to_string(row.sample.cutBytes) + ": " + row.fact);
        if (!fs::exists(samples / row.sample.relative)) {
            ADD_FAILURE() << "missing sample";
            continue;
        }
        auto found = outputs.find(row.sample);
        if (found == outputs.end())
            found = outputs.emplace(row.sample, readOutputs(row.sample, samples, temp)).first;
        EXPECT_EQ(facts().at(row.fact)(found->second), row.expected);
    }
}
