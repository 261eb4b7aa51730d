/*
 * Proves that the focused window is a Quick Look panel showing this application's report for the
 * requested file, and returns the elements that prove it. The capture verifies the panel twice,
 * with focus reads before, between and after; each verification matches the native file name,
 * walks down to the one web area, searches that for the heading and token, and ends at the Close
 * button. An unreadable role, an exceeded bound or a passed deadline turns into a refusal with a
 * reason, not a partial result. No findings are kept between calls, so each verification reads
 * everything afresh.
 */
#include "quicklook-helper/PreviewCapture.h"

#include "quicklook-close/CloseProtocol.h"

#include <cstdio>

namespace velloc::helper {
namespace {

// Checked before a list is pushed, so one visited element adds at most 2048 entries to a walk's
// stack.
constexpr std::size_t largestChildList = 2048;
// Direct children count as depth 1. An element at depth 33 fails the whole walk instead of being
// skipped, and the count starts again at 1 inside the web area.
constexpr int deepestWalk = 32;
constexpr std::size_t largestPanelWalk = 2048;
// Counts distinct elements visited in the report, apart from the panel's own 2048, so a verified
// panel reports at most 2048 + 512 = 2560 nodes.
constexpr std::size_t largestReportSearch = 512;
// One budget for a whole verification, report search included. It is tested between reads, so a
// slow read is noticed only after it returns.
constexpr double walkSeconds = 10.0;
constexpr double messagingTimeout = 1.0;

// An unreadable list counts as not holding the name. Callers that must tell the two apart test the
// optional first, as both walks do.
bool hasName(const std::optional<std::vector<std::string>> &names, std::string_view name) {
    if (!names)
        return false;
    for (const auto &entry : *names)
        if (entry == name)
            return true;
    return false;
}

struct Pending {
    Element element;
    int depth;
};

} // namespace

// Gives the known codes a word for the refusal texts and keeps any other number visible, so 7
// becomes "other(7)".
std::string axErrorName(int code) {
    switch (code) {
    case axError::success:
        return "success";
    case axError::invalidUIElement:
        return "invalidUIElement";
    case axError::cannotComplete:
        return "cannotComplete";
    case axError::attributeUnsupported:
        return "attributeUnsupported";
    case axError::notImplemented:
        return "notImplemented";
    case axError::apiDisabled:
        return "apiDisabled";
    case axError::noValue:
        return "noValue";
    }
    return "other(" + std::to_string(code) + ")";
}

// Null covers a failed read, a value of another type and a null element alike, so callers need a
// single test.
Element PreviewCapture::readElementAttribute(const Element &element, std::string_view name) {
    AXCopy copy = ax_.copyAttribute(element, name);
    if (copy.error != axError::success)
        return nullptr;
    auto *value = std::get_if<Element>(&copy.value);
    return value ? *value : nullptr;
}

std::optional<std::string> PreviewCapture::readStringAttribute(const Element &element,
                                                               std::string_view name) {
    AXCopy copy = ax_.copyAttribute(element, name);
    if (copy.error != axError::success)
        return std::nullopt;
    auto *value = std::get_if<std::string>(&copy.value);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::vector<Element>> PreviewCapture::readElementArrayAttribute(const Element &element,
                                                                              std::string_view name) {
    AXCopy copy = ax_.copyAttribute(element, name);
    if (copy.error != axError::success)
        return std::nullopt;
    auto *value = std::get_if<std::vector<Element>>(&copy.value);
    return value ? std::optional<std::vector<Element>>(*value) : std::nullopt;
}

// Flags arrive as numbers in the copied value: 0 is false and anything else true. An unreadable
// flag stays empty, and comparing it with true then fails.
std::optional<bool> PreviewCapture::readBoolAttribute(const Element &element, std::string_view name) {
    AXCopy copy = ax_.copyAttribute(element, name);
    if (copy.error != axError::success)
        return std::nullopt;
    auto *value = std::get_if<double>(&copy.value);
    return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

// Accepts a null element, which lets callers ask for the owner before testing the element itself.
// Process numbers below 1 count as unknown.
std::optional<std::int32_t> PreviewCapture::ownerPID(const Element &element) {
    if (!element)
        return std::nullopt;
    auto pid = ax_.processID(element);
    if (!pid || *pid < 1)
        return std::nullopt;
    return pid;
}

// Reads the role again only for its error code, so the text tells the state at the time of the
// message, which may differ from the read that failed.
std::string PreviewCapture::describeElement(const Element &element) {
    auto pid = ownerPID(element);
    const int roleRead = ax_.copyAttribute(element, "AXRole").error;
    return "(pid=" + (pid ? std::to_string(*pid) : std::string("?")) + " roleRead=" + axErrorName(roleRead) +
           ")";
}

// Compares through the accessibility interface instead of by handle. The scan is linear, so a
// walk's cost grows with the square of its size; the node bounds keep that in check.
bool PreviewCapture::contains(const std::vector<Element> &visited, const Element &element) {
    for (const auto &seen : visited)
        if (ax_.equal(seen, element))
            return true;
    return false;
}

// Fills the label on every path, refusals included, so the statistics show what was in front. An
// application without an identifier at process 321 reads "unknown[321]".
std::optional<PreviewCapture::Focused> PreviewCapture::focusedFinderApplication(const Element &systemWide,
                                                                                std::string &focused) {
    AXCopy copy = ax_.copyAttribute(systemWide, "AXFocusedApplication");
    auto *application = std::get_if<Element>(&copy.value);
    if (copy.error != axError::success || !application || !*application) {
        focused = "unavailable(" + axErrorName(copy.error) + ")";
        return std::nullopt;
    }
    auto pid = ownerPID(*application);
    if (!pid) {
        focused = "pid-unavailable";
        return std::nullopt;
    }
    auto identifier = ax_.bundleIdentifier(*pid);
    focused = (identifier && !identifier->empty() ? *identifier : std::string("unknown")) + "[" +
              std::to_string(*pid) + "]";
    // The decision rests on this check of the process; the identifier above only feeds the label.
    if (!ax_.isGenuinePreviewHost(*pid))
        return std::nullopt;
    return Focused{*application, *pid};
}

// Takes two full verifications and accepts only if both found the same objects and token while the
// same process kept the focus. A panel that changes during the reads is therefore refused.
CaptureOutcome PreviewCapture::captureOriginatingPreview(const std::string &tokenPrefix,
                                                         const NameCheck &nameCheck) {
    const double start = uptime_.now();
    CaptureOutcome outcome;
    // Shared exit for every refusal: the preview stays empty, while the statistics gathered so far
    // are returned. The clock counts seconds, so 0.25 becomes 250 ms.
    auto refuse = [&](std::string reason) {
        outcome.captured = false;
        outcome.reason = std::move(reason);
        outcome.stats.durationMs = (uptime_.now() - start) * 1000;
        return outcome;
    };
    outcome.stats.trusted = ax_.isProcessTrusted();
    if (!outcome.stats.trusted)
        return refuse("Accessibility not granted");
    const Element systemWide = ax_.systemWide();
    ax_.setMessagingTimeout(systemWide, messagingTimeout);
    auto finder = focusedFinderApplication(systemWide, outcome.stats.focused);
    if (!finder)
        return refuse("the preview is not the focused application");
    // Required to succeed, since the deadline tests run only between reads and cannot interrupt
    // one that hangs.
    if (ax_.setMessagingTimeout(finder->application, messagingTimeout) != axError::success)
        return refuse("could not bound the preview's messaging");
    const Element window = readElementAttribute(finder->application, "AXFocusedWindow");
    if (!window)
        return refuse("the preview has no readable focused window");
    Verification first =
        verifyQuickLookPanel(window, finder->pid, tokenPrefix, TokenMatch::prefix, nameCheck);
    if (!first.verified)
        return refuse("first verification: " + first.reason);
    outcome.stats.nodes = first.nodes;

    // Starts again from the system-wide element, because a window kept from the first pass would
    // not show that focus had moved.
    auto again = focusedFinderApplication(systemWide, outcome.stats.focused);
    Element windowAgain = again && again->pid == finder->pid
                              ? readElementAttribute(again->application, "AXFocusedWindow")
                              : nullptr;
    if (!windowAgain || !ax_.equal(windowAgain, window))
        return refuse("the preview's focus or focused window changed between verifications");
    Verification second =
        verifyQuickLookPanel(windowAgain, finder->pid, tokenPrefix, TokenMatch::prefix, nameCheck);
    if (!second.verified)
        return refuse("second verification: " + second.reason);
    // Both passes match by prefix only, so with the prefix "ab" they could accept "ab1" and then
    // "ab2". Comparing the full tokens rules that out.
    if (!sameObjects(first.preview, second.preview) || first.preview.token != second.preview.token)
        return refuse("objects or token differ between verifications");
    // The second walk takes time too, so focus is read once more after it. Only the process is
    // compared here, not the window.
    auto last = focusedFinderApplication(systemWide, outcome.stats.focused);
    if (!last || last->pid != finder->pid)
        return refuse("the preview lost focus after verification");

    outcome.captured = true;
    outcome.preview = first.preview;
    outcome.stats.durationMs = (uptime_.now() - start) * 1000;
    return outcome;
}

// Same verification as the capture, but with the full token and the exact file name known from
// before, where the capture had only a prefix and a name check.
Verification PreviewCapture::revalidatePreview(const Element &window, std::int32_t finderPID,
                                               const std::string &token, const std::string &fileName) {
    return verifyQuickLookPanel(window, finderPID, token, TokenMatch::exact,
                                [&fileName](const std::string &text) { return text == fileName; });
}

// Runs from cheap checks to costly ones: owner and role, native file name, tree walk, Close
// button. A rejected result carries only its reason, with no elements and a node count of 0.
Verification PreviewCapture::verifyQuickLookPanel(const Element &window, std::int32_t finderPID,
                                                  const std::string &token, TokenMatch match,
                                                  const NameCheck &nameCheck) {
    const double start = uptime_.now();
    auto reject = [](std::string reason) {
        Verification result;
        result.reason = std::move(reason);
        return result;
    };
    // An owner that cannot be read is rejected just like a foreign one.
    auto windowPID = ownerPID(window);
    if (!windowPID || *windowPID != finderPID)
        return reject("panel is not the preview's own");
    // Known by its role and the preview's own marker; its name is its title,
    // which is what a person hears and which follows the file shown.
    if (readStringAttribute(window, "AXRole") != "AXWindow" ||
        readStringAttribute(window, "AXSubrole") != "Quick Look")
        return reject("not the observed preview window");
    auto children = readElementArrayAttribute(window, "AXChildren");
    if (!children || children->size() > largestChildList)
        return reject("panel children unavailable or oversized");

    // Looks only at the window's direct children. Those of another process are passed over here,
    // but the walk below still visits them.
    std::vector<Element> natives;
    std::string nativeText;
    for (const Element &child : *children) {
        auto pid = ownerPID(child);
        if (!pid || *pid != finderPID)
            continue;
        auto role = readStringAttribute(child, "AXRole");
        if (!role)
            return reject("native child role unavailable " + describeElement(child));
        if (*role != "AXStaticText")
            continue;
        // Each static text the host owns at this level must pass the name check; one other label
        // rejects the panel, even beside a matching one.
        auto value = readStringAttribute(child, "AXValue");
        if (!value || !nameCheck(*value))
            return reject("native file name differs from the request");
        natives.push_back(child);
        nativeText = *value;
    }
    // Zero means no name to compare the heading with, and two matching texts would leave it open
    // which element to keep.
    if (natives.size() != 1)
        return reject("native file name count " + std::to_string(natives.size()) + ", expected 1");

    const double deadline = start + walkSeconds;
    // The last child is popped first. Order does not matter here, because the whole tree outside
    // web areas is walked before the count is judged.
    std::vector<Pending> stack;
    for (const Element &child : *children)
        stack.push_back({child, 1});
    std::vector<Element> visited;
    std::vector<Element> webAreas;
    std::optional<ReportSearch> search;
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        // Tested before the duplicate check, so after 2048 visited elements any entry left on the
        // stack rejects the panel, even one already seen.
        if (next.depth > deepestWalk || visited.size() >= largestPanelWalk || uptime_.now() >= deadline)
            return reject("traversal incomplete (node, depth or time bound)");
        // An element reachable by two paths is handled once; otherwise a single web area could be
        // counted twice, and a cycle would run into the bounds.
        if (contains(visited, next.element))
            continue;
        visited.push_back(next.element);
        auto suffix = [&] {
            return describeElement(next.element) + " depth=" + std::to_string(next.depth) +
                   " seen=" + std::to_string(visited.size());
        };
        auto role = readStringAttribute(next.element, "AXRole");
        if (!role)
            return reject("descendant role unavailable " + suffix());
        if (*role != "AXWebArea") {
            // The names separate a true leaf from a failed read: an element that does not
            // advertise children is fine, one that does must deliver them.
            auto names = ax_.attributeNames(next.element);
            if (!names)
                return reject("descendant attribute names unavailable " + suffix());
            if (hasName(names, "AXChildren")) {
                auto grandchildren = readElementArrayAttribute(next.element, "AXChildren");
                if (!grandchildren || grandchildren->size() > largestChildList)
                    return reject("advertised children unavailable or oversized " + suffix());
                for (const Element &grandchild : *grandchildren)
                    stack.push_back({grandchild, next.depth + 1});
            }
            continue;
        }
        if (readStringAttribute(next.element, "AXDescription") != "Velloc")
            return reject("unexpected WebArea description");
        // The web area's children are not pushed, so its content is left to the report search with
        // its own node limit. Only the first is searched, since a second one rejects the panel
        // anyway.
        webAreas.push_back(next.element);
        if (!search)
            search = searchReportSubtree(next.element, nativeText, match, token, deadline);
    }
    // The last read may have crossed the deadline after the loop's own test.
    if (uptime_.now() >= deadline)
        return reject("traversal incomplete (time bound after the last read)");
    if (webAreas.size() != 1)
        return reject("WebAreas=" + std::to_string(webAreas.size()) + ", expected 1");
    // Exactly one web area was found, so the search has run and can be dereferenced. Its failure
    // comes before the missing heading or token, which may merely follow from it.
    if (search->failure)
        return reject(*search->failure);
    if (!search->heading)
        return reject("no heading titled the file within the first " + std::to_string(search->nodes) +
                      " report nodes");
    if (!search->token)
        return reject("the handoff token is not in this preview");

    // The button must belong to the host, carry the expected role, subrole and identifier, and be
    // enabled. Unreadable attributes compare unequal and so fail.
    const Element close = readElementAttribute(window, "AXCloseButton");
    auto closePID = ownerPID(close);
    const bool closeIdentity = close && closePID && *closePID == finderPID &&
                               readStringAttribute(close, "AXRole") == "AXButton" &&
                               readStringAttribute(close, "AXSubrole") == "AXCloseButton" &&
                               readStringAttribute(close, "AXIdentifier") == "close panel button" &&
                               readBoolAttribute(close, "AXEnabled") == true;
    // Follows the link back from button to window, so that a press cannot reach the Close button
    // of another window.
    const Element closeWindow = closeIdentity ? readElementAttribute(close, "AXWindow") : nullptr;
    if (!closeWindow || !ax_.equal(closeWindow, window))
        return reject("native Close identity, owner, containing window or enabled state failed");
    if (!hasName(ax_.actionNames(close), "AXPress"))
        return reject("native Close does not advertise AXPress");
    if (uptime_.now() >= deadline)
        return reject("verification incomplete (time bound after the Close reads)");

    // The token stored is the text found in the page, not the argument, so a prefix match yields
    // the full token for later exact checks.
    Verification result;
    result.verified = true;
    result.preview = OriginatingPreview{window,          close,          natives.front(), webAreas.front(),
                                        search->heading, *search->token, finderPID,       nativeText};
    result.nodes = static_cast<long>(visited.size()) + search->nodes;
    return result;
}

// Looks for the first heading titled like the native file name and the first marker group with a
// matching token, within the caller's deadline. Finding neither is not a failure: the fields stay
// empty and the caller decides.
ReportSearch PreviewCapture::searchReportSubtree(const Element &webArea, const std::string &headingTitle,
                                                 TokenMatch match, const std::string &token,
                                                 double deadline) {
    ReportSearch result;
    // Returns what was found so far together with the failure, so callers must look at the failure
    // before trusting the heading or token.
    auto fail = [&result](std::string text) {
        result.complete = false;
        result.failure = std::move(text);
        return result;
    };
    auto children = readElementArrayAttribute(webArea, "AXChildren");
    if (!children || children->size() > largestChildList)
        return fail("report children unavailable or oversized");
    std::vector<Pending> stack;
    // Pushed in reverse so that elements pop in document order. This makes "first" mean first in
    // the page and usually reaches a heading near the top early.
    for (auto it = children->rbegin(); it != children->rend(); ++it)
        stack.push_back({*it, 1});
    std::vector<Element> visited;
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        if (next.depth > deepestWalk || visited.size() >= largestReportSearch || uptime_.now() >= deadline) {
            result.nodes = static_cast<long>(visited.size());
            return fail("report search incomplete (node, depth or time bound) seen=" +
                        std::to_string(visited.size()));
        }
        if (contains(visited, next.element))
            continue;
        visited.push_back(next.element);
        result.nodes = static_cast<long>(visited.size());
        auto role = readStringAttribute(next.element, "AXRole");
        if (!role)
            return fail("report descendant role unavailable " + describeElement(next.element));
        // Nested web content could supply its own heading or token, so it ends the search.
        if (*role == "AXWebArea")
            return fail("a WebArea inside the report");
        // Headings with another title are passed over. Once the right one is found, later headings
        // are no longer read, so an unreadable title among them does no harm.
        if (!result.heading && *role == "AXHeading") {
            auto title = readStringAttribute(next.element, "AXTitle");
            if (!title)
                return fail("heading title unavailable " + describeElement(next.element));
            if (*title == headingTitle)
                result.heading = next.element;
        }
        // A marker whose description is missing or does not match is skipped, not failed. For the
        // token "abc", a description of "abc123" passes as prefix but not as exact.
        if (!result.token && *role == "AXGroup" &&
            readStringAttribute(next.element, "AXDOMIdentifier") == QuickLookClose::pageMarkerIdentifier) {
            auto description = readStringAttribute(next.element, "AXDescription");
            if (description &&
                (match == TokenMatch::prefix ? description->starts_with(token) : *description == token))
                result.token = description;
        }
        // Stops before reading this element's children, so the 512-node limit matters only up to
        // the later of the two finds.
        if (result.heading && result.token)
            break;
        auto names = ax_.attributeNames(next.element);
        if (!names)
            return fail("report descendant attribute names unavailable " + describeElement(next.element));
        if (hasName(names, "AXChildren")) {
            auto grandchildren = readElementArrayAttribute(next.element, "AXChildren");
            if (!grandchildren || grandchildren->size() > largestChildList)
                return fail("report children unavailable or oversized " + describeElement(next.element));
            for (auto it = grandchildren->rbegin(); it != grandchildren->rend(); ++it)
                stack.push_back({*it, next.depth + 1});
        }
    }
    // Needed after the early break as well, which leaves the loop without another look at the
    // clock.
    if (uptime_.now() >= deadline)
        return fail("report search incomplete (time bound after the last read)");
    result.complete = true;
    return result;
}

// Compares the five elements only. Token, process and file name are left out, which is why the
// capture compares the tokens itself.
bool PreviewCapture::sameObjects(const OriginatingPreview &a, const OriginatingPreview &b) {
    return ax_.equal(a.window, b.window) && ax_.equal(a.close, b.close) &&
           ax_.equal(a.nativeName, b.nativeName) && ax_.equal(a.webArea, b.webArea) &&
           ax_.equal(a.heading, b.heading);
}

// Checks nothing itself: the preview must have been verified beforehand, and each call performs
// the action again.
int PreviewCapture::pressClose(const OriginatingPreview &preview) {
    return ax_.performAction(preview.close, "AXPress");
}

} // namespace velloc::helper
