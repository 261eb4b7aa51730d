/*
 * Walks the accessibility tree of a window to settle two questions: whether the app's focused
 * window shows exactly one report with the expected heading and token, and whether a preview
 * captured earlier is still the same one. Both walks are depth-first over an explicit stack,
 * bounded by depth, element count and time, and stop at web areas, whose content goes to
 * searchReportSubtree under the same deadline. The app check ends with a reason at its first
 * mismatch. The preview check gathers everything into a Revalidation first, and its passes() then
 * demands that every part holds.
 */
#include "quicklook-helper/PreviewCapture.h"

#include <cstdio>

namespace velloc::helper {
namespace {

// A longer list is refused, not cut: 2048 children are accepted, 2049 end the walk.
constexpr std::size_t largestChildList = 2048;
// The window's direct children have depth 1, so elements at depth 32 are still visited and one at
// 33 ends the walk.
constexpr int deepestWalk = 32;
// Tested before an element is added, so with 2048 visited any entry left on the stack ends the
// walk, even a duplicate.
constexpr std::size_t largestWindowWalk = 2048;
// One budget for the window walk and the report search inside it, measured on uptime_.
constexpr double walkSeconds = 10.0;

// An element still to be visited, with its distance below the window.
struct Pending {
    Element element;
    int depth;
};

const char *boolText(bool value) {
    return value ? "true" : "false";
}

// Keeps a comparison that could not be made apart from one that came out false.
std::string optionalText(const std::optional<bool> &value) {
    return value ? boolText(*value) : "unavailable";
}

// An absent list counts as not holding the name.
bool hasName(const std::optional<std::vector<std::string>> &names, std::string_view name) {
    if (!names)
        return false;
    for (const auto &entry : *names)
        if (entry == name)
            return true;
    return false;
}

} // namespace

// The optional members are compared with true, so an unset one fails the check just as false does.
bool Revalidation::passes() const {
    return windowViaClose == true && closeOfWindow == true && nativeName == true && webArea == true &&
           heading == true && essential && textSame && ownerSame && traversalComplete && membership &&
           tokenPresent;
}

// The node count and duration are printed for information only and play no part in passes().
std::string Revalidation::description() const {
    char ms[64];
    std::snprintf(ms, sizeof ms, "%.1f", durationMs);
    return std::string("passes=") + boolText(passes()) + " windowViaClose=" + optionalText(windowViaClose) +
           " closeOfWindow=" + optionalText(closeOfWindow) + " nativeName=" + optionalText(nativeName) +
           " webArea=" + optionalText(webArea) + " heading=" + optionalText(heading) +
           " essential=" + boolText(essential) + " textSame=" + boolText(textSame) +
           " ownerSame=" + boolText(ownerSame) + " traversal=" + boolText(traversalComplete) +
           " membership=" + boolText(membership) + " token=" + boolText(tokenPresent) +
           " nodes=" + std::to_string(nodes) + " ms=" + ms;
}

// Each step returns its own failure text, and success carries an empty one. An unreadable string
// attribute compares unequal to the expected text, so it fails like a wrong value.
ReportCheck PreviewCapture::verifyAppReportWindow(std::int32_t pid, const std::string &fileName,
                                                  const std::string &token) {
    // Set before the first read, so the reads that identify the window use up the same ten
    // seconds.
    const double deadline = uptime_.now() + walkSeconds;
    auto failure = [](std::string text) { return ReportCheck{false, std::move(text)}; };
    const Element application = ax_.applicationElement(pid);
    // The deadline is tested only between elements, so a limit on single calls is needed to keep
    // one slow reply from holding up the walk.
    ax_.setMessagingTimeout(application, 1.0);
    const Element window = readElementAttribute(application, "AXFocusedWindow");
    if (!window)
        return failure("no focused window");
    // The owner is read from the window itself rather than inferred from the application element
    // that returned it.
    auto windowPID = ownerPID(window);
    if (!windowPID || *windowPID != pid)
        return failure("the focused window is not the app's");
    if (readStringAttribute(window, "AXRole") != "AXWindow")
        return failure("the focused element is not a window");
    if (readStringAttribute(window, "AXTitle") != fileName)
        return failure("the window is not titled with the file");
    auto children = readElementArrayAttribute(window, "AXChildren");
    if (!children || children->size() > largestChildList)
        return failure("window children unavailable or oversized");

    // The last entry is taken first: children A, B, C are visited as C with its descendants, then
    // B, then A.
    std::vector<Pending> stack;
    for (const Element &child : *children)
        stack.push_back({child, 1});
    std::vector<Element> visited;
    long reportAreas = 0;
    std::optional<ReportSearch> search;
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        if (next.depth > deepestWalk || visited.size() >= largestWindowWalk || uptime_.now() >= deadline)
            return failure("window walk incomplete (node, depth or time bound) seen=" +
                           std::to_string(visited.size()));
        // An element reached twice, through two parents or a loop, is handled once, so it cannot
        // be counted as a second report.
        if (contains(visited, next.element))
            continue;
        visited.push_back(next.element);
        auto role = readStringAttribute(next.element, "AXRole");
        // An element of unknown role might be another web area, so the count below could not be
        // relied on.
        if (!role)
            return failure("window descendant role unavailable");
        if (*role == "AXWebArea") {
            if (readStringAttribute(next.element, "AXDescription") != "Velloc")
                return failure("a WebArea that is not the report");
            ++reportAreas;
            // Only the first web area is searched. A second one is still counted and makes the
            // window fail after the walk.
            if (!search)
                search = searchReportSubtree(next.element, fileName, TokenMatch::exact, token, deadline);
            // The report's own nodes stay off this stack and do not use up the window's element
            // limit.
            continue;
        }
        auto names = ax_.attributeNames(next.element);
        if (!names)
            return failure("window descendant attribute names unavailable");
        // Once an element lists AXChildren, failing to read them ends the walk, since a part of
        // the window would go unseen.
        if (hasName(names, "AXChildren")) {
            auto grandchildren = readElementArrayAttribute(next.element, "AXChildren");
            if (!grandchildren || grandchildren->size() > largestChildList)
                return failure("window children unavailable or oversized");
            for (const Element &grandchild : *grandchildren)
                stack.push_back({grandchild, next.depth + 1});
        }
    }
    // The loop tests the time before each visit, so the last reads or the report search may have
    // run past the deadline.
    if (uptime_.now() >= deadline)
        return failure("window walk incomplete (time bound after the last read)");
    // Zero also ends here, which guarantees that search holds a value when it is dereferenced
    // below.
    if (reportAreas != 1)
        return failure("WebAreas=" + std::to_string(reportAreas) + ", expected 1");
    // Tested before the heading and token, because a search that failed may simply not have
    // reached them.
    if (search->failure)
        return failure("report search: " + *search->failure);
    if (!search->heading)
        return failure("no heading titled the file within the first " + std::to_string(search->nodes) +
                       " report nodes");
    if (!search->token)
        return failure("the marker with this handoff's token is not in the report (searched " +
                       std::to_string(search->nodes) + " nodes)");
    return ReportCheck{true, {}};
}

