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
class JSONTextWriter final : public JSONWriter {
  public:
    // Appends to `out`.
    explicit JSONTextWriter(std::string &out) : out_(&out) {}
    // Writes to `file`, a block at a time; call flush() at the end.
    explicit JSONTextWriter(std::FILE *file) : out_(&buffer_), file_(file) {}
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
    // Hands what is buffered to the file. False once any write to the file
    // has failed; for a string target always true.
    bool flush();

  private:
    // A comma before every value or key but the first of its container.
    void separate() {
        if (needsComma_)
            out_->push_back(',');
        needsComma_ = true;
    }
    void quoted(std::string_view text);
    void wrote() {
        if (file_ && out_->size() >= kBlock)
            flush();
    }

    static constexpr std::size_t kBlock = 1 << 16;

    std::string buffer_;
    std::string *out_;
    std::FILE *file_ = nullptr;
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
