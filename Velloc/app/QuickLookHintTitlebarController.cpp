/*
 * Wires the banner's two buttons to this controller and uses a stored flag to keep the hint from
 * coming back.
 */
#include "Velloc/app/QuickLookHintTitlebarController.h"

#include "Velloc/settings/AutoCloseSetup.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "quicklook-close/CloseProtocol.h"

namespace velloc::app {

QuickLookHintTitlebarController::QuickLookHintTitlebarController(platform::HintBanner &banner,
                                                                 std::function<void()> showPreferences)
    : banner_(banner), showPreferences_(std::move(showPreferences)) {
    // Both handlers hold a bare `this`, so the controller must exist for as long as the banner can
    // call them.
    banner_.onPrimary = [this] { openSettings(); };
    banner_.onSecondary = [this] { hideHint(); };
}

void QuickLookHintTitlebarController::showOnce() {
    auto standard = DefaultsStore::open(std::string(QuickLookClose::applicationIdentifier));
    // A flag that was not stored yet counts as not shown.
    if (standard && standard->boolValue(settings::quickLookHintShownKey).value_or(false))
        return;
    if (banner_.isShown())
        return;
    if (standard)
        standard->set(settings::quickLookHintShownKey, true);
    banner_.show(message, openSettingsTitle, notNowTitle);
    platform::log("main", platform::LogLevel::info, "quicklook-close hint shown once");
}

void QuickLookHintTitlebarController::detachFromTitlebar() {
    if (banner_.isShown())
        banner_.hide();
}

// The banner goes first, so it is already hidden when the Settings window opens; without a
// callback, hiding is all that happens.
void QuickLookHintTitlebarController::openSettings() {
    detachFromTitlebar();
    if (showPreferences_)
        showPreferences_();
}

void QuickLookHintTitlebarController::hideHint() {
    detachFromTitlebar();
}

} // namespace velloc::app