// Finds the current counterparts of the captured elements. It gives no reason when it stops early:
// the fields not yet filled keep their initial values, and complete is copied only after a full
// walk within the deadline.
ComparisonGraph PreviewCapture::buildComparisonGraph(const Element &window, std::int32_t finderPID,
                                                     const std::string &fileName, const std::string &token) {
    ComparisonGraph graph;
    const double deadline = uptime_.now() + walkSeconds;
    auto children = readElementArrayAttribute(window, "AXChildren");
    if (!children || children->size() > largestChildList)
        return graph;
    // Only direct children owned by finderPID are candidates for the native file name. One whose
    // role cannot be read discards the whole graph, since it might be a second candidate.
    std::vector<Element> natives;
    for (const Element &child : *children) {
        auto pid = ownerPID(child);
        if (!pid || *pid != finderPID)
            continue;
        auto role = readStringAttribute(child, "AXRole");
        if (!role)
            return ComparisonGraph{};
        if (*role == "AXStaticText")
            natives.push_back(child);
    }
    // With two or more texts there is no telling which is the name, so none is recorded and the
    // later comparison stays unset.
    if (natives.size() == 1) {
        graph.native = natives.front();
        graph.nativeText = readStringAttribute(graph.native, "AXValue");
    }

    std::vector<Pending> stack;
    for (const Element &child : *children)
        stack.push_back({child, 1});
    std::vector<Element> visited;
    std::vector<Element> webAreas;
    std::optional<ReportSearch> search;
    // Keeps the native text found so far but leaves out web area, heading and token, and counts
    // window elements only.
    auto partial = [&] {
        graph.nodes = static_cast<long>(visited.size());
        return graph;
    };
    while (!stack.empty()) {
        Pending next = stack.back();
        stack.pop_back();
        if (next.depth > deepestWalk || visited.size() >= largestWindowWalk || uptime_.now() >= deadline)
            return partial();
        if (contains(visited, next.element))
            continue;
        visited.push_back(next.element);
        auto role = readStringAttribute(next.element, "AXRole");
        if (!role)
            return partial();
        // The description is not tested here. The caller reads it from the captured web area and
        // compares identity separately.
        if (*role == "AXWebArea") {
            webAreas.push_back(next.element);
            if (!search)
                search = searchReportSubtree(next.element, fileName, TokenMatch::exact, token, deadline);
            continue;
        }
        auto names = ax_.attributeNames(next.element);
        if (!names)
            return partial();
        if (hasName(names, "AXChildren")) {
            auto grandchildren = readElementArrayAttribute(next.element, "AXChildren");
            if (!grandchildren || grandchildren->size() > largestChildList)
                return partial();
            for (const Element &grandchild : *grandchildren)
                stack.push_back({grandchild, next.depth + 1});
        }
    }
    // 40 window elements and 120 report nodes give 160.
    graph.nodes = static_cast<long>(visited.size()) + (search ? search->nodes : 0);
    if (uptime_.now() >= deadline)
        return graph;
    // Two web areas leave this unset, though the results of the first one's search are still
    // copied below.
    if (webAreas.size() == 1)
        graph.web = webAreas.front();
    if (search) {
        graph.heading = search->heading;
        graph.tokenSeen = search->token.has_value();
        graph.complete = search->complete;
    }
    return graph;
}

