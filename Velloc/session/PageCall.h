#pragma once
// The page's calls as the web view takes them.
#include "Velloc/session/PageCalls.h"
#include "platform/Platform.h"

namespace velloc::app {

inline platform::PageCall pageCall(page::Call call) {
    return platform::PageCall::of<page::Call, &page::script>(std::move(call));
}

// Makes `call` to the page `view` holds.
inline void sendToPage(platform::WebView &view, page::Call call,
                       std::function<void(const platform::ScriptResult &)> completion = nullptr) {
    view.call(pageCall(std::move(call)), std::move(completion));
}

} // namespace velloc::app
