#pragma once
// A long report's clips as the window's page takes them after the report:
// each part a table of rows, `{"fields":[...],"rows":[[...],...]}`, a row per
// clip holding its values in the order of `fields`, null where the clip has
// none. Only the fields the page's Clip Events table reads are sent, and no
// member name is repeated per clip: a clip costs the page's engine about a
// fifth of its report form to read, which is most of the time the clips take
// to reach the page. The page makes each row the clip object the report would
// have held (less the fields it does not read).
#include <cstddef>
#include <string>

namespace velloc {
struct ReportModel;
}

namespace velloc::page {

// Part `index` of the model's clips in parts of `clipsPerPart` (as
// ReportProjection::clipPartCount counts them). Throws std::out_of_range past
// the last part and ReportJSONError for a text JSON cannot hold.
std::string encodeClipRows(const ReportModel &model, std::size_t index, std::size_t clipsPerPart);

} // namespace velloc::page
