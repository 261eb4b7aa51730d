#pragma once
// JSON written as a stream of events: one object, array, key or value at a
// time. Parsed records write themselves through this interface, so that the
// same encoding either prints text as it goes, with no tree of the whole
// document in memory, or builds a tree for callers that want one.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

using OrderedJSON = nlohmann::ordered_json;

class JSONWriter {
  public:
    virtual ~JSONWriter() = default;

    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // The key of the next value inside an object.
    virtual void key(std::string_view key) = 0;

    virtual void text(std::string_view value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void unsignedInteger(std::uint64_t value) = 0;
    virtual void real(double value) = 0;
    virtual void boolean(bool value) = 0;
    virtual void null() = 0;
};

// Compact JSON text, byte for byte what nlohmann's dump(-1) writes with
// ensure_ascii off and invalid UTF-8 replaced: keys in the order written, "/"
// not escaped. The text goes to a string, or to a file in blocks as it grows.
//
// Every piece is stored straight into the target's memory (the string's own
// storage, or the block handed to the file) behind a pointer, with one check
// of the room left per piece: a long turnover's document is millions of
// keys and values, and each costs a few stores.
class JSONTextWriter final : public JSONWriter {
  public:
    // Appends to `out`, which holds exactly what was written once flush() is
    // called or the writer is gone; before that it may hold room not yet
    // written past it.
    explicit JSONTextWriter(std::string &out);
    // Writes to `file`, a block at a time; call flush() at the end.
    explicit JSONTextWriter(std::FILE *file);
    ~JSONTextWriter() override;
    JSONTextWriter(const JSONTextWriter &) = delete;
    JSONTextWriter &operator=(const JSONTextWriter &) = delete;

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view key) override;
    void text(std::string_view value) override;
    void integer(std::int64_t value) override;
    void unsignedInteger(std::uint64_t value) override;
    void real(double value) override;
    void boolean(bool value) override;
    void null() override;

    // Raw text between two top-level values, such as the newline that ends
    // each line of a JSON-lines output; the next value starts afresh, with
    // no comma before it.
    void raw(std::string_view text);
    // Hands what is written to the file, or cuts the string to it. False once
    // any write to the file has failed; for a string target always true.
    bool flush();

  private:
    // Where the next `n` bytes go: at_, with at least that much room after it.
    char *room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n)
            makeRoom(n);
        return at_;
    }
    void makeRoom(std::size_t n);
    // The comma before every value or key but the first of its container,
    // then `c`, in room for both.
    void separateThen(char c) {
        char *at = room(2);
        *at = ',';
        at += needsComma_;
        *at++ = c;
        at_ = at;
    }
    // The text's literal after the comma it needs, then `after` when not 0.
    void quoted(std::string_view text, char after);
    void put(std::string_view bytes);

    // The file target's block; the string target writes into the string.
    std::string block_;
    std::string *string_ = nullptr;
    std::FILE *file_ = nullptr;
    char *at_ = nullptr;
    char *end_ = nullptr;
    bool needsComma_ = false;
    bool failed_ = false;
};

// Builds the tree of what is written.
class JSONTreeWriter final : public JSONWriter {
  public:
    void beginObject() override { open(OrderedJSON::object()); }
    void endObject() override { open_.pop_back(); }
    void beginArray() override { open(OrderedJSON::array()); }
    void endArray() override { open_.pop_back(); }
    void key(std::string_view key) override { key_ = key; }
    void text(std::string_view value) override { put(OrderedJSON(std::string(value))); }
    void integer(std::int64_t value) override { put(OrderedJSON(value)); }
    void unsignedInteger(std::uint64_t value) override { put(OrderedJSON(value)); }
    void real(double value) override { put(OrderedJSON(value)); }
    void boolean(bool value) override { put(OrderedJSON(value)); }
    void null() override { put(OrderedJSON(nullptr)); }

    OrderedJSON take() { return std::move(root_); }

  private:
    // Places a value in the innermost open container (or as the root) and
    // gives back where it now lives.
    OrderedJSON &put(OrderedJSON value);
    void open(OrderedJSON container) { open_.push_back(&put(std::move(container))); }

    OrderedJSON root_;
    // The containers being filled, outermost first. Only the innermost one
    // grows, so the pointers to the others stay valid.
    std::vector<OrderedJSON *> open_;
    std::string key_;
};

} // namespace corvane
