#pragma once
// Small media files shaped to make a reader repeat work or allocate far more
// than the file's size: MXF header metadata whose references form a web, and
// the headers of images that declare huge sizes in a few bytes.
#include "Corvane/storage/base/Bytes.h"

#include <cstddef>
#include <cstdint>

namespace velloc::test {

// An MXF file whose one source package's descriptor is the first of
// `descriptors` multiple descriptors, each listing all of them and then
// `danglingRefs` references that name no set (16 bytes each: 9 descriptors
// with 4,000 make a file of about 578 KB).
corvane::Bytes mxfDescriptorWebFile(std::uint16_t descriptors, std::uint32_t danglingRefs);

// A deflate TIFF whose first directory declares its size twice: first
// `first` by `first` pixels, then, in later duplicate tags, `second` by
// `second`. Its one strip holds `stripBytes` zeros (5 MB make about 5 KB).
corvane::Bytes tiffWithDuplicateSizeTags(std::uint32_t first, std::uint32_t second, std::size_t stripBytes);

// An SVG of 900 by 900 filled through feTurbulence with `octaves` octaves.
corvane::Bytes svgTurbulence(int octaves);

// A one-page PDF whose page draws a form that draws the next form `fanOut`
// times, `depth` forms deep; the last fills a square. 25 deep with 4 each
// is some 3.6 KB and 4^25 fills.
corvane::Bytes pdfNestedForms(int depth, int fanOut);

// A one-page PDF drawing one DeviceGray image of `side` by `side` pixels, all
// zeros, deflated (20,000 square is about 390 KB).
corvane::Bytes pdfWithOneImage(std::uint32_t side);

} // namespace velloc::test
