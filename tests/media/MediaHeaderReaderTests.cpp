/*
 * Checks the reader that takes the declared audio size, the payload offset and the block alignment
 * from the head of WAVE, AIFF, AIFC and OP-Atom MXF files. The format tests build rows of file
 * pieces with an expected header; expectHeaders writes them one after another to the same
 * temporary path and compares what headerOfFile reads back. Many expected offsets are written as
 * sums of chunk sizes, which show the path through the file. An expected nullopt means that no
 * header may be reported. The last test leaves the formats aside and covers the size of an open
 * descriptor.
 */
#include "Velloc/media/MediaHeaderReader.h"

#include "Corvane/storage/base/UniqueFd.h"

#include "support/MediaWriter.h"
#include "support/MxfWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <unistd.h>

namespace velloc {

// Internal linkage: each test program may print headers its own way.
[[maybe_unused]] static void PrintTo(const MediaHeader &h, std::ostream *os) {
    *os << "{bytes " << h.declaredAudioBytes << ", offset " << h.payloadOffset << ", align "
        << (h.blockAlign ? std::to_string(*h.blockAlign) : "none") << "}";
}

namespace {

namespace fs = std::filesystem;
namespace mw = velloc::test::media;
namespace mxf = velloc::test::mxf;
using corvane::Bytes;
using mw::Chunk;

// Owns a fresh folder and removes it with its contents at the end. A failed mkdtemp leaves path_
// empty, which expectHeaders tests before writing and the destructor before removing.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velloc-media-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// Opens the file as the probe does and reads its header with the size of the
// open descriptor.
std::optional<MediaHeader> headerOfFile(const fs::path &path) {
    // O_NONBLOCK keeps the open from waiting where a path is a FIFO; for the regular files written
    // here it makes no difference.
    const corvane::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::optional<MediaHeader> header;
    if (auto size = openFileSize(fd.get()))
        header = readMediaHeader(fd.get(), *size);
    return header;
}

// The pieces are pairs of file offset and bytes, and gaps between them are allowed. Rows that
// leave size at 0 get their length from the pieces alone.
struct FileCase {
    std::string name;
    std::vector<std::pair<std::uint64_t, Bytes>> pieces;
    std::uint64_t size = 0;
    std::optional<MediaHeader> expected;
};

void expectHeaders(const std::vector<FileCase> &cases) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    for (const FileCase &c : cases) {
        const fs::path path = dir.path() / "media";
        mw::writeSparseFile(path, c.pieces, c.size);
        EXPECT_EQ(headerOfFile(path), c.expected) << c.name;
    }
}

MediaHeader header(std::int64_t bytes, std::int64_t offset, std::optional<int> blockAlign) {
    return {.declaredAudioBytes = bytes, .payloadOffset = offset, .blockAlign = blockAlign};
}

Bytes samples(std::size_t n) {
    return Bytes(n, 0x11);
}

// Keeps the declared size apart from what is written: data(96000) states 96,000 bytes but writes
// 16, and the reader is expected to report the stated number.
Chunk data(std::uint32_t declared, std::size_t written = 16) {
    return {"data", samples(written), declared};
}

// Without a blockAlign the expected alignment follows from the other numbers, 2 channels of 32
// bits giving 8; a row that passes one, such as 0, tests the field itself.
mw::WaveFormat format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                      std::optional<std::uint16_t> blockAlign = std::nullopt) {
    mw::WaveFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.blockAlign = blockAlign;
    return f;
}

// RIFF header 12 bytes, a 16-byte "fmt " chunk: the data chunk starts at 36.
Bytes wave(const mw::WaveFormat &format, std::uint32_t declared) {
    return mw::riffFile({mw::waveFormatChunk(format), data(declared)});
}

