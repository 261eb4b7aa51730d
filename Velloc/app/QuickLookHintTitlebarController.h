#pragma once
// The banner the report window shows once when a report came from the
// preview while the preview's auto-close is off: it says that the preview can
// close by itself and offers the Settings window. Shown at most once per user
// (until the settings are restored to their defaults).
#include "platform/Desktop.h"

#include <functional>

namespace velloc::app {

class QuickLookHintTitlebarController {
  public:
    static constexpr const char *message =
        "The preview can close by itself after you open a report from it. Turn that on in Settings.";
    static constexpr const char *openSettingsTitle = "Open Settings…";
    static constexpr const char *notNowTitle = "Not Now";

    // `showPreferences` opens the Settings window.
    QuickLookHintTitlebarController(platform::HintBanner &banner, std::function<void()> showPreferences);
    QuickLookHintTitlebarController(const QuickLookHintTitlebarController &) = delete;
    QuickLookHintTitlebarController &operator=(const QuickLookHintTitlebarController &) = delete;

    // Shows the banner unless it was ever shown before or is showing now; the
    // flag is written before it shows.
    void showOnce();
    void detachFromTitlebar();
    // The banner's buttons.
    void openSettings();
    void hideHint();

  private:
    platform::HintBanner &banner_;
    std::function<void()> showPreferences_;
};

} // namespace velloc::app
