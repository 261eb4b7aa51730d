/*
 * Assembles WAVE and AIFF files in memory and writes byte vectors to disk. The format-specific
 * functions return Chunk values, which riffFile and formFile pass to one shared groupFile; the two
 * differ in group id and byte order, and the order travels as an Endian argument down to put16.
 * Sizes come from the chunk bodies unless a chunk declares its own. writeSparseFile is independent
 * of the formats and places any bytes at given offsets.
 */
#include "support/MediaWriter.h"

#include "Corvane/storage/base/UniqueFd.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

using corvane::Bytes;

namespace velloc::test::media {
namespace {

void put16(Bytes &out, std::uint16_t v, Endian e) {
    if (e == Endian::little)
        out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    else
        out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Orders the halves here and leaves the bytes within each to put16: 0x11223344 becomes 44 33 22 11
// in little-endian and 11 22 33 44 in big-endian.
void put32(Bytes &out, std::uint32_t v, Endian e) {
    if (e == Endian::little) {
        put16(out, static_cast<std::uint16_t>(v), e);
        put16(out, static_cast<std::uint16_t>(v >> 16), e);
    } else {
        put16(out, static_cast<std::uint16_t>(v >> 16), e);
        put16(out, static_cast<std::uint16_t>(v), e);
    }
}

// Shorter ids must come with their padding, as "fmt " does with its space; any other length would
// shift every field after it.
void putID(Bytes &out, const std::string &id) {
    if (id.size() != 4)
        throw std::invalid_argument("a chunk id has four characters");
    out.insert(out.end(), id.begin(), id.end());
}

std::uint32_t declaredSize(const Chunk &c) {
    return c.declaredSize ? *c.declaredSize : static_cast<std::uint32_t>(c.body.size());
}

Bytes groupFile(const char *group, const std::vector<Chunk> &chunks, const std::string &formType, Endian e) {
    // Starts at 4 for the form type, which the outer size counts, unlike the group id and the size
    // field itself.
    std::uint64_t total = 4;
    Bytes body;
    for (const Chunk &c : chunks) {
        const std::uint64_t size = declaredSize(c);
        // A chunk declaring 5 bytes adds 8 + 5 + 1 pad = 14. The sum is kept in 64 bits so that
        // chunks declaring sizes near 4 GB reach the cap below instead of wrapping to a small
        // number.
        total += 8 + size + (size & 1);
        Bytes b = chunkBytes(c, e);
        body.insert(body.end(), b.begin(), b.end());
    }
    Bytes out;
    putID(out, group);
    put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFF)), e);
    putID(out, formType);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The 80-bit IEEE extended form of a whole number: sign and exponent (bias
// 16383), then a 64-bit mantissa with an explicit leading one.
Bytes extended80(std::uint32_t value) {
    Bytes out(10, 0);
    if (value == 0)
        return out;
    // Finds the highest set bit; zero has returned above, as the search would find no bit in it.
    // For 48000 (0xBB80) that is bit 15, so the exponent field is 16398 (0x400E) and the shift by
    // 48 puts the leading one at the top: 40 0E BB 80, then six zero bytes.
    int exponent = 31;
    while (!(value & (1u << exponent)))
        --exponent;
    const std::uint16_t se = static_cast<std::uint16_t>(16383 + exponent);
    const std::uint64_t mantissa = static_cast<std::uint64_t>(value) << (63 - exponent);
    out[0] = static_cast<std::uint8_t>(se >> 8);
    out[1] = static_cast<std::uint8_t>(se);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = static_cast<std::uint8_t>(mantissa >> (56 - 8 * i));
    return out;
}

} // namespace

Bytes chunkBytes(const Chunk &chunk, Endian endian) {
    Bytes out;
    putID(out, chunk.id);
    put32(out, declaredSize(chunk), endian);
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    // Padding goes by the bytes written, not the declared size: a 4-byte body declaring 101 gets
    // no pad byte.
    if (chunk.body.size() % 2)
        out.push_back(0);
    return out;
}

Bytes riffFile(const std::vector<Chunk> &chunks, const std::string &formType) {
    return groupFile("RIFF", chunks, formType, Endian::little);
}

Bytes formFile(const std::vector<Chunk> &chunks, const std::string &formType) {
    return groupFile("FORM", chunks, formType, Endian::big);
}

Chunk waveFormatChunk(const WaveFormat &f) {
    const auto e = Endian::little;
    const std::uint16_t align =
        f.blockAlign ? *f.blockAlign : static_cast<std::uint16_t>(f.channels * ((f.bitsPerSample + 7) / 8));
    Bytes b;
    put16(b, f.formatTag, e);
    put16(b, f.channels, e);
    put32(b, f.sampleRate, e);
    // Uses `align` as written, so a given blockAlign changes this rate too; 16-bit stereo at 48000
    // gives 48000 * 4 = 192000.
    put32(b, f.sampleRate * align, e); // bytes per second
    put16(b, align, e);
    put16(b, f.bitsPerSample, e);
    if (f.formatTag == 0xFFFE) {
        // Counts what follows: 2 bytes of valid bits, 4 of channel mask and 16 of GUID. With this
        // field the body grows from 16 to 40 bytes.
        put16(b, 22, e);              // extension size
        put16(b, f.bitsPerSample, e); // valid bits per sample
        // channel mask: the first speakers in order
        put32(b, f.channels >= 32 ? 0xFFFFFFFF : (1u << f.channels) - 1, e);
        // Sub-format GUID: the format tag in its first two bytes, then the
        // fixed tail 00000000-0010-8000-00AA00389B71.
        put16(b, f.extensibleFloat ? 3 : 1, e);
        b.insert(b.end(),
                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    }
    return {"fmt ", b, std::nullopt};
}

Chunk aiffCommonChunk(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                      std::uint32_t sampleRate, const std::optional<std::string> &compressionType) {
    const auto e = Endian::big;
    Bytes b;
    put16(b, channels, e);
    put32(b, frames, e);
    put16(b, bits, e);
    Bytes rate = extended80(sampleRate);
    b.insert(b.end(), rate.begin(), rate.end());
    if (compressionType) {
        putID(b, *compressionType);
        // Nine characters and the length byte make 10, so the body is 18 + 4 + 10 = 32 bytes and
        // needs no pad; a name of even length would.
        const std::string name = "not named";
        b.push_back(static_cast<std::uint8_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        if (b.size() % 2) // the Pascal string is padded to even length
            b.push_back(0);
    }
    return {"COMM", b, std::nullopt};
}

Chunk soundDataChunk(const Bytes &samples, std::optional<std::uint32_t> declared) {
    // A declared size replaces the whole chunk size, so it has to include these 8 bytes: 100 bytes
    // of samples are declared in full as 108.
    Bytes b(8, 0); // offset and block size
    b.insert(b.end(), samples.begin(), samples.end());
    return {"SSND", b, declared};
}

void writeSparseFile(const std::filesystem::path &path,
                     const std::vector<std::pair<std::uint64_t, Bytes>> &pieces, std::uint64_t size) {
    corvane::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd)
        throw std::runtime_error("cannot create " + path.string());
    std::uint64_t end = 0;
    bool ok = true;
    for (const auto &[offset, bytes] : pieces) {
        // A short write counts as a failure, and after the first failure the remaining pieces are
        // skipped. Pieces may come in any order; where they overlap, the later one wins.
        ok = ok && ::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
        end = std::max<std::uint64_t>(end, offset + bytes.size());
    }
    // Taking the larger of the two means that a `size` below the end of the last piece never cuts
    // it off.
    ok = ok && ::ftruncate(fd.get(), static_cast<off_t>(std::max(end, size))) == 0;
    // close() stands first so that it runs even after a failed write, and its own failure is
    // reported as well.
    ok = fd.close() && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path &path, const Bytes &bytes) {
    // The default size of 0 ends the file after `bytes`; an empty vector gives an empty file.
    writeSparseFile(path, {{0, bytes}});
}

} // namespace velloc::test::media
