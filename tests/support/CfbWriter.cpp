/*
 * Builds an OLE compound file in memory from a tree of storages and streams, then lets tests edit
 * the finished bytes at known places. Nodes are added parent first, and build() then orders
 * siblings, allocates sectors, links the FAT chains and writes header, tables, stream data and
 * directory. The resulting CfbImage keeps the sector lists and per-node chains chosen by build(),
 * and the editing methods use those lists to find the bytes to change. Methods that move sectors
 * update the lists along with the bytes, while those that cut or loop a chain leave the lists as
 * built.
 */
#include "support/CfbWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace velloc::test {

using corvane::Bytes;
using corvane::ByteView;

namespace {

// Expects well-formed UTF-8. The lead byte gives the number of continuation bytes, and each of
// those adds six bits. The count of units returned matters as much as their values, since it
// drives both sibling order and the 31-unit name limit.
std::vector<std::uint16_t> utf16(const std::string &s) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            extra = 1;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            extra = 2;
        } else {
            cp = c & 0x07;
            extra = 3;
        }
        ++i;
        // The size check keeps a sequence cut short by the end of the string from reading past it.
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        if (cp >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair. U+1F600 leaves 0xF600
            // after the subtraction, giving 0xD83D from the high ten bits and 0xDE00 from the low
            // ten.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// MS-CFB 2.6.4: siblings are ordered by name length, then by the upper-case
// form of the names unit by unit.
bool siblingLess(const std::vector<std::uint16_t> &a, const std::vector<std::uint16_t> &b) {
    // Length decides first, so "b" sorts before "aa".
    if (a.size() != b.size())
        return a.size() < b.size();
    auto upper = [](std::uint16_t u) -> std::uint16_t { return (u >= 'a' && u <= 'z') ? u - 32 : u; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return upper(a[i]) < upper(b[i]);
    return false;
}

// Uses unchecked indexing, unlike putU32, so the caller must pass an offset with four bytes left
// in b.
void le32(Bytes &b, std::uint64_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// The period of 251 divides neither 64, 512 nor 4096, so neighbouring sectors of a stream start
// with different bytes and a swapped or misplaced sector shows up in a comparison. With seed 0,
// byte 512 is 10, not 0.
Bytes patternBytes(std::size_t length, std::uint8_t seed) {
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>((i + seed) % 251);
    return out;
}

// A valid signature followed by zeros, in a file shorter than the 512-byte compound-file header.
Bytes CfbWriter::hundredByteFile() {
    Bytes out(100, 0);
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), sig, 8);
    return out;
}

CfbWriter::CfbWriter() : CfbWriter(Options{}) {}

// The root is always node 0, because build() gives entry 0 the root type and skips index 0 when it
// collects streams.
CfbWriter::CfbWriter(Options options) : options_(options) {
    Node rootNode;
    rootNode.name = "Root Entry";
    nodes_.push_back(rootNode);
}

// Returns the node's position in nodes_, which later becomes its directory entry number. The
// parent must already exist; an unknown id makes at() throw.
int CfbWriter::addStorage(int parent, const std::string &name, std::array<std::uint8_t, 16> classID) {
    Node n;
    n.parent = parent;
    n.name = name;
    n.classID = classID;
    nodes_.push_back(std::move(n));
    int id = static_cast<int>(nodes_.size()) - 1;
    nodes_.at(parent).children.push_back(id);
    return id;
}

// Takes the same kind of parent id as addStorage. The data only gets its place in the mini stream
// or in regular sectors during build(), by its size.
int CfbWriter::addStream(int parent, const std::string &name, Bytes data) {
    Node n;
    n.parent = parent;
    n.name = name;
    n.isStorage = false;
    n.data = std::move(data);
    nodes_.push_back(std::move(n));
    int id = static_cast<int>(nodes_.size()) - 1;
    nodes_.at(parent).children.push_back(id);
    return id;
}

void CfbWriter::setClassID(int node, std::array<std::uint8_t, 16> classID) {
    nodes_.at(node).classID = classID;
}

// Sector numbers are handed out by one running counter, so all of them must be fixed before the
// FAT can be filled, and the FAT's own size must be settled before its sectors are numbered.
CfbImage CfbWriter::build() const {
    // Any version other than 4 gets 512-byte sectors, which means 128 FAT entries and 4 directory
    // entries per sector; version 4 gives 1024 and 32.
    const std::uint32_t ss = options_.version == 4 ? 4096 : 512;
    const std::uint32_t eps = ss / 4;        // 32-bit entries per sector
    const std::uint32_t dps = ss / 128;      // directory entries per sector
    const std::size_t count = nodes_.size(); // node i is directory entry i

    CfbImage img;
    img.sectorSize = ss;

    // Sibling trees: each storage's children sorted and hung as a balanced
    // binary tree (the colour flags are all black; readers do not need them).
    std::vector<std::uint32_t> left(count, cfb::noStream), right(count, cfb::noStream),
        child(count, cfb::noStream);
    std::vector<std::vector<std::uint16_t>> names(count);
    for (std::size_t i = 0; i < count; ++i)
        names[i] = utf16(nodes_[i].name);
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<int> kids = nodes_[i].children;
        // Names that compare equal are all kept, in an order std::sort does not fix.
        std::sort(kids.begin(), kids.end(), [&](int a, int b) { return siblingLess(names[a], names[b]); });
        // A std::function is used because the lambda calls itself. It returns the node in the
        // middle of [lo, hi) as the subtree's root: for three children, kids[1] is on top with
        // kids[0] left and kids[2] right. An empty range gives noStream, which also covers a
        // storage without children.
        std::function<std::uint32_t(std::size_t, std::size_t)> hang = [&](std::size_t lo,
                                                                          std::size_t hi) -> std::uint32_t {
            if (lo >= hi)
                return cfb::noStream;
            std::size_t mid = lo + (hi - lo) / 2;
            int k = kids[mid];
            left[k] = hang(lo, mid);
            right[k] = hang(mid + 1, hi);
            return static_cast<std::uint32_t>(k);
        };
        child[i] = hang(0, kids.size());
    }

    // Sector allocation, in file order: regular streams, the mini stream,
    // the directory, the mini FAT, the DIFAT and last the FAT.
    std::uint32_t next = 0;
    std::vector<std::uint32_t> fatNext; // grows with the sectors
    std::vector<int> regular, mini;
    for (std::size_t i = 1; i < count; ++i) {
        const Node &n = nodes_[i];
        // Empty streams get no sectors and no entry in chainOfNode; the directory step later
        // relies on that absence.
        if (n.isStorage || n.data.empty())
            continue;
        (n.data.size() < options_.miniStreamCutoff ? mini : regular).push_back(static_cast<int>(i));
    }
    std::map<int, std::uint32_t> sectorsNeeded;
    for (int k : regular)
        sectorsNeeded[k] = static_cast<std::uint32_t>((nodes_[k].data.size() + ss - 1) / ss);
    // Deals sectors round-robin, one per unfinished stream in each pass. Streams needing 3 and 1
    // sectors get 0, 2, 3 and 1. With a single regular stream the chain stays contiguous.
    if (options_.fragmentStreams) {
        bool any = true;
        while (any) {
            any = false;
            for (int k : regular) {
                if (img.chainOfNode[k].size() < sectorsNeeded[k]) {
                    img.chainOfNode[k].push_back(next++);
                    any = true;
                }
            }
        }
    } else {
        for (int k : regular)
            for (std::uint32_t j = 0; j < sectorsNeeded[k]; ++j)
                img.chainOfNode[k].push_back(next++);
    }
    for (int k : regular)
        img.isMiniOfNode[k] = false;

    std::uint32_t miniNext = 0;
    for (int k : mini) {
        // Mini sectors are 64 bytes and counted from 0 within the mini stream, apart from the
        // file's sector numbers. A 100-byte stream takes two.
        std::uint32_t n = static_cast<std::uint32_t>((nodes_[k].data.size() + 63) / 64);
        for (std::uint32_t j = 0; j < n; ++j)
            img.chainOfNode[k].push_back(miniNext++);
        img.isMiniOfNode[k] = true;
    }
    const std::uint64_t miniStreamBytes = std::uint64_t{miniNext} * 64;
    const std::uint32_t miniStreamSectors = static_cast<std::uint32_t>((miniStreamBytes + ss - 1) / ss);
    for (std::uint32_t j = 0; j < miniStreamSectors; ++j)
        img.miniStreamSectors.push_back(next++);
    const std::uint32_t dirCount = static_cast<std::uint32_t>((count + dps - 1) / dps);
    for (std::uint32_t j = 0; j < dirCount; ++j)
        img.dirSectors.push_back(next++);
    const std::uint32_t miniFatCount = (miniNext + eps - 1) / eps;
    for (std::uint32_t j = 0; j < miniFatCount; ++j)
        img.miniFatSectors.push_back(next++);

    // The FAT covers every sector including its own and the DIFAT's; the
    // header holds 109 FAT sector numbers, each DIFAT sector eps - 1 more.
    auto difatFor = [&](std::uint32_t nFat) { return nFat > 109 ? (nFat - 109 + eps - 2) / (eps - 1) : 0u; };
    std::uint32_t nFat = std::max<std::uint32_t>(1, options_.minFatSectors);
    // Adding a FAT sector also adds a sector to be covered, and perhaps a DIFAT sector, so the
    // count grows until it fits. With 512-byte sectors, 127 earlier sectors fit one FAT sector
    // exactly, while 128 need two. A larger minFatSectors leaves free entries past the end of the
    // file, which freeSectorBeyondEnd needs.
    while (std::uint64_t{nFat} * eps < std::uint64_t{next} + nFat + difatFor(nFat))
        ++nFat;
    const std::uint32_t nDifat = difatFor(nFat);
    for (std::uint32_t j = 0; j < nDifat; ++j)
        img.difatSectors.push_back(next++);
    for (std::uint32_t j = 0; j < nFat; ++j)
        img.fatSectors.push_back(next++);
    const std::uint32_t total = next;
    img.fatLength = nFat * eps;

    std::vector<std::uint32_t> fat(img.fatLength, cfb::freeSect);
    // Each sector's entry holds its successor and the last holds endOfChain; an empty chain writes
    // nothing.
    auto link = [&](const std::vector<std::uint32_t> &chain) {
        for (std::size_t j = 0; j < chain.size(); ++j)
            fat[chain[j]] = j + 1 < chain.size() ? chain[j + 1] : cfb::endOfChain;
    };
    for (int k : regular)
        link(img.chainOfNode[k]);
    link(img.miniStreamSectors);
    link(img.dirSectors);
    link(img.miniFatSectors);
    // FAT and DIFAT sectors are not chained through the FAT. They carry marker values so that they
    // do not count as free.
    for (auto s : img.difatSectors)
        fat[s] = cfb::difatSect;
    for (auto s : img.fatSectors)
        fat[s] = cfb::fatSect;
    std::vector<std::uint32_t> miniFat(std::uint64_t{miniFatCount} * eps, cfb::freeSect);
    for (int k : mini) {
        const auto &chain = img.chainOfNode[k];
        for (std::size_t j = 0; j < chain.size(); ++j)
            miniFat[chain[j]] = j + 1 < chain.size() ? chain[j + 1] : cfb::endOfChain;
    }

    // The header takes a whole sector, 4096 bytes in version 4. The zero fill also pads the last
    // sector of each stream.
    img.bytes.assign(std::uint64_t{ss} + std::uint64_t{total} * ss, 0);
    Bytes &b = img.bytes;

    // Header (MS-CFB 2.2).
    const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(b.data(), sig, 8);
    img.putU16(24, 0x003E);                                       // minor version
    img.putU16(26, static_cast<std::uint16_t>(options_.version)); // major version
    img.putU16(28, 0xFFFE);                                       // byte order
    img.putU16(30, options_.version == 4 ? 12 : 9);               // sector shift
    img.putU16(32, 6);                                            // mini sector shift
    img.putU32(40, options_.version == 4 ? dirCount : 0);         // directory sectors (0 in version 3)
    img.putU32(44, nFat);
    img.putU32(48, img.dirSectors.empty() ? cfb::endOfChain : img.dirSectors[0]);
    img.putU32(56, options_.miniStreamCutoff);
    img.putU32(60, img.miniFatSectors.empty() ? cfb::endOfChain : img.miniFatSectors[0]);
    img.putU32(64, miniFatCount);
    img.putU32(68, img.difatSectors.empty() ? cfb::endOfChain : img.difatSectors[0]);
    img.putU32(72, nDifat);
    // Slots past the last FAT sector are filled with freeSect, as zero would name sector 0.
    for (std::uint32_t j = 0; j < 109; ++j)
        img.putU32(76 + 4 * j, j < nFat ? img.fatSectors[j] : cfb::freeSect);

    // DIFAT sectors: eps - 1 FAT sector numbers, then the next DIFAT sector.
    for (std::uint32_t d = 0; d < nDifat; ++d) {
        std::uint64_t base = img.sectorOffset(img.difatSectors[d]);
        for (std::uint32_t j = 0; j + 1 < eps; ++j) {
            // Continues the numbering after the header's 109 slots: with 512-byte sectors the
            // second DIFAT sector starts at FAT sector 236.
            std::uint32_t f = 109 + d * (eps - 1) + j;
            le32(b, base + 4 * j, f < nFat ? img.fatSectors[f] : cfb::freeSect);
        }
        le32(b, base + 4 * (eps - 1), d + 1 < nDifat ? img.difatSectors[d + 1] : cfb::endOfChain);
    }
    for (std::uint32_t i = 0; i < img.fatLength; ++i)
        le32(b, img.sectorOffset(img.fatSectors[i / eps]) + 4 * (i % eps), fat[i]);
    for (std::uint32_t i = 0; i < miniFat.size(); ++i)
        le32(b, img.sectorOffset(img.miniFatSectors[i / eps]) + 4 * (i % eps), miniFat[i]);

    // Stream bytes.
    for (int k : regular) {
        const Bytes &data = nodes_[k].data;
        const auto &chain = img.chainOfNode[k];
        for (std::size_t j = 0; j < chain.size(); ++j) {
            std::size_t from = j * ss, n = std::min<std::size_t>(ss, data.size() - from);
            std::memcpy(b.data() + img.sectorOffset(chain[j]), data.data() + from, n);
        }
    }
    for (int k : mini) {
        const Bytes &data = nodes_[k].data;
        const auto &chain = img.chainOfNode[k];
        for (std::size_t j = 0; j < chain.size(); ++j) {
            // Mini sectors are located through the mini stream's own sector list. Mini sector 9
            // starts at byte 576, which with 512-byte sectors is offset 64 in the second sector of
            // that list.
            std::uint64_t q = std::uint64_t{chain[j]} * 64;
            std::uint64_t at = img.sectorOffset(img.miniStreamSectors[q / ss]) + q % ss;
            std::size_t from = j * 64, n = std::min<std::size_t>(64, data.size() - from);
            std::memcpy(b.data() + at, data.data() + from, n);
        }
    }

    // Directory entries (MS-CFB 2.6.1); unused slots keep NOSTREAM links.
    for (std::uint32_t id = 0; id < dirCount * dps; ++id) {
        std::uint64_t e = img.entryOffset(id);
        img.putU32(e + 68, cfb::noStream);
        img.putU32(e + 72, cfb::noStream);
        img.putU32(e + 76, cfb::noStream);
        if (id >= count)
            continue;
        const Node &n = nodes_[id];
        img.dirIDOfNode[static_cast<int>(id)] = id;
        const auto &name = names[id];
        // The name field is 64 bytes, so 31 units leave room for the terminating NUL. The check
        // runs here, not when the node is added.
        if (name.size() > 31)
            throw std::invalid_argument("directory names hold at most 31 UTF-16 units");
        for (std::size_t j = 0; j < name.size(); ++j)
            img.putU16(e + 2 * j, name[j]);
        // The stored length is in bytes and counts the NUL: "Root Entry" gives 22.
        img.putU16(e + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
        std::uint8_t type = id == 0 ? 5 : (n.isStorage ? 1 : 2);
        img.putU8(e + 66, type);
        img.putU8(e + 67, 1); // black
        img.putU32(e + 68, left[id]);
        img.putU32(e + 72, right[id]);
        img.putU32(e + 76, n.isStorage ? child[id] : cfb::noStream);
        img.putBytes(e + 80, ByteView(n.classID.data(), n.classID.size()));
        // The root entry has no data of its own; its start sector and size describe the mini
        // stream.
        if (id == 0) {
            img.putU32(e + 116, img.miniStreamSectors.empty() ? cfb::endOfChain : img.miniStreamSectors[0]);
            img.putU64(e + 120, miniStreamBytes);
        } else if (!n.isStorage) {
            const auto it = img.chainOfNode.find(static_cast<int>(id));
            img.putU32(e + 116, it == img.chainOfNode.end() ? cfb::endOfChain : it->second.front());
            img.putU64(e + 120, n.data.size());
        }
    }
    return img;
}

// Goes through dirSectors, so the result follows a directory sector that has been moved. An id
// past the directory makes at() throw.
std::uint64_t CfbImage::entryOffset(std::uint32_t dirID) const {
    const std::uint32_t dps = sectorSize / 128;
    return sectorOffset(dirSectors.at(dirID / dps)) + 128 * std::uint64_t{dirID % dps};
}

void CfbImage::putU8(std::uint64_t offset, std::uint8_t value) {
    bytes.at(offset) = value;
}
// Like the other put methods, writes low byte first and checks each byte with at(), so an offset
// past the image throws instead of growing it.
void CfbImage::putU16(std::uint64_t offset, std::uint16_t value) {
    for (int i = 0; i < 2; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
void CfbImage::putU32(std::uint64_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
void CfbImage::putU64(std::uint64_t offset, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
void CfbImage::putBytes(std::uint64_t offset, ByteView value) {
    for (std::size_t i = 0; i < value.size(); ++i)
        bytes.at(offset + i) = value[i];
}
std::uint32_t CfbImage::getU32(std::uint64_t offset) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{bytes.at(offset + i)} << (8 * i);
    return v;
}

// Changes the entry in the stored FAT sector. Indexes from fatLength upwards throw; with 512-byte
// sectors, index 130 is the third entry of the second FAT sector.
void CfbImage::setFat(std::uint32_t index, std::uint32_t value) {
    const std::uint32_t eps = sectorSize / 4;
    putU32(sectorOffset(fatSectors.at(index / eps)) + 4 * std::uint64_t{index % eps}, value);
}

std::uint32_t CfbImage::fat(std::uint32_t index) const {
    const std::uint32_t eps = sectorSize / 4;
    return getU32(sectorOffset(fatSectors.at(index / eps)) + 4 * std::uint64_t{index % eps});
}

void CfbImage::setMiniFat(std::uint32_t index, std::uint32_t value) {
    const std::uint32_t eps = sectorSize / 4;
    putU32(sectorOffset(miniFatSectors.at(index / eps)) + 4 * std::uint64_t{index % eps}, value);
}

// Writes the 64-byte name field raw: longer input is dropped and the rest is zeroed. storedLength
// is written as given, so it may disagree with the name, and the sibling tree is not re-sorted.
void CfbImage::setRawName(int node, ByteView utf16, std::uint16_t storedLength) {
    std::uint64_t e = entryOffsetOfNode(node);
    for (std::size_t i = 0; i < 64; ++i)
        bytes.at(e + i) = i < utf16.size() ? utf16[i] : 0;
    putU16(e + 64, storedLength);
}

// Redirects the link of the last kept sector. A zero for beyond selects a number outside the
// table, such as 135 for a table of 128 entries, so sector 0 cannot be requested as the target.
// The stream size in the directory stays the same.
void CfbImage::cutChain(int node, std::size_t keep, std::uint32_t beyond) {
    const auto &chain = chainOfNode.at(node);
    if (keep == 0 || keep > chain.size())
        throw std::invalid_argument("cutChain keeps 1 .. chain length sectors");
    if (isMiniOfNode.at(node)) {
        std::uint32_t miniLength = static_cast<std::uint32_t>(miniFatSectors.size() * (sectorSize / 4));
        setMiniFat(chain[keep - 1], beyond ? beyond : miniLength + 7);
    } else {
        setFat(chain[keep - 1], beyond ? beyond : fatLength + 7);
    }
}

// A chain of one sector ends up pointing at itself.
void CfbImage::makeCycle(int node) {
    const auto &chain = chainOfNode.at(node);
    if (isMiniOfNode.at(node))
        setMiniFat(chain.back(), chain.front());
    else
        setFat(chain.back(), chain.front());
}

std::uint32_t CfbImage::freeSectorBeyondEnd() const {
    // For a file with 10 sectors after the header this is 11, so the search begins beyond the last
    // stored sector, number 9.
    std::uint64_t sectorsInFile = bytes.size() / sectorSize; // header sector included
    for (std::uint64_t s = sectorsInFile; s < fatLength; ++s)
        if (fat(static_cast<std::uint32_t>(s)) == cfb::freeSect)
            return static_cast<std::uint32_t>(s);
    throw std::invalid_argument("the FAT covers no sector beyond the end of the file");
}

// Relinks sector k of the stream to a number the FAT covers but the file does not contain. No data
// is copied and the file does not grow.
std::uint32_t CfbImage::movePastEnd(int node, std::size_t k) {
    auto &chain = chainOfNode.at(node);
    if (isMiniOfNode.at(node) || k >= chain.size())
        throw std::invalid_argument("movePastEnd needs a regular stream with more than k sectors");
    std::uint32_t s = freeSectorBeyondEnd();
    // Marking s as used also makes a later call pick a different sector.
    setFat(s, k + 1 < chain.size() ? chain[k + 1] : cfb::endOfChain);
    if (k > 0)
        setFat(chain[k - 1], s);
    else
        setStartSector(node, s);
    setFat(chain[k], cfb::freeSect);
    // Keeps the recorded chain in step, so later edits to this node follow the new link.
    chain[k] = s;
    return s;
}

// Does for the directory what movePastEnd does for a stream; k must be below dirSectors.size().
// The entries of the moved sector now resolve past the end of the bytes, so edits to them have to
// come first.
std::uint32_t CfbImage::moveDirectorySectorPastEnd(std::size_t k) {
    std::uint32_t s = freeSectorBeyondEnd();
    setFat(s, k + 1 < dirSectors.size() ? dirSectors[k + 1] : cfb::endOfChain);
    if (k > 0)
        setFat(dirSectors[k - 1], s);
    else
        putU32(48, s);
    setFat(dirSectors.at(k), cfb::freeSect);
    dirSectors[k] = s;
    return s;
}

// keep must be at least 1; zero wraps around and at() throws.
void CfbImage::cutDirectoryChain(std::size_t keep) {
    setFat(dirSectors.at(keep - 1), fatLength + 7);
}

} // namespace velloc::test
