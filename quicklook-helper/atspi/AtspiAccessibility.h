#pragma once
// The accessibility interface over the desktop's AT-SPI bus. Attribute names
// are read as follows:
//   AXRole                 the AT-SPI role: frames, windows and dialogs are
//                          "AXWindow", labels and static texts "AXStaticText",
//                          web documents and the text documents the GTK
//                          backings mirror report pages into "AXWebArea",
//                          headings "AXHeading",
//                          push buttons "AXButton", panels, sections, fillers
//                          and groupings "AXGroup"; any other role is "AX"
//                          followed by its AT-SPI role name
//   AXTitle, AXValue       the accessible name
//   AXDescription          the accessible description
//   AXSubrole              the object attribute "subrole"
//   AXIdentifier,
//   AXDOMIdentifier        the accessible id, else the object attribute "id"
// An object attribute the object does not carry itself is read from the
// mirrored attributes in its placeholder text (platform/AccessibleAttributes.h),
// where the GTK backings put what their toolkit cannot set otherwise.
//   AXEnabled              the state sensitive, as 1 or 0
//   AXChildren             the children (at most 2049 are read); offered by
//                          every object, a leaf has none
//   AXWindow               the nearest window above the element
//   AXCloseButton          the window's button identified "close panel button"
//   AXFocusedWindow        the application's active window
//   AXFocusedApplication   (desktop) the application of the active window
// Actions named "click", "press" or "activate" are offered as "AXPress".
#include "quicklook-helper/Accessibility.h"

#include <map>
#include <mutex>

typedef struct _AtspiAccessible AtspiAccessible;

namespace velloc::helper {

class AtspiAccessibility : public Accessibility {
  public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    bool isProcessTrusted() override;
    Element systemWide() override;
    Element applicationElement(std::int32_t pid) override;
    int setMessagingTimeout(const Element &element, double seconds) override;
    AXCopy copyAttribute(const Element &element, std::string_view name) override;
    std::optional<std::vector<std::string>> attributeNames(const Element &element) override;
    std::optional<std::vector<std::string>> actionNames(const Element &element) override;
    std::optional<std::int32_t> processID(const Element &element) override;
    bool equal(const Element &a, const Element &b) override;
    int performAction(const Element &element, std::string_view action) override;
    std::optional<std::string> bundleIdentifier(std::int32_t pid) override;
    std::optional<RunningApplication> frontmostApplication() override;
    bool isGenuinePreviewHost(std::int32_t pid) override;

  private:
    // The application of the active window (quicklook-helper/ActiveApplication.h):
    // the one found last, then the preview and the application, then the rest.
    // A capture asks three times in a row, and the readiness checks every tenth
    // of a second.
    Element activeApplication();
    std::optional<std::int32_t> pidOf(AtspiAccessible *object);
    // The preview or the application beside this program.
    bool isOwnProgram(std::int32_t pid);

    bool ready_ = false;
    std::mutex activeMutex_;
    Element lastActive_;
    std::mutex pidMutex_;
    std::map<std::string, std::int32_t> pids_;
};

} // namespace velloc::helper
