// Classification of open errors into open-failure kinds; the kinds' equality and hashing.
#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;

// Table test: each row pairs a container error with the kind it must become. Errors with a kind of
// their own keep their payload, so fileTooShort(100) stays 100, except that directoryEmpty loses
// its text. The remaining rows fold into other, which holds a worded message: cyclicChain("FAT",
// 7) becomes "Cyclic FAT chain starting at 7".
TEST(OpenFailureKind, ClassifiesEveryContainerError) {
    using K = AAFOpenFailureKind;
    // Lets the two io rows differ: the system's error code has to travel into the kind beside the
    // text, not be dropped on the way.
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    struct Case {
        const char *name;
        CFBError error;
        K expected;
    } cases[] = {
        {"too short", CFBError::fileTooShort(100), K::fileTooShort(100)},
        {"empty", CFBError::fileTooShort(0), K::fileTooShort(0)},
        {"io", CFBError::ioError("cannot map"), K::ioError("cannot map")},
        {"io with the system's reason", CFBError::ioError("t", denied), K::ioError("t", denied)},
        {"magic", CFBError::invalidMagic(Bytes{0x50, 0x4b, 3, 4}),
         K::signatureInvalid(Bytes{0x50, 0x4b, 3, 4})},
        {"byte order", CFBError::unsupportedByteOrder(0xFEFF), K::byteOrderUnsupported(0xFEFF)},
        {"sector size", CFBError::unsupportedSectorSize(1024), K::sectorSizeUnsupported(1024)},
        {"mini sector size", CFBError::unsupportedMiniSectorSize(128), K::miniSectorSizeUnsupported(128)},
        {"directory empty", CFBError::directoryEmpty("no entries"), K::directoryUnreadable()},
        {"corrupt otherwise", CFBError::corrupt("bad"), K::other("Corrupt CFB: bad")},
        {"cyclic chain", CFBError::cyclicChain("FAT", 7), K::other("Cyclic FAT chain starting at 7")},
        {"max depth", CFBError::maxDepthExceeded("x"), K::other("Max depth exceeded: x")},
        {"not found", CFBError::notFound("/a"), K::other("Path not found: /a")},
        {"not a stream", CFBError::notAStream("/a"), K::other("Not a stream: /a")},
        {"not a storage", CFBError::notAStorage("/a"), K::other("Not a storage: /a")},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others; the row's name tells
    // which one failed.
    for (const auto &c : cases)
        EXPECT_EQ(openFailureKindFromError(c.error), c.expected) << c.name;
    // The too-short error keeps the words it is logged and shown with.
    EXPECT_EQ(CFBError::fileTooShort(100).description(),
              "CFB I/O error: file too small to be CFB (100 bytes)");
}

// The classifier also accepts exceptions that are not container errors. It has no finer kind for
// these two, so their text is what remains for the reader.
TEST(OpenFailureKind, ErrorsOutsideTheContainerAreOtherWithTheirText) {
    EXPECT_EQ(openFailureKindFromError(std::runtime_error("boom")), AAFOpenFailureKind::other("boom"));
    auto prop = AAFPropertyError::invalidHex("zz");
    EXPECT_EQ(openFailureKindFromError(prop), AAFOpenFailureKind::other(prop.description()));
}

// Two kinds are equal when both the case and the payload agree: 512 as a sector size differs from
// 512 as a mini sector size, and bytes 1, 2 differ from 1, 2, 0.
TEST(OpenFailureKind, EqualityAndHashingFollowCaseAndPayload) {
    using K = AAFOpenFailureKind;
    EXPECT_NE(K::ioError("x"), K::other("x"));
    EXPECT_EQ(K::signatureInvalid(Bytes{1, 2}), K::signatureInvalid(Bytes{1, 2}));
    // Equal kinds must hash alike, or a hashed container could hold the same failure twice.
    EXPECT_EQ(K::signatureInvalid(Bytes{1, 2}).hash(), K::signatureInvalid(Bytes{1, 2}).hash());
    EXPECT_NE(K::signatureInvalid(Bytes{1, 2}), K::signatureInvalid(Bytes{1, 2, 0}));
    EXPECT_NE(K::sectorSizeUnsupported(512), K::miniSectorSizeUnsupported(512));
    EXPECT_EQ(K::directoryUnreadable(), K::directoryUnreadable());
    EXPECT_EQ(K::fileTooShort(3).kind(), K::Case::fileTooShort);
    // Pins the number behind this case, so a change to the enum that moves it fails here.
    EXPECT_EQ(static_cast<int>(K::other("").kind()), 7);
    EXPECT_STREQ(K::miniSectorSizeUnsupported(1).caseName(), "miniSectorSizeUnsupported");
}

// The description joins a fixed prefix per kind with the payload.
TEST(NativeParserError, DescriptionsCarryTheirPayload) {
    EXPECT_EQ(AAFNativeParserError::openFailed("no document for token t").description(),
              "Corvane-native parser open failed: no document for token t");
    EXPECT_EQ(AAFNativeParserError::walkerHardFailure("no CompositionMob found").description(),
              "Corvane-native walker hard failure: no CompositionMob found");
    // This kind carries two texts. Both appear in the description, and each can still be read back
    // separately.
    auto bridge = AAFNativeParserError::walkResultUndecodable("bad", "keys=[a,b]");
    EXPECT_EQ(bridge.description(), "Corvane-native JSON bridge failed: bad. Payload preview: keys=[a,b]");
    EXPECT_EQ(bridge.kind(), AAFNativeParserError::Kind::walkResultUndecodable);
    EXPECT_EQ(bridge.text(), "bad");
    EXPECT_EQ(bridge.payloadPreview(), "keys=[a,b]");
}
