#pragma once
// Named notifications without sender or payload, delivered synchronously to
// every observer on the posting thread. Used on the main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velloc::platform {

class NotificationCenter {
  public:
    using Observer = std::function<void()>;
    using Token = std::uint64_t;

    static NotificationCenter &defaultCenter();

    Token addObserver(std::string name, Observer observer);
    void removeObserver(Token token);
    void post(const std::string &name);

  private:
    struct Entry {
        Token token;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

} // namespace velloc::platform
