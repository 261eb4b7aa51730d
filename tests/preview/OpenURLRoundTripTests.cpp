// The open address as the preview writes it and the application reads it:
// the same file, the same nonce, and the same close token on both sides.
#include "Velloc/app/IncomingURL.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-preview/OpenURL.h"

#include <gtest/gtest.h>

namespace velloc::preview::test {
namespace {

TEST(OpenURLRoundTrip, TheApplicationReadsWhatThePreviewWrites) {
    const std::string paths[] = {
        "/Volumes/X/show.AAF",   "/a/b & c.aaf",       "/a/x=y+z.aaf",       "/a/100% done.aaf",
        "/a/#1 reel?.aaf",       "/a/café/séance.aaf", "/a/%41 encoded.aaf", "/a/path=/b.aaf",
        "/a/handoff=ff&x=1.aaf", "/a/./b/../c.aaf",
    };
    for (const std::string &path : paths) {
        for (std::optional<std::uint32_t> nonce :
             {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{255},
              std::optional<std::uint32_t>{0xffffffffu}}) {
            SCOPED_TRACE(path + (nonce ? " with a nonce" : ""));
            const auto url = makeOpenInAppURL(path, nonce);
            ASSERT_TRUE(url);
            const auto read = app::parseIncomingURL(*url);
            ASSERT_TRUE(read);
            EXPECT_TRUE(read->isFile);
            EXPECT_EQ(read->request.url, std::filesystem::path(path));
            EXPECT_TRUE(read->request.viaQuickLook);
            ASSERT_EQ(read->request.handoff.has_value(), nonce.has_value());
            if (nonce) {
                EXPECT_EQ(read->request.handoff->nonce, *nonce);
                // The preview's token for its page marker is the one the application makes.
                EXPECT_EQ(read->request.handoff->token,
                          QuickLookClose::makeCloseToken(*nonce, QuickLookClose::standardizedPath(path)));
            }
        }
    }
}

} // namespace
} // namespace velloc::preview::test
