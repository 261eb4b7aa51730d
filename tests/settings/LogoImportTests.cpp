#include "Corvane/storage/base/UniqueFd.h"
#include "Velloc/settings/Branding.h"
#include "Velloc/settings/LogoImport.h"
#include "Velloc/settings/LogoSandbox.h"
#include "platform/Logger.h"

#include "settings/ImageFixtures.h"
#include "support/HostileMediaShapes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>

namespace velloc::settings::Branding {
namespace {

namespace fs = std::filesystem;
using test::decodePNG;
using test::makeJPEG;
using test::makePNG;
using Rgba = std::array<std::uint8_t, 4>;

Rgba gray(std::uint32_t, std::uint32_t) {
    return {128, 128, 128, 255};
}

class LogoImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velloc-logo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        test::writeBytes(folder_ / name, bytes);
        return folder_ / name;
    }

    fs::path folder_;
};

TEST_F(LogoImportTest, StoresAnRGBAPNGNoLongerThan900Pixels) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"3000x2000.jpg", makeJPEG(3000, 2000, gray), 900, 600},
        {"300x200.png", makePNG(300, 200, gray), 300, 200},
        {"tall.png", makePNG(500, 1800, gray), 250, 900},
        {"one-pixel-high.jpg", makeJPEG(4000, 1, gray), 900, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = normalizedPNG(write(c.name, c.bytes));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto png = decodePNG(std::get<0>(result));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_NEAR(png.at(png.width / 2, png.height / 2)[0], 128, 3);
    }
}

TEST_F(LogoImportTest, KeepsTransparency) {
    auto result = normalizedPNG(write("half.png", makePNG(1800, 100, [](std::uint32_t x, std::uint32_t) {
                                          return x < 900 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
                                      })));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
    const auto png = decodePNG(std::get<0>(result));
    ASSERT_EQ(png.width, 900u);
    EXPECT_EQ(png.at(100, 25)[0], 255);
    EXPECT_EQ(png.at(100, 25)[3], 255);
    EXPECT_EQ(png.at(800, 25)[3], 0);
}

TEST_F(LogoImportTest, AppliesTheExifOrientation) {
    // Left half red, right half blue, as stored. Each orientation says where
    // the stored left edge belongs when the image is shown.
    auto pixel = [](std::uint32_t x, std::uint32_t) {
        return x < 40 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    };
    struct Case {
        int orientation;
        bool littleEndian;
        std::uint32_t width, height;
        // Where red is found when shown.
        std::uint32_t redX, redY;
    };
    const Case cases[] = {
        {1, false, 80, 40, 10, 20}, {2, true, 80, 40, 70, 20},  {3, false, 80, 40, 70, 20},
        {4, true, 80, 40, 10, 20},  {5, false, 40, 80, 20, 10}, {6, true, 40, 80, 20, 10},
        {7, false, 40, 80, 20, 70}, {8, true, 40, 80, 20, 70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        auto jpeg = makeJPEG(80, 40, pixel, test::exifOrientationBlock(c.orientation, c.littleEndian));
        auto result = normalizedPNG(write("turned.jpg", jpeg));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto png = decodePNG(std::get<0>(result));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        const std::uint8_t *red = png.at(c.redX, c.redY);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 60);
    }
}

TEST_F(LogoImportTest, RefusesWhatItCannotRead) {
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage.png", "this is not an image at all"},
        {"empty.png", ""},
        {"page.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n"},
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect"},
        {"no-size.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"zero-pages.pdf",
         "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages "
         "/Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
        {"cut.tif", std::string("II*\0\x08\0\0\0\x02\0\0\x01\x03\0\x01\0\0\0\x10\0\0\0", 22)},
        {"no-size.tif", std::string("II*\0\x08\0\0\0\0\0", 10)},
        {"photo.heic", std::string("\0\0\0\x18"
                                   "ftypheic\0\0\0\0mif1heic",
                                   24)},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)},
        {"cut.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = normalizedPNG(write(c.name, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())));
        ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
        EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
    }
    // Not regular files: refused from what the name points at, before
    // anything is opened (a FIFO would wait for a writer for good).
    const fs::path fifo = folder_ / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path &special : {fifo, fs::path("/dev/zero"), folder_}) {
        SCOPED_TRACE(special.string());
        auto result = normalizedPNG(special);
        ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
        EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
    }
    auto missing = normalizedPNG(folder_ / "missing.png");
    ASSERT_TRUE(std::holds_alternative<BrandingError>(missing));
    EXPECT_EQ(std::get<BrandingError>(missing), BrandingError::unreadableImage);
}

