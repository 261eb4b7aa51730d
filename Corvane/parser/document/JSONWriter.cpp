#include "Corvane/parser/document/JSONWriter.h"

#include <charconv>
#include <cstring>

namespace corvane {

void JSONTextWriter::beginObject() {
    separate();
    out_->push_back('{');
    needsComma_ = false;
}

void JSONTextWriter::endObject() {
    out_->push_back('}');
    needsComma_ = true;
    wrote();
}

void JSONTextWriter::beginArray() {
    separate();
    out_->push_back('[');
    needsComma_ = false;
}

void JSONTextWriter::endArray() {
    out_->push_back(']');
    needsComma_ = true;
    wrote();
}

void JSONTextWriter::key(std::string_view key) {
    separate();
    quoted(key);
    out_->push_back(':');
    needsComma_ = false;
}

void JSONTextWriter::text(std::string_view value) {
    separate();
    quoted(value);
    wrote();
}

void JSONTextWriter::integer(std::int64_t value) {
    separate();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_->append(digits, end);
}

void JSONTextWriter::unsignedInteger(std::uint64_t value) {
    separate();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_->append(digits, end);
}

void JSONTextWriter::real(double value) {
    separate();
    // nlohmann's own formatting: the shortest text that reads back as the
    // same double, with ".0" on whole numbers and "null" for non-finite values.
    out_->append(OrderedJSON(value).dump());
}

void JSONTextWriter::boolean(bool value) {
    separate();
    out_->append(value ? "true" : "false");
}

void JSONTextWriter::null() {
    separate();
    out_->append("null");
}

void JSONTextWriter::raw(std::string_view text) {
    out_->append(text);
    needsComma_ = false;
    wrote();
}

namespace {

// Whether any byte of `text` must be escaped or checked as UTF-8: a control
// character, '"', '\\', DEL or a byte above ASCII. Eight bytes at a time, since
// nearly all of a report's text is plain ASCII and this is the writer's hot loop.
bool needsEscaping(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // A high bit in the result for some byte of w below n (n at most 0x80).
    const auto anyBelow = [](std::uint64_t w, std::uint64_t n) { return (w - ones * n) & ~w & highs; };
    const auto anyEqual = [&](std::uint64_t w, std::uint64_t c) { return anyBelow(w ^ (ones * c), 1); };
    const char *p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & highs) | anyBelow(w, 0x20) | anyEqual(w, '"') | anyEqual(w, '\\') | anyEqual(w, 0x7f))
            return true;
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            return true;
    }
    return false;
}

} // namespace

void JSONTextWriter::quoted(std::string_view text) {
    // Printable ASCII other than '"' and '\\' stands for itself. Any other
    // text (escapes, UTF-8 to check and, if invalid, replace) is left to
    // nlohmann, so that both write the same bytes.
    if (needsEscaping(text)) {
        out_->append(
            OrderedJSON(std::string(text)).dump(-1, ' ', false, OrderedJSON::error_handler_t::replace));
        return;
    }
    out_->push_back('"');
    out_->append(text);
    out_->push_back('"');
}

bool JSONTextWriter::flush() {
    if (!file_)
        return true;
    if (!failed_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        failed_ = true;
    buffer_.clear();
    return !failed_;
}

OrderedJSON &JSONTreeWriter::put(OrderedJSON value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return root_;
    }
    OrderedJSON &container = *open_.back();
    if (container.is_array()) {
        container.push_back(std::move(value));
        return container.back();
    }
    OrderedJSON &slot = container[key_];
    slot = std::move(value);
    return slot;
}

} // namespace corvane
