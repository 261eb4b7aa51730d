// Finding the application of the active window on a bus of many: which
// applications are asked, in which order, and what is found. Applications are
// letters; upper case ones are the product's own programs.
#include "quicklook-helper/ActiveApplication.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Search {
    std::optional<char> found;
    std::string asked; // the applications asked about their windows, in order
    int listings = 0;
};

Search search(std::optional<char> last, const std::string &bus, char active) {
    Search result;
    result.found = velloc::helper::findActiveApplication<char>(
        last,
        [&] {
            ++result.listings;
            return std::vector<char>(bus.begin(), bus.end());
        },
        [](char a, char b) { return a == b; },
        [](char app) { return std::isupper(static_cast<unsigned char>(app)) != 0; },
        [&](char app) {
            result.asked += app;
            return app == active;
        });
    return result;
}

TEST(ActiveApplication, AsksAsFewApplicationsAsItCan) {
    struct Case {
        const char *name;
        std::optional<char> last;
        std::string bus;
        char active; // '-' when no window is active
        std::optional<char> found;
        std::string asked;
        int listings;
    };
    const Case cases[] = {
        // Three previews among other applications: the other applications
        // are never asked while a preview is in front.
        {"own program in front", std::nullopt, "abPQcR", 'R', 'R', "PQR", 1},
        {"last found still in front", 'R', "abPQcR", 'R', 'R', "R", 0},
        // The last one went to the back: it is not asked a second time.
        {"last found no longer in front", 'R', "abPQcR", 'Q', 'Q', "RPQ", 1},
        // Another application in front is still found, so it can be named.
        {"another application in front", std::nullopt, "abPQcR", 'c', 'c', "PQRabc", 1},
        {"last found another application", 'c', "abPQcR", 'P', 'P', "cP", 1},
        {"nothing in front", 'P', "abPc", '-', std::nullopt, "Pabc", 1},
        {"empty bus", std::nullopt, "", '-', std::nullopt, "", 1},
        // The last one has left the bus meanwhile.
        {"last found gone", 'Z', "aP", 'P', 'P', "ZP", 1},
    };
    for (const Case &c : cases) {
        const Search result = search(c.last, c.bus, c.active);
        EXPECT_EQ(result.found, c.found) << c.name;
        EXPECT_EQ(result.asked, c.asked) << c.name;
        EXPECT_EQ(result.listings, c.listings) << c.name;
    }
}

} // namespace