// Drawing programs open their SVG exports with a document type whose internal
// subset declares namespaces as entities, whose values hold ">": the type
// ends at its own "]>", and the drawing imports like one without it. An
// entity that names something outside the file, or a parameter entity that
// may, is refused before the drawing reaches its decoder.
TEST_F(LogoImportTest, DrawingsWithADocumentTypeSubsetImportAndExternalEntitiesDoNot) {
    const std::string drawing =
        "<svg version=\"1.1\" xmlns:x=\"&ns_extend;\" xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
        "height=\"100\" viewBox=\"0 0 200 100\">\n"
        "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#dc1414\"/>\n"
        "  <rect x=\"100\" y=\"0\" width=\"100\" height=\"100\" fill=\"#1414dc\"/>\n</svg>\n";
    const std::string prologue = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<!-- Generator: a drawing program's SVG export -->\n";
    const std::string publicType = "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                   "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" ";
    const std::string namespaces = "\t<!ENTITY ns_extend \"http://ns.example.com/Extensibility/1.0/\">\n";
    struct Case {
        const char *name;
        std::string doctype;
        bool imports;
    };
    const Case cases[] = {
        {"exported",
         publicType + "[\n" + namespaces + "\t<!ENTITY ns_graphs 'http://ns.example.com/Graphs/1.0/'>\n]>\n",
         true},
        {"markup in the subset",
         "<!DOCTYPE svg [ <!-- ]> inside a comment --> <?pi ]>?> " + namespaces +
             "<!ENTITY gt \">\"> <!ATTLIST svg note CDATA \"]>\"> ] >",
         true},
        {"no subset", publicType + ">", true},
        {"system entity", "<!DOCTYPE svg [" + namespaces + "<!ENTITY up SYSTEM \"file:///etc/hostname\">]>",
         false},
        {"public entity",
         "<!DOCTYPE svg [" + namespaces + "<!ENTITY up PUBLIC \"-//x//\" \"http://example.com/x\">]>", false},
        {"parameter entity", "<!DOCTYPE svg [" + namespaces + "<!ENTITY % p \"&#60;!ENTITY x 'y'>\">]>",
         false},
        {"parameter reference", "<!DOCTYPE svg [" + namespaces + "%p;]>", false},
        {"subset never closed", "<!DOCTYPE svg [" + namespaces, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string svg = prologue + c.doctype + "\n" + drawing;
        if (c.doctype.find("ns_extend") == std::string::npos)
            svg.replace(svg.find("&ns_extend;"), 11, "http://ns.example.com/x");
        const auto result =
            normalizedPNG(write("drawing.svg", std::vector<std::uint8_t>(svg.begin(), svg.end())));
        if (!c.imports) {
            ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
            EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto png = decodePNG(std::get<0>(result));
        ASSERT_EQ(png.width, 900u);
        ASSERT_EQ(png.height, 450u);
        EXPECT_GT(png.at(225, 225)[0], 180);
        EXPECT_GT(png.at(675, 225)[2], 180);
    }
}

TEST_F(LogoImportTest, RefusesHeadersThatDeclareHugeImagesBeforeDecoding) {
    // A few kilobytes each; decoding any would take gigabytes. Each is refused as too large, in
    // the helper and in this process alike.
    const auto png = test::pngBomb(60000, 60000);
    const auto square = test::pngBomb(100000, 100000);
    const auto jpeg = test::jpegBomb(30000, 30000);
    ASSERT_LT(png.size(), 8192u);
    ASSERT_LT(jpeg.size(), 8192u);
    for (const auto &[name, bytes] :
         {std::pair{"bomb.png", png}, std::pair{"square.png", square}, std::pair{"bomb.jpg", jpeg}}) {
        SCOPED_TRACE(name);
        auto result = normalizedPNG(write(name, bytes));
        ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
        EXPECT_EQ(std::get<BrandingError>(result), BrandingError::imageTooLarge);
        auto here = normalizedPNGInThisProcess(bytes);
        ASSERT_TRUE(std::holds_alternative<BrandingError>(here));
        EXPECT_EQ(std::get<BrandingError>(here), BrandingError::imageTooLarge);
    }
    const std::string message = errorText(BrandingError::imageTooLarge);
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_EQ(message.find("read as an image"), std::string::npos) << message;
}

// One image of each format the import reads, made by the committed fixture
// script with the desktop's own tools: a 2:1 drawing, red on the left half and
// blue on the right.
class LogoFormatsTest : public LogoImportTest {
  protected:
    void SetUp() override {
        LogoImportTest::SetUp();
        const std::string command = "bash '" VELLOC_SOURCE_DIR "/tests/settings/make-logo-fixtures.sh' '" +
                                    (folder_ / "fixtures").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    fs::path fixture(const char *name) { return folder_ / "fixtures" / name; }
};

TEST_F(LogoFormatsTest, EveryFormatTheMessageNamesImports) {
    struct Case {
        const char *file;
        std::uint32_t width, height;
    };
    // Bitmaps keep their size; drawings are drawn with their longer side 900.
    std::vector<Case> cases = {
        {"logo.png", 300, 150}, {"logo.jpg", 300, 150}, {"logo.tif", 300, 150},
        {"logo.pdf", 900, 450}, {"logo.svg", 900, 450}, {"viewbox.svg", 900, 450},
    };
    if (readsHEIC())
        cases.push_back({"logo.heic", 300, 150});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        if (!fs::exists(fixture(c.file))) {
            ADD_FAILURE() << "the fixture script made no " << c.file << " (its tool is missing)";
            continue;
        }
        auto result = normalizedPNG(fixture(c.file));
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto png = decodePNG(std::get<0>(result));
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        const std::uint8_t *left = png.at(png.width / 4, png.height / 2);
        const std::uint8_t *right = png.at(png.width * 3 / 4, png.height / 2);
        EXPECT_GT(left[0], 180);
        EXPECT_LT(left[2], 70);
        EXPECT_LT(right[0], 70);
        EXPECT_GT(right[2], 180);
        EXPECT_EQ(left[3], 255);
    }
    const std::string message = errorText(BrandingError::unreadableImage);
    EXPECT_EQ(message.find("HEIC") != std::string::npos, readsHEIC()) << message;
    EXPECT_NE(message.find(readableLogoFormats()), std::string::npos) << message;
}

TEST_F(LogoFormatsTest, LargeAndHostileFilesEndWithoutDecodingInFull) {
    // 5100 x 5100: shrunk row by row as it is read, never held whole.
    auto big = normalizedPNG(fixture("big.png"));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(big));
    const auto png = decodePNG(std::get<0>(big));
    EXPECT_EQ(png.width, 900u);
    EXPECT_EQ(png.height, 900u);
    EXPECT_GT(png.at(100, 450)[0], 180);
    EXPECT_GT(png.at(800, 450)[2], 180);

    // A progressive JPEG of 3,000 empty scans stops at the scan bound.
    auto bomb = normalizedPNG(fixture("scan-bomb.jpg"));
    ASSERT_TRUE(std::holds_alternative<BrandingError>(bomb));
    EXPECT_EQ(std::get<BrandingError>(bomb), BrandingError::unreadableImage);
}

TEST_F(LogoImportTest, SizeLimitIsCheckedBeforeAnythingIsRead) {
    // Exactly 64 MiB: a small PNG with zeros after its end, which readers skip.
    const fs::path atLimit = write("at-limit.png", makePNG(30, 20, gray));
    fs::resize_file(atLimit, maximumSourceBytes);
    auto accepted = normalizedPNG(atLimit);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(accepted));
    EXPECT_EQ(decodePNG(std::get<0>(accepted)).width, 30u);

    // One byte more is refused from the size alone: the file is sparse and
    // holds no image at all.
    const fs::path over = write("over.png", {});
    fs::resize_file(over, maximumSourceBytes + 1);
    auto refused = normalizedPNG(over);
    ASSERT_TRUE(std::holds_alternative<BrandingError>(refused));
    EXPECT_EQ(std::get<BrandingError>(refused), BrandingError::fileTooLarge);
}

