#pragma once
// The rule that keeps a window's web view on the page the application put
// there: the report window and the help window both use it, so a followed
// link or a dropped file never puts another page in front of them.
#include "platform/Platform.h"

#include <optional>
#include <string>

namespace velloc::app {

// Which frames may move to an anchor of the page. The report page has no
// frames of its own, so only its main frame may; the help page may show
// parts of itself in frames, which then scroll to its anchors too.
enum class AnchorFrames { mainOnly, any };

// The page itself, loaded by the application (not by a followed link) in the
// main frame, and its anchors in the frames `anchorFrames` names may load; a
// followed http or https link goes to the browser, whether or not it asks
// for a window of its own; anything else, every new window, and everything
// before a page is loaded (`pageURL` none), is refused.
platform::NavigationPolicy stayOnPage(const platform::NavigationAction &action,
                                      const std::optional<std::string> &pageURL,
                                      platform::Workspace &workspace, AnchorFrames anchorFrames);

} // namespace velloc::app
