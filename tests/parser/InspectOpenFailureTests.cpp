// Every open-failure kind through a real read of a written file, and an
// open failure leaving the registered document in place.
#include "Corvane/parser/front/AAFNativeParser.h"
#include "Corvane/storage/base/CFBError.h"
#include "Corvane/storage/model/AAFDocument.h"
#include "support/CfbWriter.h"
#include "support/ErrorCapture.h"
#include "support/ParserFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace corvane {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// kind. A failed comparison then shows the case name, and for IoError and Other also the text in
// brackets.
void PrintTo(const AAFOpenFailureKind &kind, std::ostream *os) {
    *os << kind.caseName();
    std::visit(
        [os](const auto &payload) {
            using T = std::decay_t<decltype(payload)>;
            // The branch is settled at compile time for each payload type, so payloads without a
            // text member never reach the line that reads it.
            if constexpr (std::is_same_v<T, AAFOpenFailureKind::IoError> ||
                          std::is_same_v<T, AAFOpenFailureKind::Other>)
                *os << "(" << payload.text << ")";
        },
        kind.value());
}
} // namespace corvane

using namespace corvane;
using velloc::test::captureError;
using velloc::test::CfbImage;
using velloc::test::CfbWriter;
using velloc::test::patternBytes;
using velloc::test::TempFolder;

namespace {

// The sound container from which every damaged file starts: one storage below the root, holding
// one stream of 100 bytes.
CfbImage smallContainer() {
    CfbWriter w;
    int header = w.addStorage(CfbWriter::root, "Header-2");
    w.addStream(header, "properties", patternBytes(100));
    return w.build();
}

// Builds a new image on each call, so one row's damage never carries over into the next. The plain
// function pointer accepts only lambdas that capture nothing.
Bytes damaged(void (*damage)(CfbImage &)) {
    CfbImage img = smallContainer();
    damage(img);
    return img.bytes;
}

} // namespace

TEST(OpenFailureOutcome, EveryKindFromAWrittenFile) {
    using K = AAFOpenFailureKind;
    TempFolder dir;
    // signatureInvalid carries the eight leading bytes as they were read, so the expected value is
    // made from the sound header. Inverting the first byte has to match what breakSignature does
    // to the image.
    Bytes header = smallContainer().bytes;
    Bytes leading(header.begin(), header.begin() + 8);
    leading[0] ^= 0xFF;
    // Each kind is compared with its payload, not just its case. The sizes are powers of two from
    // the header's shifts: a sector shift of 10 gives 1024 and a mini sector shift of 7 gives 128.
    struct Case {
        const char *name;
        Bytes bytes;
        K kind;
        const char *firstCode;
    } cases[] = {
        {"empty.aaf", CfbWriter::zeroByteFile(), K::fileTooShort(0), "file.too_short"},
        {"hundred.aaf", CfbWriter::hundredByteFile(), K::fileTooShort(100), "file.too_short"},
        {"magic.aaf", damaged([](CfbImage &i) { i.breakSignature(); }), K::signatureInvalid(leading),
         "file.signature_invalid"},
        {"order.aaf", damaged([](CfbImage &i) { i.setByteOrder(0xFEFF); }), K::byteOrderUnsupported(0xFEFF),
         "container.byte_order_unsupported"},
        {"sector.aaf", damaged([](CfbImage &i) { i.setSectorShift(10); }), K::sectorSizeUnsupported(1024),
         "container.sector_size_unsupported"},
        {"mini.aaf", damaged([](CfbImage &i) { i.setMiniSectorShift(7); }), K::miniSectorSizeUnsupported(128),
         "container.mini_sector_size_unsupported"},
        {"directory.aaf", damaged([](CfbImage &i) { i.putU32(48, 0xFFFFFFFE); }), K::directoryUnreadable(),
         "container.directory_empty"},
    };
    // One parser reads all the rows, so a failed open must not disturb the next read.
    AAFNativeParser parser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.bytes);
        auto outcome = parser.inspect(path).get();
        // This has to stop the test, because the next line dereferences a pointer that is meant
        // only for this case.
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::openFailed);
        const AAFOpenFailure &failure = *outcome.openFailed();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_FALSE(failure.message.empty());
        ASSERT_FALSE(failure.diagnostics.empty());
        // The order of diagnostics counts here: the first must name the cause, whatever follows
        // it.
        EXPECT_EQ(failure.diagnostics.front().code, c.firstCode);
        // The kind travels with the container's error itself: opened with
        // nowhere to record diagnostics, the file fails as the same kind.
        if (auto error = captureError<CFBError>([&] { AAFDocument::open(path, nullptr); })) {
            EXPECT_EQ(openFailureKindFromError(*error), c.kind);
        }
    }
    // A file that does not exist cannot be mapped: an I/O error with the container's text.
    auto missing = parser.inspect(dir.path("missing.aaf")).get();
    ASSERT_EQ(missing.kind(), AAFInspectionOutcome::Case::openFailed);
    EXPECT_EQ(missing.openFailed()->kind.kind(), K::Case::ioError);
    EXPECT_EQ(missing.openFailed()->message,
              "CFB I/O error: " + std::get<K::IoError>(missing.openFailed()->kind.value()).text);
}

TEST(OpenFailureOutcome, ParseDocumentThrowsTheOpenErrorText) {
    TempFolder dir;
    AAFNativeParser parser;
    // The failure travels inside the future and is thrown by get(), so the call itself stands
    // outside the capture.
    auto future = parser.parseDocument(dir.write("short.aaf", CfbWriter::hundredByteFile()));
    if (auto e = captureError<AAFNativeParserError>([&] { future.get(); })) {
        EXPECT_EQ(e->kind(), AAFNativeParserError::Kind::openFailed);
        // text() is the bare reason and description() puts the prefix in front of it. The reason
        // also names the actual size, here 100 bytes.
        EXPECT_EQ(e->description(), "Corvane-native parser open failed: " + e->text());
        EXPECT_NE(e->text().find("100 bytes"), std::string::npos);
    }
}

// A FIFO or a folder given as the file fails to open at once, as an I/O
// error saying it is not a regular file (opening a FIFO used to wait for a
// writer forever).
TEST(OpenFailureOutcome, OnlyARegularFileIsOpened) {
    TempFolder dir;
    const std::string fifo = dir.path("pipe.aaf");
    // Mode 0600 lets the owner read and write the pipe, so missing permission is not what stops
    // the open. No writer is ever attached.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path("folder.aaf");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    AAFNativeParser parser;
    for (const std::string &path : {fifo, folder}) {
        SCOPED_TRACE(path);
        auto outcome = parser.inspect(path).get();
        ASSERT_EQ(outcome.kind(), AAFInspectionOutcome::Case::openFailed);
        const AAFOpenFailure &failure = *outcome.openFailed();
        // Has to hold before the std::get below, which throws when the variant holds another kind.
        ASSERT_EQ(failure.kind.kind(), AAFOpenFailureKind::Case::ioError);
        const auto &ioError = std::get<AAFOpenFailureKind::IoError>(failure.kind.value());
        EXPECT_EQ(ioError.text, "failed to open " + path + ": not a regular file");
        EXPECT_TRUE(ioError.code) << "the system's reason travels with the failure";
        // The read ends before any content is looked at, so there is nothing to diagnose, unlike
        // the damaged files above, which each give at least one entry.
        EXPECT_TRUE(failure.diagnostics.empty());
    }
}
