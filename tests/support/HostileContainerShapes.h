#pragma once
// Test-only AAF files whose container has a hostile shape that costs a
// careless reader far more than the file's size, for the tests and by-hand
// measurements of those readers. Each is a small sound AAF file (a header,
// a content storage and master mobs) whose directory or FAT is then bent.
#include "Corvane/storage/base/Bytes.h"

#include <cstdint>
#include <functional>

namespace velloc::test {

class AafFileBuilder;

// `storages` master mobs whose storages' child links all name the top of
// their parent's own child tree, the content storage's: each mob storage
// reaches the content storage's "properties" stream (its Mobs set of
// `storages` elements) and every mob storage, its own included (4000 make a
// file of about 1.3 MB).
corvane::Bytes mobsSharingParentTreeFile(std::uint32_t storages);

// `storages` master mobs whose storages' child links all point at the
// sibling tree of the first mob, which holds its "properties" stream and
// `siblings` more streams: listing every mob's storage lists that one tree.
corvane::Bytes sharedSiblingTreeFile(std::uint32_t storages, std::uint32_t siblings);

// `storages` master mobs, the first holding `siblings` more streams, whose
// sibling tree is then bent into one chain of right links (its "properties"
// stream first); every mob's storage points its child link at a different
// entry of that chain, the k-th mob at entry k. Listing or searching the
// storages one by one walks ever shorter tails of the one chain.
// `alsoWrite`, when given, adds more to the file before the mobs (a
// composition that plays some of its own sources, say), which stays sound.
corvane::Bytes siblingChainFile(std::uint32_t storages, std::uint32_t siblings,
                                const std::function<void(AafFileBuilder &)> &alsoWrite = {});

// `mobs` master mobs in a file of 512-byte sectors without a mini stream,
// and a root stream "tail" of `tailSectors` sectors: the chain of every
// "properties" stream, after its own sectors, runs on through the whole
// tail. The sizes stay as declared, so every stream reads as in the sound
// file (`bent` false gives that sound file).
corvane::Bytes sharedChainTailFile(std::uint32_t mobs, std::uint32_t tailSectors, bool bent = true);

// A few master mobs in a file of 4096-byte sectors without a mini stream,
// whose every stream (the "properties" streams, the index streams and the
// referenced-properties stream) runs on, after its own sectors, through
// `sectorsPastEnd` sectors past the end of the file and declares the size
// that whole chain backs: about 4096 times `sectorsPastEnd` bytes, read as
// zeros. What the readers use lies in the file, so everything reads as in
// the sound file (`bent` false gives that sound file).
corvane::Bytes chainPastEndFile(std::uint32_t sectorsPastEnd, bool bent = true);

// A chain of `levels` storages under the root, each named "s" and the only
// child of the one before, the last holding a stream "end" (128 bytes of
// directory a level: 12,000 levels make a file of about 1.5 MB). Not an AAF
// file: a container whose paths grow a level at a time.
corvane::Bytes storageChainFile(std::uint32_t levels);

// `mobs` master mobs, each with a sibling link from its own child tree (a
// link that was free) to the top of an ancestor's child tree: the k-th
// mob's to the content storage's, the header's or the root's, k % 3 0, 1
// or 2. Read from the root, the ancestors keep their trees and each mob
// keeps its own, as in the sound file (`bent` false gives that sound file).
corvane::Bytes mobsLinkingToAncestorsFile(std::uint32_t mobs, bool bent = true);

// storageChainFile(levels) whose every storage below the first also links
// (right) to its parent: each storage's child tree reaches the storage's
// own entry, the top of its parent's tree, so every child link is doubtful
// until the level above it is read.
corvane::Bytes storageChainLinkingBackFile(std::uint32_t levels);

} // namespace velloc::test