// Offsets add up from 12. In the row with odd chunks, LIST takes 8 + 3 + 1 = 12 bytes, fmt 24 and
// bext 8 + 5 + 1 = 14, so the samples start at 12 + 12 + 24 + 14 + 8 = 70. A compressed tag, an
// alignment field of 0 or a short or late fmt chunk costs only the alignment, whereas a data size
// of 0 or 0xFFFFFFFF leaves no header at all.
TEST(MediaHeaderReader, WaveHeaders) {
    const mw::WaveFormat pcm;
    const auto extensible = [](std::uint16_t channels, std::uint16_t bits) {
        return format(0xFFFE, channels, bits);
    };
    Bytes riffNotWave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'X', 0, 0, 0, 0};
    Bytes fifteen = riffNotWave;
    fifteen.resize(15);
    // A leading chunk with data to its end takes the file past 4096 bytes, so
    // every chunk after it costs a read of its own.
    const auto manyChunks = [](int count) {
        // fmt ends at 36 and JUNK at 36 + 8 + 5000 = 5044.
        std::vector<Chunk> chunks{mw::waveFormatChunk({}), {"JUNK", Bytes(5000, 0), std::nullopt}};
        // Each LIST takes 10 bytes and one read, and the data chunk needs one read more. 11 of
        // them make 12 reads and put the samples at 5044 + 110 + 8 = 5162; with 12 the data chunk
        // would need the 13th.
        for (int i = 0; i < count; ++i)
            chunks.push_back({"LIST", Bytes(2, 0), std::nullopt});
        chunks.push_back(data(96000));
        return mw::riffFile(chunks);
    };
    // The extensible form's format chunk is 40 bytes: data at 60.
    expectHeaders({
        {"15 bytes", {{0, fifteen}}, 0, std::nullopt},
        {"RIFF without WAVE", {{0, riffNotWave}}, 0, std::nullopt},
        {"PCM, data declared beyond the file", {{0, wave(pcm, 96000)}}, 0, header(96000, 44, 4)},
        {"data size 0xFFFFFFFF", {{0, wave(pcm, 0xFFFFFFFF)}}, 0, std::nullopt},
        {"data size 0", {{0, wave(pcm, 0)}}, 0, std::nullopt},
        {"IEEE float", {{0, wave(format(3, 2, 32), 800)}}, 0, header(800, 44, 8)},
        {"extensible, block align 4", {{0, wave(extensible(2, 16), 400)}}, 0, header(400, 68, 4)},
        {"extensible, block align 1", {{0, wave(extensible(1, 8), 400)}}, 0, header(400, 68, 1)},
        {"extensible, block align 3", {{0, wave(extensible(1, 24), 400)}}, 0, header(400, 68, 3)},
        {"extensible, block align 2", {{0, wave(extensible(1, 16), 400)}}, 0, header(400, 68, 2)},
        {"compressed format tag", {{0, wave(format(2, 2, 16, 2048), 400)}}, 0, header(400, 44, std::nullopt)},
        {"block align field 0", {{0, wave(format(1, 2, 16, 0), 400)}}, 0, header(400, 44, std::nullopt)},
        {"fmt after data is not seen",
         {{0, mw::riffFile({data(400, 400), mw::waveFormatChunk(pcm)})}},
         0,
         header(400, 20, std::nullopt)},
        {"odd chunks are padded",
         {{0, mw::riffFile({{"LIST", Bytes(3, 1), std::nullopt},
                            mw::waveFormatChunk(pcm),
                            {"bext", Bytes(5, 1), std::nullopt},
                            data(400)})}},
         0,
         header(400, 12 + 12 + 24 + 14 + 8, 4)},
        // The walk ends past the file's end; the RIFF size (0xFFFFFFFF here)
        // then says the file was cut.
        {"a chunk size reaching past 4 GiB",
         {{0, mw::riffFile({{"JUNK", Bytes(8, 0), 0xFFFFFFF0}, data(400)})}},
         0,
         MediaHeader{0xFFFFFFFFLL + 8 - 12, 12, std::nullopt}},
        // A "fmt " chunk shorter than its fields: the next chunk's header and
        // body once stood in for them, here a PCM tag, 2 channels and a block
        // alignment of 3.
        {"zero-length fmt",
         {{0, mw::riffFile({{"fmt ", {}, std::nullopt},
                            {std::string("\x01\x00\x02\x00", 4), Bytes{0, 0, 0, 0, 3, 0, 0, 0}, std::nullopt},
                            data(400)})}},
         0,
         header(400, 12 + 8 + 16 + 8, std::nullopt)},
        {"fmt of 14 bytes",
         {{0, mw::riffFile({{"fmt ", Bytes(14, 1), std::nullopt}, data(400)})}},
         0,
         header(400, 12 + 22 + 8, std::nullopt)},
        {"12 reads past the leading bytes", {{0, manyChunks(11)}}, 0, header(96000, 5044 + 11 * 10 + 8, 4)},
        {"a 13th read is refused", {{0, manyChunks(12)}}, 0, std::nullopt},
    });
}

