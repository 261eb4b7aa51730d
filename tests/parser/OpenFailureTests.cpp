// Classification of open errors into open-failure kinds; the kinds' equality and hashing.
#include "Corvane/parser/front/AAFNativeParserError.h"
#include "Corvane/parser/front/AAFOpenFailure.h"
#include "Corvane/storage/base/AAFPropertyError.h"
#include "Corvane/storage/base/CFBError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;

namespace {

AAFParsedDiagnostic diag(std::string code, DiagnosticDetail detail = {}) {
    return AAFParsedDiagnostic{code, DiagnosticsSink::layerForCode(code), "", "m", std::move(detail)};
}

} // namespace

TEST(OpenFailureKind, ClassifiesEveryContainerError) {
    using K = AAFOpenFailureKind;
    std::vector<AAFParsedDiagnostic> none;
    std::vector<AAFParsedDiagnostic> tooShort{diag("file.too_short", {{"bytes", "100"}})};
    std::vector<AAFParsedDiagnostic> dirEmpty{diag("container.fat_truncated"),
                                              diag("container.directory_empty")};
    struct Case {
        const char *name;
        CFBError error;
        std::vector<AAFParsedDiagnostic> diagnostics;
        K expected;
    } cases[] = {
        {"too short", CFBError::ioError("file too short"), tooShort, K::fileTooShort(100)},
        {"io without diagnostic", CFBError::ioError("cannot map"), none, K::ioError("cannot map")},
        {"io, bytes not a pure integer",
         CFBError::ioError("t"),
         {diag("file.too_short", {{"bytes", "100 bytes"}})},
         K::ioError("t")},
        {"io, no bytes detail", CFBError::ioError("t"), {diag("file.too_short")}, K::ioError("t")},
        {"io, only the first too_short counts",
         CFBError::ioError("t"),
         {diag("file.too_short", {{"bytes", "x"}}), diag("file.too_short", {{"bytes", "5"}})},
         K::ioError("t")},
        {"io, signed size",
         CFBError::ioError("t"),
         {diag("file.too_short", {{"bytes", "+0"}})},
         K::fileTooShort(0)},
        {"magic", CFBError::invalidMagic(Bytes{0x50, 0x4b, 3, 4}), none,
         K::signatureInvalid(Bytes{0x50, 0x4b, 3, 4})},
        {"byte order", CFBError::unsupportedByteOrder(0xFEFF), none, K::byteOrderUnsupported(0xFEFF)},
        {"sector size", CFBError::unsupportedSectorSize(1024), none, K::sectorSizeUnsupported(1024)},
        {"mini sector size", CFBError::unsupportedMiniSectorSize(128), none,
         K::miniSectorSizeUnsupported(128)},
        {"corrupt with directory_empty", CFBError::corrupt("no entries"), dirEmpty, K::directoryUnreadable()},
        {"corrupt otherwise", CFBError::corrupt("bad"), none, K::other("Corrupt CFB: bad")},
        {"cyclic chain", CFBError::cyclicChain("FAT", 7), none, K::other("Cyclic FAT chain starting at 7")},
        {"max depth", CFBError::maxDepthExceeded("x"), dirEmpty, K::other("Max depth exceeded: x")},
        {"not found", CFBError::notFound("/a"), none, K::other("Path not found: /a")},
        {"not a stream", CFBError::notAStream("/a"), none, K::other("Not a stream: /a")},
        {"not a storage", CFBError::notAStorage("/a"), none, K::other("Not a storage: /a")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(openFailureKindFromError(c.error, c.diagnostics), c.expected) << c.name;
}

TEST(OpenFailureKind, ErrorsOutsideTheContainerAreOtherWithTheirText) {
    std::vector<AAFParsedDiagnostic> tooShort{diag("file.too_short", {{"bytes", "100"}})};
    EXPECT_EQ(openFailureKindFromError(std::runtime_error("boom"), tooShort),
              AAFOpenFailureKind::other("boom"));
    auto prop = AAFPropertyError::invalidHex("zz");
    EXPECT_EQ(openFailureKindFromError(prop, {}), AAFOpenFailureKind::other(prop.description()));
}

TEST(OpenFailureKind, StrictIntegerReading) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"100", 100},
        {"+7", 7},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseStrictInt64(c.text), c.value) << '"' << c.text << '"';
}

TEST(OpenFailureKind, EqualityAndHashingFollowCaseAndPayload) {
    using K = AAFOpenFailureKind;
    EXPECT_NE(K::ioError("x"), K::other("x"));
    EXPECT_EQ(K::signatureInvalid(Bytes{1, 2}), K::signatureInvalid(Bytes{1, 2}));
    EXPECT_EQ(K::signatureInvalid(Bytes{1, 2}).hash(), K::signatureInvalid(Bytes{1, 2}).hash());
    EXPECT_NE(K::signatureInvalid(Bytes{1, 2}), K::signatureInvalid(Bytes{1, 2, 0}));
    EXPECT_NE(K::sectorSizeUnsupported(512), K::miniSectorSizeUnsupported(512));
    EXPECT_EQ(K::directoryUnreadable(), K::directoryUnreadable());
    EXPECT_EQ(K::fileTooShort(3).kind(), K::Case::fileTooShort);
    EXPECT_EQ(static_cast<int>(K::other("").kind()), 7);
    EXPECT_STREQ(K::miniSectorSizeUnsupported(1).caseName(), "miniSectorSizeUnsupported");
}

TEST(NativeParserError, DescriptionsCarryTheirPayload) {
    EXPECT_EQ(AAFNativeParserError::openFailed("no document for token t").description(),
              "Corvane-native parser open failed: no document for token t");
    EXPECT_EQ(AAFNativeParserError::walkerHardFailure("no CompositionMob found").description(),
              "Corvane-native walker hard failure: no CompositionMob found");
    auto bridge = AAFNativeParserError::walkResultUndecodable("bad", "keys=[a,b]");
    EXPECT_EQ(bridge.description(), "Corvane-native JSON bridge failed: bad. Payload preview: keys=[a,b]");
    EXPECT_EQ(bridge.kind(), AAFNativeParserError::Kind::walkResultUndecodable);
    EXPECT_EQ(bridge.text(), "bad");
    EXPECT_EQ(bridge.payloadPreview(), "keys=[a,b]");
}
