/*
 * Lays out a regular container with the writer, then overwrites single fields in the finished
 * bytes to bend its directory links or FAT chains. Directory ids are only known after the build,
 * so most functions read the directory back with scanDirectory, find entries by name and type, and
 * patch them. Within a 128-byte entry the offsets used are 68 and 72 for the left and right
 * sibling, 76 for the child, 116 for the start sector and 120 for the size. The two storage chain
 * functions drive CfbWriter directly and need no scan.
 */
#include "support/HostileContainerShapes.h"

#include "support/AafWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velloc::test {

namespace {

// An entry's position in the scanned vector equals its dirID, because unused entries are kept too;
// siblingChainFile indexes by id and relies on this.
struct ScannedEntry {
    std::uint32_t dirID;
    std::string name; // ASCII names only, as the writer gives them here
    std::uint8_t type;
};

// Every directory entry of a built image, read from its bytes.
std::vector<ScannedEntry> scanDirectory(const CfbImage &img) {
    std::vector<ScannedEntry> out;
    const std::uint32_t count = static_cast<std::uint32_t>(img.dirSectors.size() * (img.sectorSize / 128));
    for (std::uint32_t id = 0; id < count; ++id) {
        const std::uint64_t at = img.entryOffset(id);
        const std::uint16_t length =
            static_cast<std::uint16_t>(img.bytes[at + 64] | (img.bytes[at + 65] << 8));
        std::string name;
        // The stored length counts bytes and includes the two-byte terminator, so "tail" has
        // length 10 and the loop takes the low bytes at 0, 2, 4 and 6. The bound of 62 keeps the
        // read inside the 64-byte name field whatever the length says.
        for (std::uint16_t i = 0; i + 2 < length && i < 62; i += 2)
            name.push_back(static_cast<char>(img.bytes[at + i]));
        out.push_back({id, name, img.bytes[at + 66]});
    }
    return out;
}

constexpr std::uint8_t storageType = 1;
constexpr std::uint8_t streamType = 2;

// A file of `storages` master mobs, the first holding `siblings` extra empty
// streams, with the mobs' storage names and the directory as written.
struct MobsImage {
    CfbImage img;
    std::vector<std::string> names;
    std::vector<ScannedEntry> entries;
};
// Needs at least one storage when siblings is not 0, since the streams go into the first mob. The
// names follow creation order, so names[k] belongs to mob k wherever its entry lies in the
// directory.
MobsImage mobsWithSiblingStreams(std::uint32_t storages, std::uint32_t siblings,
                                 const std::function<void(AafFileBuilder &)> &alsoWrite = {}) {
    AafFileBuilder builder;
    if (alsoWrite)
        alsoWrite(builder);
    std::vector<AafObject> mobs;
    for (std::uint32_t i = 0; i < storages; ++i)
        mobs.push_back(builder.addMasterMob(testMobID(i + 1), "m" + std::to_string(i)));
    for (std::uint32_t i = 0; i < siblings; ++i)
        mobs.front().addStream("s" + std::to_string(i), Bytes{});
    MobsImage out{builder.writer.build(), {}, {}};
    // A directory entry holds only its own name, so the last component of the path is what can be
    // compared with the scan.
    for (const AafObject &mob : mobs)
        out.names.push_back(mob.path().substr(mob.path().rfind('/') + 1));
    out.entries = scanDirectory(out.img);
    return out;
}

} // namespace

corvane::Bytes mobsSharingParentTreeFile(std::uint32_t storages) {
    MobsImage shape = mobsWithSiblingStreams(storages, 0);
    CfbImage &img = shape.img;
    std::uint32_t shared = cfb::noStream;
    for (const ScannedEntry &e : shape.entries)
        if (e.type == storageType && e.name == "Content-3b03")
            shared = img.getU32(img.entryOffset(e.dirID) + 76);
    // A second pass, because the content storage's entry need not come before those of the mobs.
    // Only child links change; the mob entries stay in the content storage's sibling tree, which
    // is how a walk through a mob comes back to all of them.
    for (const ScannedEntry &e : shape.entries)
        if (e.type == storageType &&
            std::find(shape.names.begin(), shape.names.end(), e.name) != shape.names.end())
            img.putU32(img.entryOffset(e.dirID) + 76, shared);
    return img.bytes;
}

corvane::Bytes sharedSiblingTreeFile(std::uint32_t storages, std::uint32_t siblings) {
    MobsImage shape = mobsWithSiblingStreams(storages, siblings);
    CfbImage &img = shape.img;
    const std::vector<std::string> &names = shape.names;
    const std::vector<ScannedEntry> &entries = shape.entries;
    std::uint32_t shared = cfb::noStream;
    for (const ScannedEntry &e : entries)
        if (e.type == storageType && e.name == names.front())
            shared = img.getU32(img.entryOffset(e.dirID) + 76);
    // The first mob is rewritten with its own value, so it stays as built. The other mobs'
    // original child trees remain in the directory, but no child link of theirs leads there now.
    for (const ScannedEntry &e : entries)
        if (e.type == storageType && std::find(names.begin(), names.end(), e.name) != names.end())
            img.putU32(img.entryOffset(e.dirID) + 76, shared);
    return img.bytes;
}

