/*
 * Builds small TIFF, SVG, PDF and MXF inputs in memory whose declared sizes or inner references
 * ask a reader for far more work than their byte count suggests. Binary fields and text are
 * appended to a byte vector in file order. The PDF builders extend the four objects of onePage and
 * pass them to pdfFile, where an object's position in the vector decides its number. The MXF
 * builder joins its sets through labels computed from small ids, so a reference can be written
 * before or without its target.
 */
#include "support/HostileMediaShapes.h"

#include "support/MxfWriter.h"

#include <string>
#include <vector>

#include <zlib.h>

namespace velloc::test {

using namespace velloc::test::mxf;

namespace {

// Puts the id big-endian into the last four bytes, so equal ids give equal labels and different
// ids different ones; 0x100000 ends in 00 10 00 00. A reference is made by calling this again with
// the target's id.
Label instanceLabel(std::uint32_t n) {
    Label l{};
    l[0] = 0xCC;
    l[12] = static_cast<std::uint8_t>(n >> 24);
    l[13] = static_cast<std::uint8_t>(n >> 16);
    l[14] = static_cast<std::uint8_t>(n >> 8);
    l[15] = static_cast<std::uint8_t>(n);
    return l;
}

// Takes the entries by value because it puts the set's own instance label in front of them, the
// label by which other sets refer to it.
void addSet(MxfFileBuilder &b, std::uint8_t classByte, std::uint32_t id,
            std::vector<std::pair<std::uint16_t, corvane::Bytes>> entries) {
    entries.insert(entries.begin(), {0x3C0A, labelBytes(instanceLabel(id))});
    b.packet(setKey(0x01, classByte), localSetValue(entries), 4);
}

void put16le(corvane::Bytes &out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32le(corvane::Bytes &out, std::uint32_t v) {
    put16le(out, static_cast<std::uint16_t>(v));
    put16le(out, static_cast<std::uint16_t>(v >> 16));
}

void append(corvane::Bytes &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
}

// `length` zeros in the zlib format, made without deflating them all: one
// mebibyte is deflated with a full flush, which leaves a piece that refers to
// nothing before it, and that piece is repeated.
corvane::Bytes zlibZeros(std::uint64_t length) {
    // The result is a two-byte header, the repeated piece, a closing tail and the checksum. For
    // 4,000,000 zeros the piece goes in 3 times (3,145,728 bytes) and the tail covers the other
    // 854,272.
    constexpr std::size_t pieceLength = 1u << 20;
    const std::vector<std::uint8_t> zeros(pieceLength, 0);
    auto rawDeflate = [](const std::uint8_t *data, std::size_t size, int flush) {
        z_stream z{};
        // Negative window bits give raw deflate data with no header or checksum of its own, which
        // is needed because the pieces are joined inside one zlib stream.
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        // The bound plus some room for the flush marker lets a single deflate call take the whole
        // input and write all its output.
        corvane::Bytes out(deflateBound(&z, size) + 64);
        z.next_in = const_cast<std::uint8_t *>(data);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    // A full flush ends on a byte boundary and does not mark the last block, so copies can follow
    // one another directly.
    const corvane::Bytes piece = rawDeflate(zeros.data(), pieceLength, Z_FULL_FLUSH);
    const uLong pieceSum = adler32(adler32(0, nullptr, 0), zeros.data(), pieceLength);
    corvane::Bytes out{0x78, 0xDA};
    uLong sum = adler32(0, nullptr, 0);
    std::uint64_t left = length;
    for (; left >= pieceLength; left -= pieceLength) {
        out.insert(out.end(), piece.begin(), piece.end());
        // Works out the checksum of the joined data from the two sums and the piece's length, so
        // the zeros need not be run through again for each copy.
        sum = adler32_combine(sum, pieceSum, pieceLength);
    }
    // The rest, ending the stream.
    const corvane::Bytes tail = rawDeflate(zeros.data(), static_cast<std::size_t>(left), Z_FINISH);
    out.insert(out.end(), tail.begin(), tail.end());
    sum = adler32_combine(sum, adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(left)),
                          static_cast<z_off_t>(left));
    // The zlib format stores its checksum with the highest byte first, unlike the little-endian
    // helpers above.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

// A PDF from its numbered objects' bodies (object 1 is the catalog), with a
// cross-reference table at the offsets written.
corvane::Bytes pdfFile(const std::vector<corvane::Bytes> &objects) {
    corvane::Bytes out;
    append(out, "%PDF-1.4\n");
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object's header is written, because the table must point at the "1 0
        // obj" line; the first object starts at 9, just after "%PDF-1.4" and its newline.
        offsets.push_back(out.size());
        append(out, std::to_string(i + 1) + " 0 obj\n");
        out.insert(out.end(), objects[i].begin(), objects[i].end());
        append(out, "\nendobj\n");
    }
    const std::size_t xref = out.size();
    // The count is one more than the number of objects, for the free entry 0 that heads the table.
    append(out, "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n");
    for (std::size_t offset : offsets) {
        std::string line = std::to_string(offset);
        // Table entries have a fixed width of 20 bytes, so the offset is padded to ten digits: 9
        // becomes 0000000009.
        line.insert(0, 10 - line.size(), '0');
        append(out, line + " 00000 n \n");
    }
    append(out, "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                    std::to_string(xref) + "\n%%EOF\n");
    return out;
}

corvane::Bytes text(const std::string &s) {
    return corvane::Bytes(s.begin(), s.end());
}

// The declared length covers the data alone; the newline before "endstream" is not counted.
corvane::Bytes stream(const std::string &dictionary, const corvane::Bytes &data) {
    corvane::Bytes out =
        text("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    out.insert(out.end(), data.begin(), data.end());
    append(out, "\nendstream");
    return out;
}

// Catalog, pages and one 100-point page with these resources and contents
// (objects 1 to 4).
std::vector<corvane::Bytes> onePage(const std::string &resources, const std::string &contents) {
    // Further objects appended by a caller start at number 5, which is why the callers' resources
    // name "5 0 R".
    return {
        text("<< /Type /Catalog /Pages 2 0 R >>"),
        text("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        text("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources +
             " /Contents 4 0 R >>"),
        stream("", text(contents)),
    };
}

} // namespace

// The directory gives the size twice, with first in the early entries and second in the late ones,
// so the size a reader sees depends on which duplicate it keeps. The strip unpacks to stripBytes
// zeros whatever the two sizes are.
corvane::Bytes tiffWithDuplicateSizeTags(std::uint32_t first, std::uint32_t second, std::size_t stripBytes) {
    const std::vector<std::uint8_t> zeros(stripBytes, 0);
    uLongf stripLength = compressBound(static_cast<uLong>(stripBytes));
    corvane::Bytes strip(stripLength);
    // On entry stripLength is the room available, on return the bytes written, so the resize drops
    // the unused end.
    compress2(strip.data(), &stripLength, zeros.data(), static_cast<uLong>(stripBytes), Z_BEST_COMPRESSION);
    strip.resize(stripLength);

    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    constexpr std::uint16_t shortType = 3, longType = 4;
    const std::uint32_t entries = 11;
    // The strip follows the 8-byte header, the 2-byte count, 11 entries of 12 bytes and the 4-byte
    // link to the next directory: 8 + 2 + 132 + 4 = 146. Adding an entry means raising the count
    // above, or this offset is wrong.
    const std::uint32_t stripOffset = 8 + 2 + entries * 12 + 4;
    const Entry directory[entries] = {
        {256, longType, first},                                    // ImageWidth
        {257, longType, first},                                    // ImageLength
        {258, shortType, 8},                                       // BitsPerSample
        {259, shortType, 8},                                       // Compression: deflate
        {262, shortType, 1},                                       // PhotometricInterpretation: black is zero
        {273, longType, stripOffset},                              // StripOffsets
        {277, shortType, 1},                                       // SamplesPerPixel
        {278, longType, first},                                    // RowsPerStrip
        {279, longType, static_cast<std::uint32_t>(strip.size())}, // StripByteCounts
        {256, longType, second},                                   // ImageWidth again
        {257, longType, second},                                   // ImageLength again
    };
    corvane::Bytes out{'I', 'I', 42, 0};
    put32le(out, 8);
    put16le(out, entries);
    for (const Entry &e : directory) {
        put16le(out, e.tag);
        put16le(out, e.type);
        put32le(out, 1);
        // The value field is 4 bytes wide; in little-endian order a short fills the first two and
        // the rest is padding.
        if (e.type == shortType) {
            put16le(out, static_cast<std::uint16_t>(e.value));
            put16le(out, 0);
        } else {
            put32le(out, e.value);
        }
    }
    put32le(out, 0); // no further directory
    out.insert(out.end(), strip.begin(), strip.end());
    return out;
}

// The text barely grows with octaves, while the filter adds a layer of noise per octave over a 900
// by 900 area, 810,000 pixels.
corvane::Bytes svgTurbulence(int octaves) {
    return text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"900\"><filter id=\"f\">"
                "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"" +
                std::to_string(octaves) +
                "\"/></filter><rect width=\"900\" height=\"900\" filter=\"url(#f)\"/></svg>");
}

// The page draws object 5 once, and each level but the last draws the next one fanOut times, so
// the innermost form is drawn fanOut to the power depth - 1 times: depth 3 and fanOut 10 give 100
// draws from 7 objects. Depth must be at least 1 for object 5 to exist.
corvane::Bytes pdfNestedForms(int depth, int fanOut) {
    std::vector<corvane::Bytes> objects = onePage("<< /XObject << /F 5 0 R >> >>", "/F Do");
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        std::string draws;
        for (int i = 0; i < fanOut; ++i)
            draws += "/F Do ";
        // Level 0 is object 5, so the form below a level is object 6 + level. The name /F is
        // reused, but each form's own resources bind it to the next object.
        const std::string resources =
            last ? "" : " /Resources << /XObject << /F " + std::to_string(6 + level) + " 0 R >> >>";
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]" + resources,
                                 text(last ? "0 0 1 1 re f" : draws)));
    }
    return pdfFile(objects);
}