// Images that pass every check made before decoding yet make a decoder run
// for minutes or allocate gigabytes, and one whose size tags disagree: each
// ends within the helper's bounds, refused as unreadable or, when a decoder
// gives up on what it could not allocate and draws the rest, as a logo of at
// most 900 pixels a side. (Their cost is measured in bench/hostile_shapes.cpp.)
TEST_F(LogoImportTest, HostileImagesEndWithinTheHelpersBounds) {
    // A document type whose entities each hold ten of the one before: a
    // billion characters from a few hundred bytes.
    std::string laughs = "<!DOCTYPE svg [<!ENTITY e0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int copy = 0; copy < 10; ++copy)
            laughs += "&e" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    laughs +=
        "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&e9;</text></svg>";
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::size_t atMost; // the file's size
        bool refused;       // refused, rather than any bounded result
    };
    const Case cases[] = {
        {"duplicate-size.tif", velloc::test::tiffWithDuplicateSizeTags(20000, 10, 5'000'000), 8 * 1024, true},
        {"turbulence.svg", velloc::test::svgTurbulence(1000), 256, false},
        {"nested-forms.pdf", velloc::test::pdfNestedForms(25, 4), 6 * 1024, false},
        {"one-image.pdf", velloc::test::pdfWithOneImage(20000), 400 * 1024, false},
        {"entity-expansion.svg", std::vector<std::uint8_t>(laughs.begin(), laughs.end()), 1024, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(c.bytes.size(), c.atMost);
        auto result = normalizedPNG(write(c.name, c.bytes));
        if (const auto *error = std::get_if<BrandingError>(&result)) {
            EXPECT_EQ(*error, BrandingError::unreadableImage);
            continue;
        }
        EXPECT_FALSE(c.refused);
        const auto png = decodePNG(std::get<0>(result));
        EXPECT_LE(std::max(png.width, png.height), 900u);
    }
    // Size tags given twice that agree are read as usual.
    auto agreeing =
        normalizedPNG(write("agreeing.tif", velloc::test::tiffWithDuplicateSizeTags(10, 10, 100)));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(agreeing));
    EXPECT_EQ(decodePNG(std::get<0>(agreeing)).width, 10u);
    // A drawing with a few octaves is drawn, so the deadline is no refusal
    // of the filter itself.
    auto fewOctaves = normalizedPNGFromBytes(velloc::test::svgTurbulence(2));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(fewOctaves));
    EXPECT_EQ(decodePNG(std::get<0>(fewOctaves)).width, 900u);
}

