#pragma once
// The desktop's accessibility interface as the helper uses it: elements with
// named attributes and actions, owned by processes. The helper's checks are
// written against this interface; the desktop's bus provides the real one and
// tests an in-process tree.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloc::helper {

// Error codes of attribute reads and actions.
namespace axError {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int invalidUIElement = -25202;
inline constexpr int cannotComplete = -25204;
inline constexpr int attributeUnsupported = -25205;
inline constexpr int notImplemented = -25208;
inline constexpr int apiDisabled = -25211;
inline constexpr int noValue = -25212;
} // namespace axError

// "success", "invalidUIElement", ... and "other(<code>)" for codes outside
// the list.
std::string axErrorName(int code);

// One element of some backend; compare elements only through
// Accessibility::equal.
class AXNode {
  public:
    virtual ~AXNode() = default;
};
using Element = std::shared_ptr<const AXNode>;

// What an attribute holds: nothing, an element, a text, a list of elements or
// a number (Booleans read as numbers).
using AXValue = std::variant<std::monostate, Element, std::string, std::vector<Element>, double>;

struct AXCopy {
    int error = axError::success;
    AXValue value;
};

struct RunningApplication {
    std::string bundleIdentifier; // empty when it has none
    std::int32_t pid = 0;
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;

    virtual bool isProcessTrusted() = 0;
    virtual Element systemWide() = 0;
    virtual Element applicationElement(std::int32_t pid) = 0;
    // The result is a code from axError.
    virtual int setMessagingTimeout(const Element &element, double seconds) = 0;
    virtual AXCopy copyAttribute(const Element &element, std::string_view name) = 0;
    // None unless every name could be read.
    virtual std::optional<std::vector<std::string>> attributeNames(const Element &element) = 0;
    virtual std::optional<std::vector<std::string>> actionNames(const Element &element) = 0;
    virtual std::optional<std::int32_t> processID(const Element &element) = 0;
    virtual bool equal(const Element &a, const Element &b) = 0;
    virtual int performAction(const Element &element, std::string_view action) = 0;

    // The running application with that process id, when there is one.
    virtual std::optional<std::string> bundleIdentifier(std::int32_t pid) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The process is the genuine preview program (whose window is the panel).
    virtual bool isGenuinePreviewHost(std::int32_t pid) = 0;
};

} // namespace velloc::helper