// Needs at least one storage, as the first mob supplies the chain. The tree is collected
// completely before any link is rewritten, since the rewriting destroys the links the walk
// follows.
corvane::Bytes siblingChainFile(std::uint32_t storages, std::uint32_t siblings,
                                const std::function<void(AafFileBuilder &)> &alsoWrite) {
    MobsImage shape = mobsWithSiblingStreams(storages, siblings, alsoWrite);
    CfbImage &img = shape.img;
    const std::vector<std::string> &names = shape.names;
    const std::vector<ScannedEntry> &entries = shape.entries;
    std::vector<std::uint32_t> mobStorages(storages, cfb::noStream);
    for (const ScannedEntry &e : entries)
        if (e.type == storageType)
            if (auto at = std::find(names.begin(), names.end(), e.name); at != names.end())
                mobStorages[static_cast<std::size_t>(at - names.begin())] = e.dirID;
    // The first mob's sibling tree, in the order of a plain walk, its
    // "properties" stream moved to the front.
    std::vector<std::uint32_t> chain;
    // A stack of ids still to visit, starting at the top of the first mob's child tree. The right
    // link is pushed last and so is followed first; missing links are pushed as well and dropped
    // when popped.
    std::vector<std::uint32_t> work{img.getU32(img.entryOffset(mobStorages.front()) + 76)};
    while (!work.empty()) {
        const std::uint32_t id = work.back();
        work.pop_back();
        if (id == cfb::noStream)
            continue;
        chain.push_back(id);
        work.push_back(img.getU32(img.entryOffset(id) + 68));
        work.push_back(img.getU32(img.entryOffset(id) + 72));
    }
    std::stable_partition(chain.begin(), chain.end(),
                          [&](std::uint32_t id) { return entries[id].name == "properties"; });
    // Clearing the left links and pointing each right link at the next entry turns the tree into a
    // list; the last entry gets no successor, so the list ends.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        img.putU32(img.entryOffset(chain[i]) + 68, cfb::noStream);
        img.putU32(img.entryOffset(chain[i]) + 72, i + 1 < chain.size() ? chain[i + 1] : cfb::noStream);
    }
    // The remainder wraps round when there are more mobs than entries: with a chain of 4, mobs 0
    // to 5 start at entries 0, 1, 2, 3, 0 and 1.
    for (std::size_t k = 0; k < mobStorages.size(); ++k)
        img.putU32(img.entryOffset(mobStorages[k]) + 76, chain[k % chain.size()]);
    return img.bytes;
}

// The tail is stored once but followed once per "properties" stream: 100 mobs and a tail of 1,000
// sectors add about 512,000 bytes, yet walking those chains to their ends takes over 100,000
// steps.
corvane::Bytes sharedChainTailFile(std::uint32_t mobs, std::uint32_t tailSectors, bool bent) {
    // A cutoff of 0 puts every stream in the FAT.
    AafFileBuilder builder({.miniStreamCutoff = 0});
    for (std::uint32_t i = 0; i < mobs; ++i)
        builder.addMasterMob(testMobID(i + 1), "m" + std::to_string(i));
    builder.writer.addRootStream("tail", Bytes(std::size_t{tailSectors} * 512, 0x5A));
    CfbImage img = builder.writer.build();
    if (!bent)
        return img.bytes;
    const std::vector<ScannedEntry> entries = scanDirectory(img);
    std::uint32_t tail = cfb::endOfChain;
    for (const ScannedEntry &e : entries)
        if (e.type == streamType && e.name == "tail")
            tail = img.getU32(img.entryOffset(e.dirID) + 116);
    for (const ScannedEntry &e : entries) {
        if (e.type != streamType || e.name != "properties")
            continue;
        // Finds the last sector of the stream's own chain and replaces its end mark with the
        // tail's first sector. Each chain is walked before its own bend, so the walk stops at the
        // original end.
        std::uint32_t last = img.getU32(img.entryOffset(e.dirID) + 116);
        while (img.fat(last) != cfb::endOfChain)
            last = img.fat(last);
        img.setFat(last, tail);
    }
    return img.bytes;
}

