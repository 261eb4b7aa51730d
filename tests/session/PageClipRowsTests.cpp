#include "Velloc/report/model/ReportJSONError.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportProjection.h"
#include "Velloc/session/PageClipRows.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using nlohmann::json;
using velloc::ClipEntry;
using velloc::CompactText;
using velloc::ReportModel;
using velloc::ReportProjection;
using velloc::page::encodeClipRows;

// A part's rows as the page makes them clips: a field per value, none where the value is null.
json clipsOfRows(const json &part) {
    json clips = json::array();
    for (const json &row : part.at("rows")) {
        json clip = json::object();
        for (std::size_t f = 0; f < part.at("fields").size(); ++f)
            if (!row.at(f).is_null())
                clip[part.at("fields")[f].get<std::string>()] = row.at(f);
        clips.push_back(clip);
    }
    return clips;
}

ClipEntry clip(std::int64_t index) {
    ClipEntry c{};
    c.trackIndex = 1 + index % 2;
    c.clipIndex = index;
    c.sourceBasename = "a.wav";
    c.sourceMobID = "060a2b34";
    c.inEditUnits = index * 10;
    c.outEditUnits = index * 10 + 5;
    c.inTimecode = "00:00:00:0" + std::to_string(index % 10);
    c.outTimecode = "00:00:01:00";
    c.durationTimecode = "00:00:00:24";
    return c;
}

// The page's clips from the rows are the report's clips, value for value and in order, but
// for what the page does not read: ids, edit units, comments, and a base name beside a file
// name (the page shows the file name then).
TEST(PageClipRows, RowsAreTheReportsClipsAsThePageReadsThem) {
    std::vector<ClipEntry> clips;
    for (std::int64_t i = 1; i <= 7; ++i)
        clips.push_back(clip(i));
    clips[0].name = CompactText("it's </script> \xE2\x80\xA8 \"quoted\"");
    clips[1].isRendered = true;
    clips[1].sourceFileName = CompactText("a long file name.wav");
    clips[2].sourceFileName = CompactText("");
    clips[3].sourceInTimecode = CompactText("01:00:00:00");
    clips[3].sourceOutTimecode = CompactText("01:00:01:00");
    clips[4].fadeInEditUnits = 12;
    clips[4].fadeOutEditUnits = 0;
    clips[5].comment = CompactText("a note");
    clips[5].otherSourceMobIDs = std::vector<std::string>{"060a2b35"};
    ReportModel model{};
    model.reportKind = velloc::ReportKind::standard;
    model.runID = "run-7";
    model.clips = clips;

    json expected = json::parse(ReportProjection::encodeReportJSON(model)).at("clips");
    for (json &c : expected) {
        for (const char *unread :
             {"source_mob_id", "other_source_mob_ids", "in_edit_units", "out_edit_units", "comment"})
            c.erase(unread);
        if (c.contains("source_file_name") && c["source_file_name"] != "")
            c.erase("source_basename");
    }

    struct Case {
        std::size_t perPart;
        std::size_t parts;
    };
    for (const Case c : {Case{2, 4}, Case{7, 1}, Case{9, 1}, Case{0, 7}}) {
        SCOPED_TRACE(c.perPart);
        json rejoined = json::array();
        for (std::size_t i = 0; i < c.parts; ++i)
            for (const json &entry : clipsOfRows(json::parse(encodeClipRows(model, i, c.perPart))))
                rejoined.push_back(entry);
        EXPECT_EQ(rejoined, expected);
        EXPECT_THROW(encodeClipRows(model, c.parts, c.perPart), std::out_of_range);
    }

    // A clip whose text cannot be written fails its own part, naming the clip.
    model.clips->at(3).name = CompactText("\xff");
    EXPECT_NO_THROW(encodeClipRows(model, 0, 2));
    try {
        encodeClipRows(model, 1, 2);
        ADD_FAILURE() << "the part of the unwritable clip was written";
    } catch (const velloc::ReportJSONError &e) {
        EXPECT_EQ(e.keyPath(), "clips[3].name") << e.what();
    }

    model.clips.reset();
    EXPECT_THROW(encodeClipRows(model, 0, 2), std::out_of_range);
}

} // namespace