// Combines fresh attribute reads, a new walk of the window and a full repeat of the preview check.
// No mismatch returns early, so the result describes every part.
Revalidation PreviewCapture::revalidateCapturedPreview(const OriginatingPreview &p) {
    const double start = uptime_.now();
    Revalidation r;
    // Everything is read before anything is decided.
    const auto windowRole = readStringAttribute(p.window, "AXRole");
    const auto windowSubrole = readStringAttribute(p.window, "AXSubrole");
    const Element windowClose = readElementAttribute(p.window, "AXCloseButton");
    const auto nativeValue = readStringAttribute(p.nativeName, "AXValue");
    const auto webRole = readStringAttribute(p.webArea, "AXRole");
    const auto webDescription = readStringAttribute(p.webArea, "AXDescription");
    const auto headingTitle = readStringAttribute(p.heading, "AXTitle");
    const auto closeRole = readStringAttribute(p.close, "AXRole");
    const auto closeSubrole = readStringAttribute(p.close, "AXSubrole");
    const auto closeIdentifier = readStringAttribute(p.close, "AXIdentifier");
    const auto closeEnabled = readBoolAttribute(p.close, "AXEnabled");
    const Element closeWindow = readElementAttribute(p.close, "AXWindow");
    const auto closeActions = ax_.actionNames(p.close);

    // The link is tested from both ends: the button must name the window and the window must name
    // the button. A link that cannot be read stays unset instead of becoming false.
    if (closeWindow)
        r.windowViaClose = ax_.equal(closeWindow, p.window);
    if (windowClose)
        r.closeOfWindow = ax_.equal(windowClose, p.close);
    // If the captured element no longer reads as a window, the walk is skipped and the members it
    // feeds keep their initial values.
    if (windowRole == "AXWindow") {
        ComparisonGraph graph = buildComparisonGraph(p.window, p.finderPID, p.fileName, p.token);
        if (graph.native)
            r.nativeName = ax_.equal(graph.native, p.nativeName);
        if (graph.web)
            r.webArea = ax_.equal(graph.web, p.webArea);
        if (graph.heading)
            r.heading = ax_.equal(graph.heading, p.heading);
        r.traversalComplete = graph.complete;
        r.tokenPresent = graph.tokenSeen;
        r.currentNativeText = graph.nativeText;
        r.nodes = graph.nodes;
    }
    r.essential = windowRole == "AXWindow" && windowSubrole == "Quick Look" && webRole == "AXWebArea" &&
                  webDescription == "Velloc" && closeRole == "AXButton" && closeSubrole == "AXCloseButton" &&
                  closeIdentifier == "close panel button" && closeEnabled == true &&
                  hasName(closeActions, "AXPress");
    // Read from the captured elements, not from those the walk found; identity is compared above.
    r.textSame = nativeValue == p.fileName && headingTitle == p.fileName;
    auto windowPID = ownerPID(p.window);
    auto closePID = ownerPID(p.close);
    // Window and button must belong to the same expected process, and that process must itself
    // pass the host check.
    r.ownerSame = windowPID && closePID && *windowPID == p.finderPID && *closePID == p.finderPID &&
                  ax_.isGenuinePreviewHost(p.finderPID);
    Verification fresh = revalidatePreview(p.window, p.finderPID, p.token, p.fileName);
    // The fresh preview is compared only once it is verified.
    r.membership = fresh.verified && sameObjects(p, fresh.preview);
    r.durationMs = (uptime_.now() - start) * 1000;
    return r;
}

} // namespace velloc::helper