TEST(MediaHeaderReader, WaveDataChunkAt16MiBIsTheLastOneRead) {
    // fmt at 12, a JUNK chunk at 36 declared to fill the file up to the data
    // chunk, which is written there on a sparse file.
    const std::int64_t limit = 16 * 1024 * 1024;
    // The JUNK size counts from the end of its own header: for data at 16,777,216 it is 44 less,
    // 16,777,172. Offsets have to be even, since an odd size would call for a padding byte and
    // move the next chunk; hence the refused case lies 2 bytes further on, not 1.
    const auto at = [](std::int64_t dataOffset) {
        const auto junk = static_cast<std::uint32_t>(dataOffset - 36 - 8);
        Bytes head = mw::riffFile({mw::waveFormatChunk({}), {"JUNK", {}, junk}});
        Bytes tail = mw::chunkBytes(data(96000), mw::Endian::little);
        // Only the two ends are written. The limit concerns the start of the data chunk, so
        // samples at the limit + 8 are still accepted.
        return std::vector<std::pair<std::uint64_t, Bytes>>{{0, head}, {dataOffset, tail}};
    };
    expectHeaders({
        {"data at 16 MiB", at(limit), 0, header(96000, limit + 8, 4)},
        {"data past 16 MiB", at(limit + 2), 0, std::nullopt},
    });
}

