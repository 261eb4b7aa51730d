/*
 * Keeps observers in one list in the order they were added, and calls those whose name matches
 * exactly. Tokens come from a rising counter, so removal finds its entry by number, and an unknown
 * token removes nothing.
 */
#include "platform/NotificationCenter.h"

namespace velloc::platform {

NotificationCenter &NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer) {
    const Token token = next_++;
    entries_.push_back({token, std::move(name), std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(entries_, [token](const Entry &entry) { return entry.token == token; });
}

void NotificationCenter::post(const std::string &name) {
    // An observer may add or remove observers; deliver to those present now.
    std::vector<Observer> observers;
    // Copies keep an observer callable even if an earlier one removes it during this post.
    for (const auto &entry : entries_)
        if (entry.name == name)
            observers.push_back(entry.observer);
    for (auto &observer : observers)
        observer();
}

} // namespace velloc::platform
