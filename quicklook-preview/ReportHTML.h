#pragma once
// The preview's one-file report page: the report page's style sheet, script and
// fonts inlined into its markup, a prelude that tells the page it runs in the
// preview, and a marker that each preview replaces by its render call. The page
// needs no base address, no network and no file access.
#include "Velloc/session/PageCalls.h"
#include "platform/Platform.h"

#include <array>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloc::preview {

// A page resource that the installation lacks; what() is its name, a full
// stop and its extension ("WebUI/report.js").
class ResourceMissing : public std::runtime_error {
  public:
    explicit ResourceMissing(const std::string &resource) : std::runtime_error(resource) {}
};

inline constexpr std::string_view renderMarker = "/*VELLOC-RENDER-CALL*/";

// Where the template's style and script elements and its content policy carry
// the page's nonce; each filled page gets a fresh one.
inline constexpr std::string_view nonceMarker = "VELLOC-PAGE-NONCE";

// The text of resource `name`.`extension`; throws ResourceMissing when there is
// none, and std::runtime_error when it cannot be read.
std::string loadResource(const platform::Resources &resources, const std::string &name,
                         const std::string &extension);

// The style sheet with every "url('FONTPATH')" replaced by the font's bytes as
// a data address; unchanged when the font is missing or unreadable.
std::string inlineFont(std::string styleSheet, const std::string &fontPath, const std::string &fontResource,
                       const platform::Resources &resources);

// The page template: the report page's slots filled (its content policy by
// the preview's nonce policy, its style sheet and script inline, the report
// shown rather than the empty state), with the render marker in its prelude.
// `openInApp` tells the page whether handing the file to the application can
// work. Throws when the page lacks a slot.
std::string buildTemplate(const platform::Resources &resources, bool openInApp);

// The built template or the error building it threw.
using TemplateResult = std::variant<std::string, std::exception_ptr>;

// Templates built on first use and kept, text or error: one for each answer
// to whether handing the file to the application can work. The resources are
// those of the first call for each.
class TemplateCache {
  public:
    const TemplateResult &get(const platform::Resources &resources, bool openInApp);

  private:
    std::array<std::once_flag, 2> once_;
    std::array<std::optional<TemplateResult>, 2> built_;
};

// The templates of this process, kept for its life.
const TemplateResult &cachedTemplate(const platform::Resources &resources, bool openInApp);

// The page of one preview: every nonce marker replaced by a fresh nonce, then
// every render marker by the script of `render` (the preview's render call);
// the inserted text is not searched again. Throws the template's error.
std::string fillPreviewTemplate(const TemplateResult &pageTemplate, const page::Call &render);

// Every occurrence of `from` replaced by `to`, left to right, never searching
// the inserted text.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace velloc::preview