// SSND has 8 bytes of its own fields before the samples: hence the + 16 in the offsets, and a
// declared 1008 means 1000 bytes of audio. The alignment is channels times bytes per sample, 2
// times 3 = 6 for 24-bit stereo. 32,768 channels times 3 make 98,304, over the 65,535 of a 16-bit
// field, and give none, while 1,024 times 8 = 8,192 is reported.
TEST(MediaHeaderReader, AiffAndAifcHeaders) {
    const Chunk stereo24 = mw::aiffCommonChunk(2, 1000, 24);
    // The type decides whether an alignment may be worked out: sowt and NONE are uncompressed,
    // while for an unknown type channels and bits prove nothing.
    const auto aifc = [](std::uint16_t channels, std::uint16_t bits, const std::string &type) {
        return mw::formFile(
            {mw::aiffCommonChunk(channels, 10, bits, 48000, type), mw::soundDataChunk(samples(40))}, "AIFC");
    };
    // COMM is 18 bytes in AIFF (SSND at 38) and 22 + 10 for the AIFC name
    // "not named" (SSND at 52).
    Bytes shortComm = mw::formFile(
        {{"COMM", Bytes{0, 2, 0, 0, 0, 10, 0, 16}, std::nullopt}, mw::soundDataChunk(samples(40))}, "AIFF");
    // The form says AIFC, but its COMM has only the 18 bytes of plain AIFF. These 16-bit stereo
    // numbers would give 4, yet without a compression type no alignment is expected.
    Bytes aifcWithoutType =
        mw::formFile({mw::aiffCommonChunk(2, 10, 16), mw::soundDataChunk(samples(40))}, "AIFC");
    expectHeaders({
        {"24-bit stereo, SSND 1008",
         {{0, mw::formFile({stereo24, mw::soundDataChunk(samples(100), 1008)}, "AIFF")}},
         0,
         header(1000, 38 + 16, 6)},
        {"sowt", {{0, aifc(2, 16, "sowt")}}, 0, header(40, 52 + 16, 4)},
        {"NONE, 8-bit mono", {{0, aifc(1, 8, "NONE")}}, 0, header(40, 52 + 16, 1)},
        {"unknown compression", {{0, aifc(2, 16, "ABCD")}}, 0, header(40, 52 + 16, std::nullopt)},
        {"short COMM", {{0, shortComm}}, 0, header(40, 28 + 16, std::nullopt)},
        {"AIFC COMM without a compression type",
         {{0, aifcWithoutType}},
         0,
         header(40, 38 + 16, std::nullopt)},
        {"odd chunk before SSND",
         {{0, mw::formFile({stereo24, {"NAME", Bytes(5, 'a'), std::nullopt}, mw::soundDataChunk(samples(12))},
                           "AIFF")}},
         0,
         header(12, 38 + 14 + 16, 6)},
        // Formats no file can hold give no block alignment: a frame past
        // what a 16-bit alignment field states, or samples wider than 64 bits.
        {"65,535 channels of 65,535 bits",
         {{0,
           mw::formFile({mw::aiffCommonChunk(65535, 10, 65535), mw::soundDataChunk(samples(40))}, "AIFF")}},
         0,
         header(40, 38 + 16, std::nullopt)},
        {"2 channels of 72 bits",
         {{0, mw::formFile({mw::aiffCommonChunk(2, 10, 72), mw::soundDataChunk(samples(40))}, "AIFF")}},
         0,
         header(40, 38 + 16, std::nullopt)},
        {"32,768 channels of 24 bits",
         {{0, mw::formFile({mw::aiffCommonChunk(32768, 10, 24), mw::soundDataChunk(samples(40))}, "AIFF")}},
         0,
         header(40, 38 + 16, std::nullopt)},
        {"1,024 channels of 64 bits",
         {{0, mw::formFile({mw::aiffCommonChunk(1024, 10, 64), mw::soundDataChunk(samples(40))}, "AIFF")}},
         0,
         header(40, 38 + 16, 8192)},
        {"SSND of 8 bytes", {{0, mw::formFile({stereo24, mw::soundDataChunk({})}, "AIFF")}}, 0, std::nullopt},
        {"COMM after SSND is not seen",
         {{0, mw::formFile({mw::soundDataChunk(samples(12)), stereo24}, "AIFF")}},
         0,
         header(12, 12 + 16, std::nullopt)},
        {"FORM of another kind",
         {{0, mw::formFile({stereo24, mw::soundDataChunk(samples(12))}, "8SVX")}},
         0,
         std::nullopt},
    });
}

