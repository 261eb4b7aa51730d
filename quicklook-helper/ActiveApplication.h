#pragma once
// Which application holds the active window, asking the applications
// themselves as little as possible. Listing the applications on the bus and
// learning their process ids asks only the bus; asking whether an
// application's window is active asks the application, which answers on its
// own main loop, late when that loop is busy, and every preview that is open
// is one more application to ask. So the application found last is asked
// first, then the product's own programs (known by their process, which the
// trust checks read anyway), and only when none of them holds the active
// window is every other application asked, so that another application in
// front is still found and named. No application is asked twice.
#include <cstddef>
#include <optional>
#include <vector>

namespace velloc::helper {

// `applications()` lists the bus's applications in its order, `same(a, b)`
// tells one application from another, `isOwn(a)` asks only the bus and this
// computer, `hasActiveWindow(a)` asks the application.
template <class App, class List, class Same, class IsOwn, class HasActiveWindow>
std::optional<App> findActiveApplication(const std::optional<App> &last, List applications, Same same,
                                         IsOwn isOwn, HasActiveWindow hasActiveWindow) {
    if (last && hasActiveWindow(*last))
        return last;
    const std::vector<App> listed = applications();
    std::vector<bool> own(listed.size(), false);
    for (std::size_t i = 0; i < listed.size(); ++i)
        own[i] = isOwn(listed[i]);
    for (const bool ownPass : {true, false})
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (own[i] == ownPass && !(last && same(*last, listed[i])) && hasActiveWindow(listed[i]))
                return listed[i];
    return std::nullopt;
}

} // namespace velloc::helper
