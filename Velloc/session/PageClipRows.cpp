#include "Velloc/session/PageClipRows.h"

#include "Velloc/report/model/ReportJSONText.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportProjection.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velloc::page {
namespace {

using report_json_text::TextOut;

// The fields in the order each row holds them; the page reads the names from
// the part, so adding one here (and its value in row()) is all a new column
// of clips needs.
constexpr std::array<std::string_view, 13> fields = {
    "track_index",         "clip_index",          "name",
    "is_rendered",         "source_file_name",    "source_basename",
    "in_timecode",         "out_timecode",        "duration_timecode",
    "source_in_timecode",  "source_out_timecode", "fade_in_edit_units",
    "fade_out_edit_units",
};

// A part's start, up to its first row: the field names, then the rows.
const std::string &partHead() {
    static const std::string head = [] {
        std::string text = R"({"fields":[)";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            text += i == 0 ? "\"" : ",\"";
            text += fields[i];
            text += '"';
        }
        return text + R"(],"rows":[)";
    }();
    return head;
}

template <class T> void write(TextOut &out, const T &v) {
    report_json_text::append(out, v);
}

template <class T> void write(TextOut &out, const std::optional<T> &v) {
    if (v)
        report_json_text::append(out, *v);
    else
        out.put(std::string_view("null"));
}

// Value `field` of a row (its place in `fields`), after a comma unless it is
// the first; a text that cannot be written is named by its field, as in the
// report.
template <class T> void value(TextOut &out, std::size_t field, const T &v) {
    if (field != 0)
        out.put(',');
    try {
        write(out, v);
    } catch (ReportJSONError &e) {
        e.prependKey(fields[field]);
        throw;
    }
}

void row(TextOut &out, const ClipEntry &clip) {
    out.put('[');
    value(out, 0, clip.trackIndex);
    value(out, 1, clip.clipIndex);
    value(out, 2, clip.name);
    value(out, 3, clip.isRendered);
    value(out, 4, clip.sourceFileName);
    // The page shows the file's name, or the base name where it has none: the
    // base name is sent only then (it is most often the same text again).
    if (clip.sourceFileName && !clip.sourceFileName->empty())
        value(out, 5, std::optional<CompactText>());
    else
        value(out, 5, clip.sourceBasename);
    value(out, 6, clip.inTimecode);
    value(out, 7, clip.outTimecode);
    value(out, 8, clip.durationTimecode);
    value(out, 9, clip.sourceInTimecode);
    value(out, 10, clip.sourceOutTimecode);
    value(out, 11, clip.fadeInEditUnits);
    value(out, 12, clip.fadeOutEditUnits);
    out.put(']');
}

} // namespace

std::string encodeClipRows(const ReportModel &model, std::size_t index, std::size_t clipsPerPart) {
    const std::size_t perPart = std::max<std::size_t>(1, clipsPerPart);
    if (index >= ReportProjection::clipPartCount(model, perPart))
        throw std::out_of_range("no clip part " + std::to_string(index));
    const std::vector<ClipEntry> &clips = *model.clips;
    const std::size_t start = index * perPart;
    const std::size_t end = std::min(clips.size(), start + perPart);
    std::string part;
    part.reserve(partHead().size() + 128 * (end - start));
    {
        TextOut out(part);
        out.put(partHead());
        for (std::size_t i = start; i < end; ++i) {
            if (i != start)
                out.put(',');
            try {
                row(out, clips[i]);
            } catch (ReportJSONError &e) {
                e.prependIndex(i);
                e.prependKey("clips");
                throw;
            }
        }
        out.put(std::string_view("]}"));
    }
    return part;
}

} // namespace velloc::page