TEST(MediaHeaderReader, OpAtomMxfHeaders) {
    const auto be16 = mxf::be16;
    const auto be32 = mxf::be32;
    // Two channels of 24 bits would make 6 bytes, but tag 3D0A states 4; the expected 4 shows that
    // the stated alignment comes first.
    const Bytes align4 =
        mxf::soundDescriptor(0x48, {{0x3D07, be32(2)}, {0x3D01, be32(24)}, {0x3D0A, be16(4)}});
    // Without 3D0A the alignment is worked out: 2 times 24 / 8 = 6.
    const Bytes channelsAndBits = mxf::soundDescriptor(0x42, {{0x3D07, be32(2)}, {0x3D01, be32(24)}});
    const Bytes onlyChannels = mxf::soundDescriptor(0x42, {{0x3D07, be32(2)}});
    // A stated 0 is not replaced by the 6 that channels and bits would give; the row expects no
    // alignment.
    const Bytes alignZero =
        mxf::soundDescriptor(0x48, {{0x3D07, be32(2)}, {0x3D01, be32(24)}, {0x3D0A, be16(0)}});
    // No sound descriptor: alone it leaves the alignment unknown, and in front of a descriptor it
    // has to be passed over.
    const Bytes otherSet = mxf::klv(mxf::setKey(0x01, 0x2f), mxf::localSetValue({{0x3B02, Bytes(8, 0)}}));
    const Bytes fill = mxf::klv(mxf::label("060e2b34-0101-0102-0301-021001000000"), Bytes(40, 0));

    struct Case {
        std::string name;
        mxf::OpAtomAudio file;
        bool hasHeader;
        std::optional<int> blockAlign;
    };
    // The essence length states 96,000 bytes while 64 are written, so the accepted cases show that
    // the declared length is reported. Later cases alter only what they test.
    const auto audio = [&](std::vector<Bytes> metadata) {
        mxf::OpAtomAudio f;
        f.metadata = std::move(metadata);
        f.declaredEssenceBytes = 96000;
        f.essence = samples(64);
        return f;
    };
    std::vector<Case> cases;
    cases.push_back({"wave descriptor with 3D0A", audio({align4}), true, 4});
    cases.push_back({"only 3D07 and 3D01", audio({otherSet, channelsAndBits}), true, 6});
    cases.push_back({"only 3D07", audio({onlyChannels}), true, std::nullopt});
    cases.push_back({"3D0A of 0", audio({alignZero}), true, std::nullopt});
    cases.push_back({"no descriptor", audio({otherSet}), true, std::nullopt});
    {
        // The fill is left out of the byte counts, so these do not lead to the element and it has
        // to be searched for.
        Case c{"element found by the backward scan", audio({align4}), true, 4};
        c.file.uncountedFill = fill;
        cases.push_back(c);
    }
    {
        Case c{"index counted before the element", audio({align4}), true, 4};
        c.file.index = fill;
        cases.push_back(c);
    }
    {
        Case c{"OP1a", audio({align4}), false, std::nullopt};
        c.file.operationalPattern = mxf::opLabel(1, 1);
        cases.push_back(c);
    }
    {
        Case c{"essence length 0", audio({align4}), false, std::nullopt};
        c.file.declaredEssenceBytes = 0;
        cases.push_back(c);
    }
    // 87 is one byte short of the 88 that a partition pack's fixed fields take; 4,194,305 is 4 MiB
    // plus one.
    for (std::uint64_t length : {87ull, 4194305ull}) {
        Case c{"partition pack length " + std::to_string(length), audio({align4}), false, std::nullopt};
        c.file.declaredPackLength = length;
        cases.push_back(c);
    }
    // The bound holds for the sum as well: 3,000,000 and 1,194,305 are each below 4 MiB, but
    // together one byte over it.
    for (auto [h, i] : {std::pair{4194305ull, 0ull}, {0ull, 4194305ull}, {3000000ull, 1194305ull}}) {
        Case c{"header and index counts " + std::to_string(h) + ", " + std::to_string(i), audio({align4}),
               false, std::nullopt};
        c.file.headerByteCount = h;
        c.file.indexByteCount = i;
        cases.push_back(c);
    }

    std::vector<FileCase> files;
    for (const Case &c : cases) {
        const Bytes bytes = mxf::opAtomAudioFile(c.file);
        std::optional<MediaHeader> expected;
        if (c.hasHeader) // the element's value is the last thing written
            expected =
                header(96000, static_cast<std::int64_t>(bytes.size() - c.file.essence.size()), c.blockAlign);
        files.push_back({c.name, {{0, bytes}}, 0, expected});
    }
    expectHeaders(files);
}

