#include "Corvane/parser/document/JSONWriter.h"

#include "Corvane/storage/base/JSONString.h"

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

void JSONTextWriter::quoted(std::string_view text) {
    // Nearly every key and name is copied as it is: this is the writer's hot loop.
    if (isPlainJSONText(text)) {
        out_->push_back('"');
        out_->append(text);
        out_->push_back('"');
        return;
    }
    // A record's text comes from the file: what is not UTF-8 is written with
    // its ill-formed parts replaced, so the line stays JSON.
    appendJSONString(*out_, text, JSONStringRule{.notUTF8 = NotUTF8::replace, .inScript = false});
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
