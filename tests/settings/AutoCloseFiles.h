#pragma once
// What the auto-close set-up leaves where other processes read it: the switch
// in the group defaults and the prompt request this process writes for the
// close helper. Tests read and set them under a ScopedConfigHome.
#include "Velloc/settings/LinkedMediaScope.h"
#include "platform/DefaultsStore.h"
#include "quicklook-close/CloseProtocol.h"

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace velloc::test {

inline std::optional<bool> autoCloseSwitch() {
    return DefaultsStore::open(std::string(applicationGroupDefaultsDomain))
        ->boolValue(std::string(QuickLookClose::autoCloseEnabledKey));
}

inline void setAutoCloseSwitch(bool on) {
    DefaultsStore::open(std::string(applicationGroupDefaultsDomain))
        ->set(std::string(QuickLookClose::autoCloseEnabledKey), on);
}

inline std::filesystem::path promptRequestFile() {
    return *QuickLookClose::requestsDirectory(std::nullopt) /
           QuickLookClose::requestFileName(QuickLookClose::HelperRequest::prompt, ::getpid());
}

} // namespace velloc::test