// A file cut inside its header still tells how long it should be: the RIFF
// or FORM size covers the whole file, a closed MXF header partition names
// where its footer starts. That is what the header declares (no frame size:
// nothing can be measured in it), and only when the file stops short of it.
TEST(MediaHeaderReader, AFileCutInsideItsHeaderDeclaresItsContainersEnd) {
    auto le32 = [](std::uint32_t v) {
        return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
    auto be32 = [](std::uint32_t v) {
        return Bytes{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    auto joined = [](std::vector<Bytes> parts) {
        Bytes out;
        for (const Bytes &part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // "RIFF", its size, "WAVE", a 16-byte "fmt " chunk and the first half of
    // the "data" chunk's header: 40 bytes.
    const Bytes fmt = mw::chunkBytes(mw::waveFormatChunk({}), mw::Endian::little);
    // A RIFF or FORM size leaves out the first 8 bytes, so this file should end at 264,636 + 8 =
    // 264,644; counted from offset 12, that declares 264,632 bytes. In the second row 32 + 8 = 40
    // is just the file's length, so nothing is missing and no header comes back. The FORM row
    // gives 100,000 + 8 - 12 = 99,996.
    const Bytes cutWave = joined({text("RIFF"), le32(264636), text("WAVE"), fmt, text("data")});
    ASSERT_EQ(cutWave.size(), 40u);
    const Bytes cutAiff = joined({text("FORM"), be32(100000), text("AIFF"), text("COMM"), be32(18)});
    const std::vector<FileCase> cases{
        {"a WAVE cut to 40 bytes", {{0, cutWave}}, 40, MediaHeader{264632, 12, std::nullopt}},
        {"a WAVE as long as its RIFF size, without audio",
         {{0, joined({text("RIFF"), le32(32), text("WAVE"), fmt, text("data")})}},
         40,
         std::nullopt},
        {"an AIFF cut inside its COMM chunk", {{0, cutAiff}}, 20, MediaHeader{99996, 12, std::nullopt}},
        {"a RIFF size near 4 GiB, cut inside the fmt chunk",
         {{0, joined({text("RIFF"), le32(0xFFFFFFF0u), text("WAVE"), text("fmt "), le32(16)})}},
         20,
         MediaHeader{0xFFFFFFF0LL - 4, 12, std::nullopt}},
    };
    expectHeaders(cases);

    // An OP-Atom file written by ffmpeg: 5,760 bytes of 24-bit mono audio,
    // its footer partition at 11,776.
    std::ifstream in(std::string(VELLOC_SOURCE_DIR) + "/tests/fixtures/mxf/opatom-audio.mxf",
                     std::ios::binary);
    const Bytes mxfFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fixture that cannot be opened reads as empty, so this also stops the test before the cuts
    // below index past the end.
    ASSERT_EQ(mxfFile.size(), 12857u);
    std::vector<FileCase> mxfCases;
    // The essence ends at 5,657 + 5,760 = 11,417, so the cut to 8,000 falls inside the audio; the
    // declared length and the alignment are still expected unchanged.
    for (std::uint64_t size : {std::uint64_t{12857}, std::uint64_t{8000}}) // essence key still there
        mxfCases.push_back(
            {"OP-Atom of " + std::to_string(size) + " bytes",
             {{0, Bytes(mxfFile.begin(), mxfFile.begin() + static_cast<std::ptrdiff_t>(size))}},
             size,
             MediaHeader{5760, 5657, 3}});
    // Both cuts lie before the essence at 5,657, so the footer's position is what remains: 11,776
    // - 124 = 11,652 bytes from offset 124. The shorter file even ends before that offset.
    for (std::uint64_t size : {std::uint64_t{5000}, std::uint64_t{100}}) // cut before the essence
        mxfCases.push_back(
            {"OP-Atom cut to " + std::to_string(size) + " bytes",
             {{0, Bytes(mxfFile.begin(), mxfFile.begin() + static_cast<std::ptrdiff_t>(size))}},
             size,
             MediaHeader{11776 - 124, 124, std::nullopt}});
    expectHeaders(mxfCases);
}

TEST(MediaHeaderReader, FileSizeComesFromTheOpenDescriptor) {
    TempDir dir;
    const fs::path file = dir.path() / "a.wav";
    mw::writeSparseFile(file, {{0, Bytes(10, 1)}}, 5000);
    const corvane::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // Opening a folder for reading succeeds, so openFileSize itself has to refuse it.
    const corvane::UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_TRUE(folder);
    // The path now names another file; the descriptor still reads the first.
    fs::remove(file);
    // Three bytes, so that a size taken through the path would show as 3 instead of 5,000.
    mw::writeFile(file, Bytes(3, 1));
    EXPECT_EQ(openFileSize(fd.get()), 5000);
    EXPECT_EQ(openFileSize(folder.get()), std::nullopt);
    EXPECT_EQ(openFileSize(-1), std::nullopt);
}

} // namespace
} // namespace velloc
