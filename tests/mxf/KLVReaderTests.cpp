// BER lengths and the partition and essence keys, on hand-built bytes.
#include "Corvane/mxf/KLVReader.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

using namespace corvane;

// A first byte below 0x80 is the length itself; above that, its low seven bits count the length
// bytes that follow, high byte first. So 83 01 00 00 is 65536 in a field of 4 bytes, the first
// byte included.
TEST(KLVReader, BERLengths) {
    struct Case {
        Bytes bytes;
        // May lie outside the buffer: -1 and the position just past the last byte both give
        // missing, without a read.
        std::int64_t offset;
        BERLength expected;
    };
    // The largest accepted value is INT64_MAX; one more sets the top bit and is tooLarge, as the
    // value is signed. Nine length bytes are overlong even when they spell 1. A lone FF is
    // overlong and not cut, so the count is judged before the presence of its bytes. Apart from
    // ok, indefinite is the one status with a field size, 1; the others report 0 and give a caller
    // nothing to skip by.
    const std::vector<Case> cases{
        {{0x05}, 0, {BERStatus::ok, 5, 1}},
        {{0x00, 0x7F}, 1, {BERStatus::ok, 127, 1}},
        {{0x81, 0x80}, 0, {BERStatus::ok, 128, 2}},
        {{0x83, 0x01, 0x00, 0x00}, 0, {BERStatus::ok, 65536, 4}},
        {{0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, {BERStatus::ok, INT64_MAX, 9}},
        {{0x88, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, {BERStatus::tooLarge, 0, 0}},
        {{0x80}, 0, {BERStatus::indefinite, 0, 1}},
        {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, {BERStatus::overlong, 0, 0}},
        {{0xFF}, 0, {BERStatus::overlong, 0, 0}},
        {{0x82, 0x01}, 0, {BERStatus::cut, 0, 0}},
        {{0x05}, 1, {BERStatus::missing, 0, 0}},
        {{0x05}, -1, {BERStatus::missing, 0, 0}},
    };
    for (const Case &c : cases) {
        const BERLength got = readBERLength(c.bytes, c.offset);
        EXPECT_EQ(got, c.expected) << hexLowercase(c.bytes) << " at " << c.offset << ": status "
                                   << static_cast<int>(got.status) << ", value " << got.value << ", size "
                                   << got.fieldSize;
    }
}

// Runs five key tests on every row and compares all answers at once, so a key that starts to match
// a second test fails just like one that stops matching its own.
TEST(KLVReader, Keys) {
    // Byte 7 is the registry version; byte 13 of a partition pack key says
    // header (2), body (3) or footer (4); byte 14 of a sound descriptor key
    // says generic sound (0x42) or wave audio (0x48).
    const Bytes headerPartition{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                                0x0d, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00};
    const Bytes essenceElement{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01,
                               0x0d, 0x01, 0x03, 0x01, 0x16, 0x01, 0x01, 0x01};
    const Bytes waveDescriptor{0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                               0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x48, 0x00};
    const Bytes opAtom{0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x02,
                       0x0d, 0x01, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00};
    // Works on its own copy, so the base keys stay intact between rows, and calls can be nested to
    // change two bytes.
    auto with = [](Bytes key, std::size_t at, std::uint8_t value) {
        key[at] = value;
        return key;
    };
    struct Case {
        const char *name;
        Bytes bytes;
        // Where the key is expected to start; it need not be inside the buffer.
        std::int64_t offset;
        // partition, essence, essence of any registry version, sound descriptor, OP-Atom
        std::array<bool, 5> expected;
    };
    // An empty {} means false for all five tests. The registry version at byte 7 has to agree for
    // partition keys and for the strict essence test, but not for the any-version essence, sound
    // descriptor and OP-Atom tests. Byte 12 is free in a descriptor key, yet decides between
    // OP-Atom (0x10) and OP1a (0x01).
    const std::vector<Case> cases{
        {"header partition", headerPartition, 0, {true, false, false, false, false}},
        {"body partition", with(headerPartition, 13, 0x03), 0, {true, false, false, false, false}},
        {"footer partition", with(headerPartition, 13, 0x04), 0, {true, false, false, false, false}},
        {"partition kind 1", with(headerPartition, 13, 0x01), 0, {false, false, false, false, false}},
        {"partition kind 5", with(headerPartition, 13, 0x05), 0, {false, false, false, false, false}},
        {"partition, another registry version", with(headerPartition, 7, 0x0a), 0, {}},
        {"essence element", essenceElement, 0, {false, true, true, false, false}},
        {"essence, another registry version",
         with(essenceElement, 7, 0x02),
         0,
         {false, false, true, false, false}},
        {"essence, another item", with(essenceElement, 11, 0x02), 0, {}},
        {"wave descriptor", waveDescriptor, 0, {false, false, false, true, false}},
        {"sound descriptor", with(waveDescriptor, 14, 0x42), 0, {false, false, false, true, false}},
        {"picture descriptor", with(waveDescriptor, 14, 0x27), 0, {}},
        {"descriptor of any version and tag",
         with(with(waveDescriptor, 7, 0x09), 12, 0x77),
         0,
         {false, false, false, true, false}},
        {"OP-Atom", opAtom, 0, {false, false, false, false, true}},
        {"OP-Atom, any registry bytes",
         with(with(opAtom, 4, 0xAA), 7, 0xBB),
         0,
         {false, false, false, false, true}},
        {"OP1a", with(opAtom, 12, 0x01), 0, {}},
        {"after a byte",
         [&] {
             // One byte in front moves the key to offset 1, which shows that the tests compare
             // from the offset and not from the start of the buffer.
             Bytes b{0x00};
             b.insert(b.end(), essenceElement.begin(), essenceElement.end());
             return b;
         }(),
         1,
         {false, true, true, false, false}},
        {"a key cut at the end", Bytes(essenceElement.begin(), essenceElement.end() - 1), 0, {}},
        {"offset past the key", essenceElement, 1, {}},
        {"negative offset", essenceElement, -1, {}},
    };
    for (const Case &c : cases) {
        // The order must follow the one given at the expected field, since the arrays are compared
        // by position. The same offset goes to each test, and where fewer than 16 bytes remain, as
        // with the shortened key or offset 1 into a bare one, the answers are all false.
        const std::array<bool, 5> got{
            isMXFPartitionKey(c.bytes, c.offset), isEssenceElementKey(c.bytes, c.offset),
            matchesKey(c.bytes, c.offset, essenceElementKeyAnyVersion),
            isSoundDescriptorKey(c.bytes, c.offset), isOPAtomLabel(c.bytes, c.offset)};
        EXPECT_EQ(got, c.expected) << c.name;
    }
}