corvane::Bytes pdfWithOneImage(std::uint32_t side) {
    std::vector<corvane::Bytes> objects =
        onePage("<< /XObject << /Im 5 0 R >> >>", "q 100 0 0 100 0 0 cm /Im Do Q");
    // One 8-bit grey sample per pixel means side * side bytes of image data. The product is taken
    // in 64 bits, as a side of 70,000 already gives 4,900,000,000.
    objects.push_back(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                                 std::to_string(side) +
                                 " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                             zlibZeros(std::uint64_t(side) * side)));
    return pdfFile(objects);
}

// The preface leads to the storage, the package and the first descriptor. Every descriptor carries
// the same list, which starts with the descriptors themselves, so following the references goes
// round in circles and meets the same sets again and again. With 1,000 descriptors and 3,000
// dangling references there are 4,000,000 references in all.
corvane::Bytes mxfDescriptorWebFile(std::uint16_t descriptors, std::uint32_t danglingRefs) {
    constexpr std::uint32_t preface = 1, storage = 2, package = 3, firstDescriptor = 100;
    // Descriptor ids end at 100 + 65,534 at most, well below this value, so a dangling label never
    // matches a set in the file.
    constexpr std::uint32_t firstDangling = 0x100000;
    MxfFileBuilder b;
    addSet(b, 0x2f, preface, {{0x3B03, labelBytes(instanceLabel(storage))}});
    addSet(b, 0x18, storage, {{0x1901, batch({instanceLabel(package)})}});
    addSet(b, 0x37, package, {{0x4701, labelBytes(instanceLabel(firstDescriptor))}});
    std::vector<Label> list;
    for (std::uint32_t d = 0; d < descriptors; ++d)
        list.push_back(instanceLabel(firstDescriptor + d));
    for (std::uint32_t r = 0; r < danglingRefs; ++r)
        list.push_back(instanceLabel(firstDangling + r));
    // A local set entry holds at most 65,535 bytes: longer lists are cut to
    // what one entry can carry.
    const std::size_t fit = (65535 - 8) / 16;
    if (list.size() > fit)
        list.resize(fit);
    const corvane::Bytes web = batch(list);
    for (std::uint32_t d = 0; d < descriptors; ++d)
        addSet(b, 0x44, firstDescriptor + d, {{0x3F01, web}});
    return b.bytes();
}

} // namespace velloc::test