corvane::Bytes chainPastEndFile(std::uint32_t sectorsPastEnd, bool bent) {
    constexpr std::uint32_t perFatSector = 4096 / 4;
    // FAT sectors enough to cover the sectors past the end, at sector
    // numbers the file does not reach.
    const std::uint32_t fatSectors = sectorsPastEnd / perFatSector + 8;
    // For 100,000 sectors past the end this asks for 97 + 8 = 105 FAT sectors, which hold 107,520
    // entries: room for the run itself, the file's own sectors and the gap before the run.
    AafFileBuilder builder({.version = 4, .miniStreamCutoff = 0, .minFatSectors = fatSectors});
    for (std::uint32_t i = 0; i < 3; ++i)
        builder.addMasterMob(testMobID(i + 1), "m" + std::to_string(i));
    CfbImage img = builder.writer.build();
    if (!bent || sectorsPastEnd == 0)
        return img.bytes;
    const auto sectorsInFile = static_cast<std::uint32_t>(img.bytes.size() / img.sectorSize);
    // The gap of 16 keeps the run clear of the sector numbers that the file itself uses.
    const std::uint32_t first = sectorsInFile + 16;
    // Without room in the FAT for the whole run, the sound image is returned unchanged. The sum is
    // taken in 64 bits so that it cannot wrap and pass the test.
    if (std::uint64_t{first} + sectorsPastEnd > img.fatLength)
        return img.bytes;
    // Links the run once, before any stream is attached; all the streams then share it, so its
    // length costs FAT entries only once.
    for (std::uint32_t i = 0; i + 1 < sectorsPastEnd; ++i)
        img.setFat(first + i, first + i + 1);
    img.setFat(first + sectorsPastEnd - 1, cfb::endOfChain);
    for (const ScannedEntry &e : scanDirectory(img)) {
        if (e.type != streamType)
            continue;
        const std::uint64_t at = img.entryOffset(e.dirID);
        std::uint32_t last = img.getU32(at + 116);
        // Start values from difatSect upwards are markers, not sector numbers, as in a stream
        // without sectors; there is no chain to extend.
        if (last >= cfb::difatSect)
            continue;
        // Counts the stream's own sectors, the first included, so that the declared size matches
        // the longer chain: 1 own sector and 1,000 past the end give 1,001 * 4,096 = 4,100,096
        // bytes.
        std::uint64_t own = 1;
        for (; img.fat(last) != cfb::endOfChain; ++own)
            last = img.fat(last);
        img.setFat(last, first);
        img.putU64(at + 120, (own + sectorsPastEnd) * img.sectorSize);
    }
    return img.bytes;
}

// The parent moves down to the storage just added, so the depth grows by one a turn; with 0 levels
// the stream lies directly under the root.
corvane::Bytes storageChainFile(std::uint32_t levels) {
    CfbWriter w;
    int parent = CfbWriter::root;
    for (std::uint32_t i = 0; i < levels; ++i)
        parent = w.addStorage(parent, "s");
    w.addStream(parent, "end", patternBytes(10));
    return w.build().bytes;
}

corvane::Bytes mobsLinkingToAncestorsFile(std::uint32_t mobs, bool bent) {
    MobsImage shape = mobsWithSiblingStreams(mobs, 0);
    CfbImage &img = shape.img;
    if (!bent)
        return img.bytes;
    const auto topOf = [&](std::uint32_t storage) { return img.getU32(img.entryOffset(storage) + 76); };
    std::uint32_t header = cfb::noStream, content = cfb::noStream;
    std::vector<std::uint32_t> mobStorages;
    for (const ScannedEntry &e : shape.entries) {
        if (e.type != storageType)
            continue;
        if (e.name == "Header-2")
            header = e.dirID;
        else if (e.name == "Content-3b03")
            content = e.dirID;
        else if (std::find(shape.names.begin(), shape.names.end(), e.name) != shape.names.end())
            mobStorages.push_back(e.dirID);
    }
    // Entry 0 is the root, so mobs 0, 1, 2 and 3 link to the content storage's, the header's, the
    // root's and again the content storage's tree.
    const std::uint32_t ancestors[] = {content, header, 0};
    for (std::size_t k = 0; k < mobStorages.size(); ++k) {
        // The first entry of the mob's tree with a free link.
        std::vector<std::uint32_t> work{topOf(mobStorages[k])};
        while (!work.empty()) {
            const std::uint32_t id = work.back();
            work.pop_back();
            const std::uint64_t at = img.entryOffset(id);
            const std::uint32_t left = img.getU32(at + 68), right = img.getU32(at + 72);
            // Only a free link is used, so no entry of the mob's own tree is cut off. Both links
            // are pushed only when both are set, so the walk never reads an entry for a missing
            // id. Child links are left alone, which keeps topOf giving the original tops for later
            // mobs.
            if (left == cfb::noStream || right == cfb::noStream) {
                img.putU32(at + (left == cfb::noStream ? 68 : 72), topOf(ancestors[k % 3]));
                break;
            }
            work.push_back(left);
            work.push_back(right);
        }
    }
    return img.bytes;
}

corvane::Bytes storageChainLinkingBackFile(std::uint32_t levels) {
    CfbWriter w;
    std::vector<int> chain;
    int parent = CfbWriter::root;
    for (std::uint32_t i = 0; i < levels; ++i)
        chain.push_back(parent = w.addStorage(parent, "s"));
    w.addStream(parent, "end", patternBytes(10));
    CfbImage img = w.build();
    // Starts at 1 because the first storage's parent is the root. The chain holds the writer's
    // node numbers, while a link in the file needs a directory id, hence the lookup. Every storage
    // here is an only child, so its right link was free.
    for (std::size_t i = 1; i < chain.size(); ++i)
        img.setRight(chain[i], img.dirIDOfNode.at(chain[i - 1]));
    return img.bytes;
}

} // namespace velloc::test
