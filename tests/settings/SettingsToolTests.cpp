/*
 * Runs the built command-line programs against a private configuration home and checks exit codes,
 * output and stored files. One test imports a photo with velloc-settings, decodes the logo it
 * stored, then starts velloc headless to see that the settings window picks it up. The other
 * passes in files that must be refused and checks that no logo appears.
 */
#include "close/CloseTestSupport.h"
#include "settings/ImageFixtures.h"
#include "support/TestPaths.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velloc::settings {
namespace {

namespace fs = std::filesystem;
using Rgba = std::array<std::uint8_t, 4>;

// A photograph's worth of detail: smooth gradients with a sharp edge.
Rgba photoPixel(std::uint32_t x, std::uint32_t y) {
    // The products are computed in 32 bits and narrowed last; the largest red value is 2999 * 255
    // / 3000 = 254, so it fits a byte. The blue channel jumps from 40 to 200 after x = 1500.
    return {std::uint8_t(x * 255 / 3000), std::uint8_t(y * 255 / 2000), std::uint8_t(x > 1500 ? 200 : 40),
            255};
}

TEST(SettingsTool, BrandImportStoresTheLogoAndPrintsTheSnapshot) {
    test::ScopedConfigHome home;
    const fs::path photo = home.folder() / "photo.jpg";
    test::writeBytes(photo, test::makeJPEG(3000, 2000, photoPixel));

    const auto run = test::runTool(test::toolPath("velloc-settings"), {"brand-import", photo.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto snapshot = nlohmann::json::parse(run.out);
    EXPECT_EQ(snapshot["name"], nullptr);
    EXPECT_DOUBLE_EQ(snapshot["logoAspect"].get<double>(), 1.5);
    EXPECT_EQ(snapshot["framing"], (nlohmann::json{{"zoom", 1.0}, {"offsetX", 0.0}, {"offsetY", 0.0}}));
    // rfind with position 0 tests for a prefix without searching the rest of a long string.
    EXPECT_EQ(snapshot["logoDataURI"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);

    const fs::path logo = home.folder() / "velloc" / "Branding" / "logo.png";
    std::ifstream in(logo, std::ios::binary);
    const auto stored =
        test::decodePNG({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    // 3000 × 2000 shrinks by 0.3 on both sides, which keeps the aspect of 1.5 printed in the
    // snapshot.
    EXPECT_EQ(stored.width, 900u);
    EXPECT_EQ(stored.height, 600u);

    // The Settings window now offers to replace and remove the logo.
    const auto dump = test::runTool(test::toolPath("velloc"), {"--headless", "--dump-settings"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // Matched with indentation and line end, so a disabled control or a different value fails. The
    // slider reads 0 where the placement reads zoom 1: its position is not the zoom factor itself.
    for (const char *line :
         {"    logo-well \"Report logo placement\" = \"logo, zoom 1, offset 0 0\" enabled\n",
          "    slider \"Logo zoom\" = \"0\" enabled\n", "    button \"Replace Logo…\" enabled\n",
          "    button \"Remove Logo\" enabled\n"})
        EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
}

TEST(SettingsTool, BrandImportRefusesBombsAndStoresNothing) {
    test::ScopedConfigHome home;
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *message;
    };
    const char *tooLarge =
        "That image is too large: a logo can have at most 100 megapixels (such as 10,000 × "
        "10,000 pixels). Try a smaller copy of it.\n";
    // 100000 × 100000 is 10,000 megapixels and 30000 × 30000 is 900, both over the limit of 100.
    // JPEG holds each side in 16 bits, so its case can't use 100000.
    const Case cases[] = {
        {"bomb.png", test::pngBomb(100000, 100000), tooLarge},
        {"bomb.jpg", test::jpegBomb(30000, 30000), tooLarge},
        {"notes.txt",
         {'h', 'i'},
         "That file couldn’t be read as an image. PNG, JPEG, TIFF, HEIC, PDF, and SVG all work.\n"}};
    // The cases share one home, so a logo stored by an earlier case would make the later ones fail
    // too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = home.folder() / c.name;
        test::writeBytes(file, c.bytes);
        const auto run = test::runTool(test::toolPath("velloc-settings"), {"brand-import", file.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(home.folder() / "velloc" / "Branding" / "logo.png"));
    }
}

} // namespace
} // namespace velloc::settings
