#pragma once
// Text of a report entry that a long turnover holds tens of thousands of
// times: a clip's times, names and source id. Sixteen bytes, half of a
// std::string, with no allocation for the short texts most of them are (a
// timecode, a short name); a longer text lives in one immutable block that
// copies share, so the same source id named by many clips is stored once.
// Not terminated by a NUL: read it through view() or str().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace velloc {

class CompactText {
  public:
    CompactText() noexcept { setInlineSize(0); }
    CompactText(std::string_view text) { assign(text); }
    CompactText(const std::string &text) : CompactText(std::string_view(text)) {}
    CompactText(const char *text) : CompactText(std::string_view(text)) {}
    CompactText(const CompactText &other) noexcept;
    CompactText(CompactText &&other) noexcept;
    CompactText &operator=(const CompactText &other) noexcept;
    CompactText &operator=(CompactText &&other) noexcept;
    ~CompactText() { release(); }

    // Inline: the JSON writer and the report's checks read every clip's
    // texts through it.
    std::string_view view() const noexcept {
        if (isShared()) {
            const Block *held = block();
            return {held->bytes(), held->size};
        }
        return {reinterpret_cast<const char *>(bytes_), bytes_[inlineCapacity]};
    }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }

    const char *data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const CompactText &a, const CompactText &b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const CompactText &a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactText &a, const std::string &b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactText &a, const char *b) noexcept { return a.view() == b; }
    friend bool operator<(const CompactText &a, const CompactText &b) noexcept { return a.view() < b.view(); }

  private:
    // The longest text held in place; the last byte holds its length, or
    // `sharedTag` when the first eight hold a pointer to a shared block.
    static constexpr std::size_t inlineCapacity = 15;
    static constexpr unsigned char sharedTag = 0xFF;
    // A shared text: its count of holders and its length, then its bytes.
    struct Block {
        std::atomic<std::size_t> holders;
        std::size_t size;

        char *bytes() noexcept { return reinterpret_cast<char *>(this + 1); }
        const char *bytes() const noexcept { return reinterpret_cast<const char *>(this + 1); }
    };

    void assign(std::string_view text);
    void release() noexcept;
    bool isShared() const noexcept { return bytes_[inlineCapacity] == sharedTag; }
    Block *block() const noexcept {
        Block *held;
        std::memcpy(&held, bytes_, sizeof held);
        return held;
    }
    void setInlineSize(std::size_t size) noexcept {
        bytes_[inlineCapacity] = static_cast<unsigned char>(size);
    }

    alignas(8) unsigned char bytes_[16];
};

std::ostream &operator<<(std::ostream &out, const CompactText &text);

} // namespace velloc
