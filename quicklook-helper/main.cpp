// velloc-quicklook-helper: the background program that closes the preview
// once the application shows the handed-over report.
#include "platform/MainQueue.h"
#include "quicklook-close/RuntimeSignals.h"
#include "quicklook-helper/HelperApp.h"
#include "quicklook-helper/SingleInstance.h"
#include "quicklook-helper/SystemHelper.h"

#include <cstdio>

using namespace velloc;

// Sets up the helper's services around one main queue and runs that queue until the app calls for
// it to quit. The runtime folder and the single-instance role come first, so a start that hands
// over to another instance returns 0 before it creates a signal transport or an app. Failing to
// get the folder or the lock returns 1. The remaining objects are locals that refer to earlier
// ones, so their order of declaration matters.
int main() {
    platform::SteadyClock clock;
    platform::MainQueue main(clock);
    std::weak_ptr<helper::HelperApp> appForReopen;
    std::mutex reopenLock;

    auto folder = helper::helperRuntimeFolder();
    if (!folder) {
        std::fprintf(stderr, "velloc-quicklook-helper: no private runtime folder\n");
        return 1;
    }
    // The reopen callback is registered before the app exists, so it goes through a weak pointer:
    // a reopen that runs before appForReopen is set does nothing.
    auto [role, instance] = helper::SingleInstance::acquire(*folder, [&] {
        main.post([&] {
            std::lock_guard<std::mutex> guard(reopenLock);
            if (auto app = appForReopen.lock())
                app->handleReopen();
        });
    });
    if (role == helper::SingleInstance::Role::handedOver)
        return 0;
    if (role == helper::SingleInstance::Role::failed) {
        std::fprintf(stderr, "velloc-quicklook-helper: cannot take the single-instance lock\n");
        return 1;
    }

    auto signals = DarwinSignal::RuntimeSignalTransport::create();
    std::shared_ptr<DarwinSignal::SignalTransport> transport = signals;
    if (!transport) {
        // No signal folder: nothing can be observed or posted, which the
        // start-up log line shows.
        auto none = std::make_shared<DarwinSignal::MemorySignalTransport>();
        none->setPostsFail(true);
        none->setRegistrationsFail(true);
        transport = none;
    }
    helper::NoAccessibility ax;
    helper::SystemHelper system(ax);
    helper::AccessibilityChecks checks(ax, clock);
    helper::ThreadAXQueue axQueue(main);
    auto app = std::make_shared<helper::HelperApp>(main, clock, *transport, system, checks, axQueue,
                                                   [&main] { main.quit(); });
    {
        std::lock_guard<std::mutex> guard(reopenLock);
        appForReopen = app;
    }
    // Posted rather than called, so the service starts as the queue's work once run() is
    // processing it.
    main.post([app] { app->startHelperService(); });
    main.run();
    return 0;
}
