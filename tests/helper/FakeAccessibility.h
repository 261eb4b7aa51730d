/*
 * Answers accessibility calls from nodes held in memory. A test makes nodes with `add`, fills them
 * with `set`, `setSequence` and `fail`, and links them by storing one element as another's
 * attribute value; `copyAttribute` then serves reads from those maps and counts them per node and
 * name. Answers that belong to no single node, such as trust, the frontmost application and the
 * press result, are public fields that a test may change between calls.
 */
#pragma once
// An in-process accessibility tree: elements with attributes, actions and an
// owning process, where any attribute read can be made to fail with a chosen
// error or to give a different value on later reads.
#include "platform/MainQueue.h"
#include "quicklook-helper/Accessibility.h"

#include <map>

namespace velloc::test {

class FakeAccessibility : public helper::Accessibility {
  public:
    struct Node : helper::AXNode {
        std::optional<std::int32_t> pid;
        std::map<std::string, std::vector<helper::AXValue>, std::less<>>
            values; // later reads take later entries
        // Counts successful reads per attribute and so picks the entry served next; reads that
        // fail leave it alone.
        std::map<std::string, std::size_t, std::less<>> reads;
        std::map<std::string, int, std::less<>> errors;
        std::vector<std::string> actions{};
        bool namesFail = false;
        bool actionsFail = false;
    };

    bool trusted = true;
    std::map<std::int32_t, std::string> bundleIdentifiers;
    std::vector<std::int32_t> genuineHosts;
    std::optional<helper::RunningApplication> frontmost;
    int timeoutResult = helper::axError::success;
    int pressResult = helper::axError::success;
    int presses = 0;

    FakeAccessibility() : systemWide_(add(std::nullopt)) {}

    helper::Element add(std::optional<std::int32_t> pid) {
        auto node = std::make_shared<Node>();
        node->pid = pid;
        return node;
    }
    // The cast holds only for elements made by `add`, and the element must not be null. The
    // const_cast lets the setters and the read counter change the node behind an element.
    static Node &node(const helper::Element &element) {
        return const_cast<Node &>(static_cast<const Node &>(*element));
    }
    static void set(const helper::Element &element, const std::string &name, helper::AXValue value) {
        node(element).values[name] = {std::move(value)};
    }
    // The first read gives `values[0]`, the next `values[1]`, and so on; the
    // last one stays.
    static void setSequence(const helper::Element &element, const std::string &name,
                            std::vector<helper::AXValue> values) {
        // The read count is not reset: after two reads, a new list of three starts at its third
        // entry. Install a sequence before the attribute is first read.
        node(element).values[name] = std::move(values);
    }
    static void fail(const helper::Element &element, const std::string &name, int error) {
        node(element).errors[name] = error;
    }
    void registerApplication(std::int32_t pid, helper::Element application) {
        applications_[pid] = application;
    }

    bool isProcessTrusted() override { return trusted; }
    helper::Element systemWide() override { return systemWide_; }
    // A pid that was not registered gets a new blank node on each call, so two such results do not
    // compare equal.
    helper::Element applicationElement(std::int32_t pid) override {
        auto it = applications_.find(pid);
        return it == applications_.end() ? add(pid) : it->second;
    }
    int setMessagingTimeout(const helper::Element &, double) override { return timeoutResult; }
    helper::AXCopy copyAttribute(const helper::Element &element, std::string_view name) override {
        if (!element)
            return {helper::axError::invalidUIElement, {}};
        Node &n = node(element);
        if (auto error = n.errors.find(name); error != n.errors.end())
            return {error->second, {}};
        auto it = n.values.find(name);
        if (it == n.values.end() || it->second.empty())
            return {helper::axError::noValue, {}};
        std::size_t &count = n.reads[std::string(name)];
        // With two entries, reads give index 0, 1, 1 and so on; the empty list was turned away
        // above, so `size() - 1` cannot wrap.
        const std::size_t index = std::min(count, it->second.size() - 1);
        ++count;
        return {helper::axError::success, it->second[index]};
    }
    std::optional<std::vector<std::string>> attributeNames(const helper::Element &element) override {
        if (!element || node(element).namesFail)
            return std::nullopt;
        // Names come from `values` alone: an attribute made to fail is still advertised if it was
        // also given a value, and one that has just an error is not.
        std::vector<std::string> names;
        for (const auto &[name, value] : node(element).values)
            names.push_back(name);
        return names;
    }
    std::optional<std::vector<std::string>> actionNames(const helper::Element &element) override {
        if (!element || node(element).actionsFail)
            return std::nullopt;
        return node(element).actions;
    }
    std::optional<std::int32_t> processID(const helper::Element &element) override {
        return element ? node(element).pid : std::nullopt;
    }
    // Identity, not content: two nulls are unequal, as are two nodes with the same values.
    bool equal(const helper::Element &a, const helper::Element &b) override { return a && a == b; }
    int performAction(const helper::Element &, std::string_view action) override {
        // The press counts even when `pressResult` is an error, so a test can tell a failed press
        // from none.
        if (action == "AXPress")
            ++presses;
        return pressResult;
    }
    std::optional<std::string> bundleIdentifier(std::int32_t pid) override {
        auto it = bundleIdentifiers.find(pid);
        return it == bundleIdentifiers.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<helper::RunningApplication> frontmostApplication() override { return frontmost; }
    bool isGenuinePreviewHost(std::int32_t pid) override {
        return std::find(genuineHosts.begin(), genuineHosts.end(), pid) != genuineHosts.end();
    }

  private:
    helper::Element systemWide_;
    std::map<std::int32_t, helper::Element> applications_;
};

} // namespace velloc::test
