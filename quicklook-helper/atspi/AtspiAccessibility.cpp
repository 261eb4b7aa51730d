/*
 * Answers AX-style questions about roles, attributes, actions and processes by translating them
 * into AT-SPI calls. Elements are shared nodes that each own one reference to an AT-SPI object,
 * while the local helpers pass raw references that must be wrapped or released. Most reads go
 * through copyAttribute, which turns AT-SPI results and errors into AX values and codes.
 * Applications are found through the registry's desktop object. The last active application and
 * the process ids already looked up are kept between calls, each behind its own mutex.
 */
#include "quicklook-helper/atspi/AtspiAccessibility.h"

#include "platform/AccessibleAttributes.h"
#include "quicklook-close/CloseProtocol.h"
#include "quicklook-helper/ActiveApplication.h"

#include <atspi/atspi.h>

#include <cstring>
#include <filesystem>

namespace velloc::helper {
namespace {

namespace fs = std::filesystem;

// Most children taken from one object in the internal searches. AXChildren asks for one more.
constexpr int largestChildCount = 2048;
constexpr int applicationLimit = 512;
// Counts steps upwards, so a parent chain that loops still ends.
constexpr int ancestorLimit = 64;
// Counts objects taken from the stack in the close button search, not buttons.
constexpr int closeSearchLimit = 2048;
// More connections than one session sees in its life.
constexpr std::size_t largestProcessCache = 4096;

// One AT-SPI object (or the desktop as a whole), holding a reference.
struct AtspiNode : AXNode {
    // Takes over the caller's reference without adding one. Copies of an Element share the node,
    // so the reference is dropped once, with the last copy.
    explicit AtspiNode(AtspiAccessible *object, bool desktop = false) : object(object), desktop(desktop) {}
    ~AtspiNode() override {
        if (object)
            g_object_unref(object);
    }
    AtspiAccessible *object;
    bool desktop;
};

// Null for an empty element, a node of another kind and the desktop node. The pointer is borrowed
// and stays valid only while the element does.
AtspiAccessible *objectOf(const Element &element) {
    auto *node = dynamic_cast<const AtspiNode *>(element.get());
    return node ? node->object : nullptr;
}

bool isDesktop(const Element &element) {
    auto *node = dynamic_cast<const AtspiNode *>(element.get());
    return node && node->desktop;
}

// Takes over a reference the caller owns.
Element wrap(AtspiAccessible *object) {
    return object ? std::make_shared<AtspiNode>(object) : nullptr;
}

// Frees the text it is given and turns null into an empty string, so a failed read and an empty
// text look alike unless the caller checks an error.
std::string takeText(gchar *text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The same three roles that roleName() reports as AXWindow; the two must be changed together.
bool isWindowRole(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

// No value means that the role could not be read. A role without a mapping still gets a name.
std::optional<std::string> roleName(AtspiAccessible *object) {
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return "AXWindow";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return "AXStaticText";
    case ATSPI_ROLE_DOCUMENT_WEB:
    // The document the GTK backings mirror a report page into.
    case ATSPI_ROLE_DOCUMENT_TEXT:
        return "AXWebArea";
    case ATSPI_ROLE_HEADING:
        return "AXHeading";
    case ATSPI_ROLE_PUSH_BUTTON:
        return "AXButton";
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_GROUPING:
        return "AXGroup";
    default:
        break;
    }
    // Unmapped roles get the prefix and their AT-SPI name: "slider" becomes "AXslider". If the
    // name cannot be read, the result is "AX" alone.
    gchar *name = atspi_accessible_get_role_name(object, nullptr);
    return "AX" + takeText(name);
}

// Looks for the key itself first, then inside the text of "placeholder-text", which can carry
// further attributes. A missing key and a failed read both give no value.
std::optional<std::string> objectAttribute(AtspiAccessible *object, const char *key) {
    GError *error = nullptr;
    GHashTable *attributes = atspi_accessible_get_attributes(object, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    std::optional<std::string> value;
    if (attributes) {
        if (auto *found = static_cast<const char *>(g_hash_table_lookup(attributes, key)))
            value = found;
        else if (auto *carrier =
                     static_cast<const char *>(g_hash_table_lookup(attributes, "placeholder-text")))
            value = platform::accessibleAttribute(carrier, key);
        // The values found are copied into the string before the table that owns them is let go.
        g_hash_table_unref(attributes);
    }
    return value;
}

// The object's accessible id comes first; when it is empty or unreadable, the "id" attribute is
// used.
std::optional<std::string> identifier(AtspiAccessible *object) {
    std::string id = takeText(atspi_accessible_get_accessible_id(object, nullptr));
    if (!id.empty())
        return id;
    return objectAttribute(object, "id");
}

// States that cannot be read count as not set.
bool hasState(AtspiAccessible *object, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(object);
    if (!states)
        return false;
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// Every object in the list is a reference the caller must wrap or release. The failed flag covers
// only the child count: a child that cannot be fetched is left out, and a count above the limit is
// cut without notice. The list is empty whenever failed is set.
std::vector<AtspiAccessible *> children(AtspiAccessible *object, int limit, bool &failed) {
    std::vector<AtspiAccessible *> list;
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    failed = error != nullptr || count < 0;
    if (error) {
        g_error_free(error);
        return list;
    }
    for (int i = 0; i < count && i < limit; ++i)
        if (AtspiAccessible *child = atspi_accessible_get_child_at_index(object, i, nullptr))
            list.push_back(child);
    return list;
}

void release(std::vector<AtspiAccessible *> &list) {
    for (auto *object : list)
        g_object_unref(object);
    list.clear();
}

// The active top-level window among an application's children.
AtspiAccessible *activeWindow(AtspiAccessible *application) {
    bool failed = false;
    auto windows = children(application, largestChildCount, failed);
    AtspiAccessible *active = nullptr;
    // The first active window wins. It gets a reference of its own, because release() drops the
    // one held by the list.
    for (auto *window : windows)
        if (!active && hasState(window, ATSPI_STATE_ACTIVE))
            active = static_cast<AtspiAccessible *>(g_object_ref(window));
    release(windows);
    return active;
}

// Drops the window it was given at once, as only its presence matters; the returned comparison
// does not touch the object.
bool hasActiveWindow(AtspiAccessible *application) {
    AtspiAccessible *window = activeWindow(application);
    if (window)
        g_object_unref(window);
    return window != nullptr;
}

// The applications on the bus, as the registry lists them: asks the registry
// alone, never an application.
std::vector<Element> listApplications() {
    std::vector<Element> list;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return list;
    bool failed = false;
    // wrap() takes over each reference, so this list needs no release().
    for (auto *application : children(desktop, applicationLimit, failed))
        list.push_back(wrap(application));
    g_object_unref(desktop);
    return list;
}

// The same object: the same path on the same bus connection.
bool sameObject(AtspiAccessible *x, AtspiAccessible *y) {
    if (!x || !y)
        return false;
    if (x == y)
        return true;
    // Two proxies may stand for one object, so path and bus name are compared. The path alone is
    // not enough, since different applications can use the same one. If any part is missing, the
    // objects count as different.
    const AtspiObject *ox = ATSPI_OBJECT(x), *oy = ATSPI_OBJECT(y);
    return ox->app && oy->app && ox->path && oy->path && ox->app->bus_name && oy->app->bus_name &&
           std::strcmp(ox->path, oy->path) == 0 && std::strcmp(ox->app->bus_name, oy->app->bus_name) == 0;
}

// The window's button identified "close panel button", by a bounded walk.
AtspiAccessible *closeButtonOf(AtspiAccessible *window) {
    // Each stack entry owns a reference, so the window gets an extra one and the caller's stays
    // untouched.
    std::vector<AtspiAccessible *> stack{static_cast<AtspiAccessible *>(g_object_ref(window))};
    AtspiAccessible *found = nullptr;
    int visited = 0;
    // Objects already seen are not remembered, so a loop in the tree is ended by this limit alone.
    while (!stack.empty() && !found && visited++ < closeSearchLimit) {
        AtspiAccessible *next = stack.back();
        stack.pop_back();
        GError *error = nullptr;
        // The operands run from left to right, so error is already set by the role call when it is
        // tested. The identifier is fetched only for push buttons, which saves calls.
        if (atspi_accessible_get_role(next, &error) == ATSPI_ROLE_PUSH_BUTTON && !error &&
            identifier(next) == "close panel button") {
            // Keeps the reference taken from the stack and hands it to the caller; the loop
            // condition then ends the walk.
            found = next;
            continue;
        }
        if (error)
            g_error_free(error);
        bool failed = false;
        for (auto *child : children(next, largestChildCount, failed))
            stack.push_back(child);
        g_object_unref(next);
    }
    // Entries left over after a find or at the limit still own references.
    release(stack);
    return found;
}

AtspiAccessible *windowAbove(AtspiAccessible *object) {
    // Takes a reference of its own so that each step can drop the current object in the same way.
    AtspiAccessible *current = static_cast<AtspiAccessible *>(g_object_ref(object));
    for (int depth = 0; current && depth < ancestorLimit; ++depth) {
        // The first object tested is the parent, so a window passed in is never its own answer.
        AtspiAccessible *parent = atspi_accessible_get_parent(current, nullptr);
        g_object_unref(current);
        current = parent;
        GError *error = nullptr;
        if (current && isWindowRole(atspi_accessible_get_role(current, &error)) && !error)
            return current;
        if (error)
            g_error_free(error);
    }
    if (current)
        g_object_unref(current);
    return nullptr;
}

// Toolkits name the main action differently. actionNames() and performAction() share this test, so
// an action listed as AXPress is also one that can be performed.
bool isPressAction(const std::string &name) {
    return name == "click" || name == "press" || name == "activate";
}

// An absent attribute becomes noValue, while an empty string that was found is a success.
AXCopy text(std::optional<std::string> value) {
    if (!value)
        return {axError::noValue, {}};
    return {axError::success, *value};
}

} // namespace

AtspiAccessibility::AtspiAccessibility() {
    const int result = atspi_init();
    // atspi_init returns 0 on success and 1 when the library was already initialised; both leave
    // it usable.
    ready_ = result == 0 || result == 1;
}

AtspiAccessibility::~AtspiAccessibility() = default;

// The search is given the last answer and four callbacks: list the applications, compare two of
// them, recognise the product's own programs and test for an active window. The mutex is held
// throughout, and pidOf() takes pidMutex_ inside it, so code holding pidMutex_ must not call this.
Element AtspiAccessibility::activeApplication() {
    std::lock_guard<std::mutex> lock(activeMutex_);
    auto found = findActiveApplication<Element>(
        lastActive_ ? std::optional<Element>(lastActive_) : std::nullopt, listApplications,
        [](const Element &a, const Element &b) { return sameObject(objectOf(a), objectOf(b)); },
        [this](const Element &application) {
            auto pid = pidOf(objectOf(application));
            return pid && isOwnProgram(*pid);
        },
        [](const Element &application) { return hasActiveWindow(objectOf(application)); });
    // Finding nothing also clears the remembered application.
    lastActive_ = found.value_or(nullptr);
    return lastActive_;
}

// A unique name on the bus is never given to another connection, so the
// process behind it is asked of the bus once.
std::optional<std::int32_t> AtspiAccessibility::pidOf(AtspiAccessible *object) {
    if (!object)
        return std::nullopt;
    const AtspiObject *atspiObject = ATSPI_OBJECT(object);
    const char *busName = atspiObject->app ? atspiObject->app->bus_name : nullptr;
    // Unique names start with a colon, such as ":1.42". Other names can pass to another
    // connection, so they are not cached.
    const bool unique = busName && busName[0] == ':';
    // The mutex is not held during the bus call below. Two threads may therefore ask about the
    // same name at once, and emplace keeps the first answer.
    if (unique) {
        std::lock_guard<std::mutex> lock(pidMutex_);
        if (auto known = pids_.find(busName); known != pids_.end())
            return known->second;
    }
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    // A failure is not stored, so the next call asks again.
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (unique) {
        std::lock_guard<std::mutex> lock(pidMutex_);
        // A full cache takes no new entries, but the process id is still returned.
        if (pids_.size() < largestProcessCache)
            pids_.emplace(busName, static_cast<std::int32_t>(pid));
    }
    return static_cast<std::int32_t>(pid);
}

// Covers the preview host and the installed app. Without an installed app, only the preview host
// can match.
bool AtspiAccessibility::isOwnProgram(std::int32_t pid) {
    auto app = QuickLookClose::installedAppProgram();
    return isGenuinePreviewHost(pid) || (app && QuickLookClose::isGenuineProcess(pid, *app));
}

bool AtspiAccessibility::isProcessTrusted() {
    if (!ready_)
        return false;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return false;
    GError *error = nullptr;
    // The count itself is ignored; the call only shows whether the registry answers.
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

// A node without an object, marked as the desktop. AXFocusedApplication is the one attribute it
// supports.
Element AtspiAccessibility::systemWide() {
    return std::make_shared<AtspiNode>(nullptr, true);
}

Element AtspiAccessibility::applicationElement(std::int32_t pid) {
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    bool failed = false;
    auto applications = children(desktop, applicationLimit, failed);
    g_object_unref(desktop);
    Element found;
    // The first match is kept with an extra reference before the list is released. A process id
    // that cannot be read equals no number, so that application is passed over.
    for (auto *application : applications)
        if (!found && pidOf(application) == pid)
            found = wrap(static_cast<AtspiAccessible *>(g_object_ref(application)));
    release(applications);
    return found;
}

int AtspiAccessibility::setMessagingTimeout(const Element &, double seconds) {
    if (!ready_)
        return axError::apiDisabled;
    atspi_set_timeout(static_cast<gint>(seconds * 1000), static_cast<gint>(seconds * 1000));
    return axError::success;
}

// The kind of value depends on the name: text, number, element or list of elements. For links to
// other elements, noValue means that none was found; cannotComplete marks a failed read of a name,
// description or child list.
AXCopy AtspiAccessibility::copyAttribute(const Element &element, std::string_view name) {
    if (!ready_)
        return {axError::apiDisabled, {}};
    if (isDesktop(element)) {
        if (name != "AXFocusedApplication")
            return {axError::attributeUnsupported, {}};
        Element application = activeApplication();
        return application ? AXCopy{axError::success, application} : AXCopy{axError::noValue, {}};
    }
    AtspiAccessible *object = objectOf(element);
    if (!object)
        return {axError::invalidUIElement, {}};
    if (name == "AXRole") {
        auto role = roleName(object);
        return role ? AXCopy{axError::success, *role} : AXCopy{axError::invalidUIElement, {}};
    }
    // The AT-SPI name serves as both title and value, so the two are equal for any one object. An
    // empty name is a success with empty text.
    if (name == "AXTitle" || name == "AXValue") {
        GError *error = nullptr;
        std::string value = takeText(atspi_accessible_get_name(object, &error));
        if (error) {
            g_error_free(error);
            return {axError::cannotComplete, {}};
        }
        return {axError::success, value};
    }
    if (name == "AXDescription") {
        GError *error = nullptr;
        std::string value = takeText(atspi_accessible_get_description(object, &error));
        if (error) {
            g_error_free(error);
            return {axError::cannotComplete, {}};
        }
        return {axError::success, value};
    }
    if (name == "AXSubrole")
        return text(objectAttribute(object, "subrole"));
    // AT-SPI gives a single identifier here, so both names return the same text.
    if (name == "AXIdentifier" || name == "AXDOMIdentifier")
        return text(identifier(object));
    // Returned as 1.0 or 0.0. States that cannot be read give 0.0, the same as a disabled element.
    if (name == "AXEnabled")
        // GTK 4 reports an insensitive widget by dropping "sensitive" and never
        // sets "enabled", so sensitivity alone decides.
        return {axError::success, hasState(object, ATSPI_STATE_SENSITIVE) ? 1.0 : 0.0};
    if (name == "AXChildren") {
        bool failed = false;
        // One more than the largest accepted list, so that an oversized one shows.
        auto list = children(object, largestChildCount + 1, failed);
        // The list is empty in this case, so no references are lost by returning early.
        if (failed)
            return {axError::cannotComplete, {}};
        std::vector<Element> elements;
        for (auto *child : list)
            elements.push_back(wrap(child));
        return {axError::success, elements};
    }
    if (name == "AXWindow") {
        // The search starts at the parent, so asking a top-level window for its window gives
        // noValue.
        Element window = wrap(windowAbove(object));
        return window ? AXCopy{axError::success, window} : AXCopy{axError::noValue, {}};
    }
    if (name == "AXCloseButton") {
        Element close = wrap(closeButtonOf(object));
        return close ? AXCopy{axError::success, close} : AXCopy{axError::noValue, {}};
    }
    if (name == "AXFocusedWindow") {
        Element window = wrap(activeWindow(object));
        return window ? AXCopy{axError::success, window} : AXCopy{axError::noValue, {}};
    }
    return {axError::attributeUnsupported, {}};
}

// A fixed list that costs no call to the application. AXCloseButton and AXFocusedWindow can be
// read too, but are not listed.
std::optional<std::vector<std::string>> AtspiAccessibility::attributeNames(const Element &element) {
    AtspiAccessible *object = objectOf(element);
    if (!ready_ || !object)
        return std::nullopt;
    // Every object has a child count, so every one offers its children; a
    // leaf reads as none. Reading the count here as well would ask the
    // application twice for every element a walk visits.
    return std::vector<std::string>{"AXRole",    "AXTitle",      "AXValue",         "AXDescription",
                                    "AXSubrole", "AXIdentifier", "AXDOMIdentifier", "AXEnabled",
                                    "AXWindow",  "AXChildren"};
}

// An object without actions gives an empty list; no list means that the element could not be used.
// Each matching action adds an entry, so "click" and "press" together give AXPress twice.
std::optional<std::vector<std::string>> AtspiAccessibility::actionNames(const Element &element) {
    AtspiAccessible *object = objectOf(element);
    if (!ready_ || !object)
        return std::nullopt;
    std::vector<std::string> names;
    AtspiAction *action = atspi_accessible_get_action_iface(object);
    if (!action)
        return names;
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < count && i < 64; ++i)
        if (isPressAction(takeText(atspi_action_get_action_name(action, i, nullptr))))
            names.push_back("AXPress");
    g_object_unref(action);
    return names;
}

std::optional<std::int32_t> AtspiAccessibility::processID(const Element &element) {
    AtspiAccessible *object = objectOf(element);
    if (!ready_ || !object)
        return std::nullopt;
    return pidOf(object);
}

bool AtspiAccessibility::equal(const Element &a, const Element &b) {
    return sameObject(objectOf(a), objectOf(b));
}

// AXPress is the one action supported. The first action with a matching name is tried, and no
// other follows if it fails.
int AtspiAccessibility::performAction(const Element &element, std::string_view name) {
    AtspiAccessible *object = objectOf(element);
    if (!ready_ || !object)
        return axError::invalidUIElement;
    AtspiAction *action = atspi_accessible_get_action_iface(object);
    if (!action)
        return axError::attributeUnsupported;
    // Stays in place when no action matches, so a missing action differs from one that failed,
    // which gives cannotComplete.
    int result = axError::attributeUnsupported;
    const int count = atspi_action_get_n_actions(action, nullptr);
    // The same limit of 64 as in actionNames(), so both look at the same actions.
    for (int i = 0; i < count && i < 64; ++i) {
        if (name != "AXPress" || !isPressAction(takeText(atspi_action_get_action_name(action, i, nullptr))))
            continue;
        GError *error = nullptr;
        const bool done = atspi_action_do_action(action, i, &error);
        if (error)
            g_error_free(error);
        result = done ? axError::success : axError::cannotComplete;
        break;
    }
    g_object_unref(action);
    return result;
}

// The product's programs by their installed names; any other program by the
// file name of its executable.
std::optional<std::string> AtspiAccessibility::bundleIdentifier(std::int32_t pid) {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    // The link cannot be read when the process has ended or may not be inspected; there is then no
    // identifier at all.
    if (ec)
        return std::nullopt;
    // The app must pass the process check to get the product's identifier. Otherwise
    // /usr/bin/example gives "example".
    if (auto app = QuickLookClose::installedAppProgram(); app && QuickLookClose::isGenuineProcess(pid, *app))
        return std::string(QuickLookClose::applicationIdentifier);
    return program.filename().string();
}

std::optional<RunningApplication> AtspiAccessibility::frontmostApplication() {
    if (!ready_)
        return std::nullopt;
    Element application = activeApplication();
    if (!application)
        return std::nullopt;
    auto pid = pidOf(objectOf(application));
    if (!pid)
        return std::nullopt;
    // An unknown program still yields a result, with an empty identifier and its process id.
    return RunningApplication{bundleIdentifier(*pid).value_or(""), *pid};
}

bool AtspiAccessibility::isGenuinePreviewHost(std::int32_t pid) {
    std::error_code ec;
    // The preview host is expected in this helper's own folder: a helper at /opt/a/helper accepts
    // /opt/a/velloc-preview. If the helper's own path cannot be read, no process is accepted.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return !ec && QuickLookClose::isGenuineProcess(pid, self.parent_path() / "velloc-preview");
}

} // namespace velloc::helper
