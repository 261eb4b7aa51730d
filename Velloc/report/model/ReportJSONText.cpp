#include "Velloc/report/model/ReportJSONText.h"

#include "Corvane/storage/base/JSONString.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velloc::report_json_text {

TextOut::TextOut(std::string &block, TextSink &sink, std::size_t blockSize)
    : out_(block), size_(0), sink_(&sink) {
    out_.resize(std::max<std::size_t>(blockSize, 64));
}

void TextOut::flush() {
    if (!sink_ || size_ == 0)
        return;
    sink_->take(std::string_view(out_.data(), size_));
    handedOver_ += size_;
    size_ = 0;
}

void TextOut::grow(std::size_t n) {
    if (sink_) {
        flush();
        // A piece longer than a block (a long comment) widens the block.
        if (out_.size() < n)
            out_.resize(n);
        return;
    }
    // Steps that double a short text and are 64 KiB for a long one keep the
    // lengthening (and its zero fill) rare, and what is cut off at the end
    // small.
    out_.resize(size_ + std::max(n, std::clamp<std::size_t>(size_, 64, 65536)));
}

void appendText(TextOut &out, std::string_view text) {
    // Names, times and ids are nearly always copied as they are, checked as
    // they are copied.
    const std::size_t n = text.size();
    char *at = out.room(n + 2);
    at[0] = '"';
    if (corvane::copyPlainJSONText(at + 1, text)) {
        at[n + 1] = '"';
        out.advance(n + 2);
        return;
    }
    const std::size_t before = out.size();
    if (!corvane::appendJSONString(out, text)) {
        out.truncate(before);
        throw ReportJSONError("text is not valid UTF-8");
    }
}

void appendText(std::string &out, std::string_view text) {
    TextOut writer(out);
    appendText(writer, text);
}

void appendNumber(TextOut &out, double number) {
    if (!std::isfinite(number))
        throw ReportJSONError("number is not finite");
    // Both zeros are written as 0, so -0.0 never reaches the page.
    if (number == 0) {
        out.put('0');
        return;
    }
    // nlohmann's form for the few doubles a report holds.
    out.put(nlohmann::json(number).dump());
}

void appendInteger(TextOut &out, std::int64_t number) {
    char *at = out.room(24);
    const auto result = std::to_chars(at, at + 24, number);
    out.advance(static_cast<std::size_t>(result.ptr - at));
}

void appendUnsigned(TextOut &out, std::uint64_t number) {
    char *at = out.room(24);
    const auto result = std::to_chars(at, at + 24, number);
    out.advance(static_cast<std::size_t>(result.ptr - at));
}

void RecordLayout::sort() {
    // std::string compares as unsigned bytes: keys in ascending byte order.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const LaidOutMember &a, const LaidOutMember &b) { return a.key < b.key; });
    for (LaidOutMember &member : members_) {
        std::string written = ",";
        appendText(written, member.key);
        member.written = written + ":";
        member.writtenSize = member.written.size();
        member.written.resize(member.writtenSize + LaidOutMember::keyCopy, '\0');
    }
}

} // namespace velloc::report_json_text