// A decode is stopped by its owner, however long its own bounds would let it
// run: the Settings window closing, or the program quitting.
TEST_F(LogoImportTest, ACancelledDecodeEndsAtOnce) {
    const fs::path svg = write("turbulence.svg", velloc::test::svgTurbulence(1000));
    LogoDecodeLimits patient;
    patient.deadline = std::chrono::minutes(10);
    patient.processorSeconds = 600;
    LogoDecodeCancel cancel;
    auto decode = std::async(std::launch::async, [&] {
        const corvane::UniqueFd fd(::open(svg.c_str(), O_RDONLY | O_CLOEXEC));
        return decodeLogoInHelper(fd.get(), &cancel, patient);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.cancel();
    const auto result = decode.get();
    ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
    EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
    // Cancelled before it starts, no helper is started at all.
    const auto late = decodeLogoInHelper(-1, &cancel);
    ASSERT_TRUE(std::holds_alternative<BrandingError>(late));
}

// Without its helper the import refuses the image rather than decoding it in
// the program itself.
TEST_F(LogoImportTest, AMissingHelperRefusesTheImage) {
    const std::vector<std::uint8_t> png = makePNG(30, 20, gray);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(normalizedPNGFromBytes(png)));
    setLogoDecodeHelperForTesting(folder_ / "no-such-helper");
    const auto refused = normalizedPNGFromBytes(png);
    setLogoDecodeHelperForTesting(velloc::test::toolPath("velloc-logo-decode"));
    ASSERT_TRUE(std::holds_alternative<BrandingError>(refused));
    EXPECT_EQ(std::get<BrandingError>(refused), BrandingError::unreadableImage);
}

// The helper holds none of the importer's descriptors, however the child
// closes them: a stand-in helper lists what it holds, and a file the importer
// has open without close-on-exec must not be among it. Where close_range is
// missing, the descriptor folder is walked instead; where that cannot be read
// either, the helper is not started and the import fails.
TEST_F(LogoImportTest, TheHelperInheritsNoDescriptorEvenWithoutCloseRange) {
    const fs::path started = folder_ / "started";
    const fs::path lister = folder_ / "list-descriptors";
    {
        std::ofstream script(lister);
        script << "#!/bin/sh\n: > '" << started.string()
               << "'\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done\nexit 0\n";
    }
    fs::permissions(lister, fs::perms::owner_all);
    const fs::path secret = folder_ / "importer-secret";
    std::ofstream(secret) << "held by the importer";
    const corvane::UniqueFd inherited(::open(secret.c_str(), O_RDONLY)); // no close-on-exec
    ASSERT_TRUE(inherited);
    const corvane::UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    struct Case {
        const char *name;
        std::optional<DescriptorClosing> closing;
        bool starts;
    };
    const Case cases[] = {
        {"close_range", std::nullopt, true},
        {"descriptor folder", DescriptorClosing{true, "/proc/self/fd"}, true},
        {"neither", DescriptorClosing{true, folder_ / "no-such-folder"}, false},
    };
    setLogoDecodeHelperForTesting(lister);
    struct Restore {
        ~Restore() {
            setDescriptorClosingForTesting(std::nullopt);
            setLogoDecodeHelperForTesting(velloc::test::toolPath("velloc-logo-decode"));
        }
    } restore;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(started);
        setDescriptorClosingForTesting(c.closing);
        platform::LogCapture log;
        const auto result = decodeLogoInHelper(input.get(), nullptr);
        EXPECT_EQ(fs::exists(started), c.starts);
        if (!c.starts) {
            ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
            EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
            EXPECT_TRUE(log.contains("branding", platform::LogLevel::error,
                                     "the logo decode helper was not started: this program's open files "
                                     "could not be closed for it"));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto &listed = std::get<std::vector<std::uint8_t>>(result);
        const std::string held(listed.begin(), listed.end());
        EXPECT_NE(held.find("/dev/null"), std::string::npos) << held;
        EXPECT_EQ(held.find(secret.string()), std::string::npos) << held;
    }
}

} // namespace
} // namespace velloc::settings::Branding
