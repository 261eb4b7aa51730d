#include "Corvane/parser/document/JSONWriter.h"

#include "Corvane/storage/base/JSONString.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace corvane {

namespace {

// The file target's block: large enough that handing it over is rare, small
// enough to stay in the cache while it fills.
constexpr std::size_t kBlock = std::size_t(1) << 16;

// The longest a number's text can be: "-9223372036854775808", or twenty digits.
constexpr std::size_t kLongestNumber = 20;

// A record's text comes from the file: what is not UTF-8 is written with its
// ill-formed parts replaced, so the line stays JSON.
constexpr JSONStringRule kRecordTexts{.notUTF8 = NotUTF8::replace, .inScript = false};

} // namespace

JSONTextWriter::JSONTextWriter(std::string &out) : string_(&out) {
    at_ = end_ = out.data() + out.size();
}

JSONTextWriter::JSONTextWriter(std::FILE *file) : block_(kBlock, '\0'), file_(file) {
    at_ = block_.data();
    end_ = at_ + block_.size();
}

JSONTextWriter::~JSONTextWriter() {
    // A file target writes only what flush() hands over; a string is cut to
    // what was written.
    if (string_)
        flush();
}

void JSONTextWriter::makeRoom(std::size_t n) {
    if (string_) {
        // Steps that double a short text and are 64 KiB for a long one keep
        // the lengthening (and its zero fill) rare, and what is cut off at
        // the end small.
        const auto used = static_cast<std::size_t>(at_ - string_->data());
        string_->resize(used + std::max(n, std::clamp<std::size_t>(used, 64, kBlock)));
        at_ = string_->data() + used;
        end_ = string_->data() + string_->size();
        return;
    }
    flush();
    if (block_.size() < n) {
        block_.resize(n);
        at_ = block_.data();
        end_ = at_ + block_.size();
    }
}

void JSONTextWriter::put(std::string_view bytes) {
    if (!bytes.empty()) {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        at_ += bytes.size();
    }
}

void JSONTextWriter::beginObject() {
    separateThen('{');
    needsComma_ = false;
}

void JSONTextWriter::endObject() {
    *room(1) = '}';
    ++at_;
    needsComma_ = true;
}

void JSONTextWriter::beginArray() {
    separateThen('[');
    needsComma_ = false;
}

void JSONTextWriter::endArray() {
    *room(1) = ']';
    ++at_;
    needsComma_ = true;
}

void JSONTextWriter::key(std::string_view key) {
    quoted(key, ':');
    needsComma_ = false;
}

void JSONTextWriter::text(std::string_view value) {
    quoted(value, 0);
    needsComma_ = true;
}

void JSONTextWriter::integer(std::int64_t value) {
    char *at = room(1 + kLongestNumber);
    *at = ',';
    at += needsComma_;
    at_ = std::to_chars(at, at + kLongestNumber, value).ptr;
    needsComma_ = true;
}

void JSONTextWriter::unsignedInteger(std::uint64_t value) {
    char *at = room(1 + kLongestNumber);
    *at = ',';
    at += needsComma_;
    at_ = std::to_chars(at, at + kLongestNumber, value).ptr;
    needsComma_ = true;
}

void JSONTextWriter::real(double value) {
    // nlohmann's own formatting: the shortest text that reads back as the
    // same double, with ".0" on whole numbers and "null" for non-finite
    // values. A document holds a few.
    if (needsComma_)
        put(",");
    put(OrderedJSON(value).dump());
    needsComma_ = true;
}

void JSONTextWriter::boolean(bool value) {
    char *at = room(6);
    *at = ',';
    at += needsComma_;
    if (value) {
        std::memcpy(at, "true", 4);
        at_ = at + 4;
    } else {
        std::memcpy(at, "false", 5);
        at_ = at + 5;
    }
    needsComma_ = true;
}

void JSONTextWriter::null() {
    char *at = room(5);
    *at = ',';
    at += needsComma_;
    std::memcpy(at, "null", 4);
    at_ = at + 4;
    needsComma_ = true;
}

void JSONTextWriter::raw(std::string_view text) {
    put(text);
    needsComma_ = false;
}

void JSONTextWriter::quoted(std::string_view text, char after) {
    // Nearly every key and name stands for itself and is copied whole: this
    // writer's hot loop. Room for the comma, the quotation marks and `after`.
    const std::size_t n = text.size();
    char *at = room(n + 4);
    *at = ',';
    at += needsComma_;
    *at++ = '"';
    if (copyPlainJSONText(at, text)) {
        at += n;
        *at++ = '"';
        *at = after;
        at_ = at + (after != 0);
        return;
    }
    at_ = at - 1;
    struct Pieces {
        JSONTextWriter &writer;
        void put(std::string_view piece) { writer.put(piece); }
    } pieces{*this};
    appendJSONString(pieces, text, kRecordTexts);
    if (after != 0)
        put(std::string_view(&after, 1));
}

bool JSONTextWriter::flush() {
    if (string_) {
        string_->resize(static_cast<std::size_t>(at_ - string_->data()));
        at_ = end_ = string_->data() + string_->size();
        return true;
    }
    const auto size = static_cast<std::size_t>(at_ - block_.data());
    if (!failed_ && size != 0 && std::fwrite(block_.data(), 1, size, file_) != size)
        failed_ = true;
    at_ = block_.data();
    end_ = at_ + block_.size();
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
