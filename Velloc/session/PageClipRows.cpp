#include "Velloc/session/PageClipRows.h"

#include "Velloc/report/model/ReportJSONText.h"
#include "Velloc/report/model/ReportModel.h"
#include "Velloc/report/projection/ReportProjection.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velloc::page {
namespace {

using report_json_text::TextOut;

// The fields in the order each row holds them; the page reads the names from
// the part, so adding one here is all a new column of clips needs.
constexpr std::string_view fieldsJSON =
    R"({"fields":["track_index","clip_index","name","is_rendered","source_file_name","source_basename",)"
    R"("in_timecode","out_timecode","duration_timecode","source_in_timecode","source_out_timecode",)"
    R"("fade_in_edit_units","fade_out_edit_units"],"rows":[)";

template <class T> void write(TextOut &out, const T &v) {
    report_json_text::append(out, v);
}

template <class T> void write(TextOut &out, const std::optional<T> &v) {
    if (v)
        report_json_text::append(out, *v);
    else
        out.put(std::string_view("null"));
}

// One value of a row, after a comma unless it is the first; a text that
// cannot be written is named by its field, as in the report.
template <class T> void value(TextOut &out, std::string_view field, const T &v, bool first = false) {
    if (!first)
        out.put(',');
    try {
        write(out, v);
    } catch (ReportJSONError &e) {
        e.prependKey(field);
        throw;
    }
}

void row(TextOut &out, const ClipEntry &clip) {
    out.put('[');
    value(out, "track_index", clip.trackIndex, true);
    value(out, "clip_index", clip.clipIndex);
    value(out, "name", clip.name);
    value(out, "is_rendered", clip.isRendered);
    value(out, "source_file_name", clip.sourceFileName);
    // The page shows the file's name, or the base name where it has none: the
    // base name is sent only then (it is most often the same text again).
    if (clip.sourceFileName && !clip.sourceFileName->empty())
        value(out, "source_basename", std::optional<CompactText>());
    else
        value(out, "source_basename", clip.sourceBasename);
    value(out, "in_timecode", clip.inTimecode);
    value(out, "out_timecode", clip.outTimecode);
    value(out, "duration_timecode", clip.durationTimecode);
    value(out, "source_in_timecode", clip.sourceInTimecode);
    value(out, "source_out_timecode", clip.sourceOutTimecode);
    value(out, "fade_in_edit_units", clip.fadeInEditUnits);
    value(out, "fade_out_edit_units", clip.fadeOutEditUnits);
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
    part.reserve(fieldsJSON.size() + 128 * (end - start));
    {
        TextOut out(part);
        out.put(fieldsJSON);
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
