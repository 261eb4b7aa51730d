#include "Velloc/settings/Branding.h"

#include "settings/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"},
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
    auto missing = normalizedPNG(folder_ / "missing.png");
    ASSERT_TRUE(std::holds_alternative<BrandingError>(missing));
    EXPECT_EQ(std::get<BrandingError>(missing), BrandingError::unreadableImage);
}

TEST_F(LogoImportTest, RefusesHeadersThatDeclareHugeImagesBeforeDecoding) {
    // A few kilobytes each; decoding either would take gigabytes.
    const auto png = test::pngBomb(60000, 60000);
    const auto jpeg = test::jpegBomb(30000, 30000);
    ASSERT_LT(png.size(), 8192u);
    ASSERT_LT(jpeg.size(), 8192u);
    for (const auto &[name, bytes] : {std::pair{"bomb.png", png}, std::pair{"bomb.jpg", jpeg}}) {
        SCOPED_TRACE(name);
        auto result = normalizedPNG(write(name, bytes));
        ASSERT_TRUE(std::holds_alternative<BrandingError>(result));
        EXPECT_EQ(std::get<BrandingError>(result), BrandingError::unreadableImage);
    }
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

} // namespace
} // namespace velloc::settings::Branding
