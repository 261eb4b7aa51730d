#include "Corvane/parser/document/AAFParsedValues.h"

#include "Corvane/parser/document/ParsedRecordCoding.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane {

AAFParsedRational AAFParsedRational::approximating(double x) {
    if (!std::isfinite(x))
        return unknown;
    // The bound is tested on the floating-point product, 2^31 - 2 inclusive.
    constexpr double bound = 2147483646.0;
    double denominator = 1;
    for (double candidate : {1000000.0, 100000.0, 10000.0, 1000.0, 100.0, 10.0})
        if (std::fabs(x) * candidate <= bound) {
            denominator = candidate;
            break;
        }
    double rounded = std::round(x * denominator); // halves away from zero
    std::int32_t num;
    if (rounded > 2147483647.0)
        num = 2147483647;
    else if (rounded < -2147483648.0)
        num = -2147483647 - 1;
    else
        num = static_cast<std::int32_t>(rounded);
    return {num, static_cast<std::int32_t>(denominator)};
}

const auto kRationalFields = RecordFields{
    field("num", &AAFParsedRational::num),
    field("den", &AAFParsedRational::den),
};

AAFParsedRational AAFParsedRational::decode(const DictionaryDecoder &d) {
    return kRationalFields.decode(d);
}
void AAFParsedRational::encode(RecordEncoder &e) const {
    kRationalFields.encode(*this, e);
}

namespace {

constexpr std::string_view kUMIDPrefix = "urn:smpte:umid:";
constexpr char kDigits[] = "0123456789abcdef";

// The value of each lowercase hexadecimal digit; 0xff for every other byte.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xff);
    for (int i = 0; i < 16; ++i)
        values[static_cast<unsigned char>(kDigits[i])] = static_cast<std::uint8_t>(i);
    return values;
}();

// The 64 lowercase digits of `bytes`, into `out`.
void hexDigits(const std::array<std::uint8_t, 32> &bytes, char *out) noexcept {
    for (std::size_t i = 0; i < 32; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xf];
    }
}

// The 32 bytes of a pair in the walk's form: `hex` is 64 lowercase digits and
// `raw` is the prefix followed by the same digits in dot-separated groups of eight.
std::optional<std::array<std::uint8_t, 32>> canonicalBytes(std::string_view raw, std::string_view hex) {
    if (hex.size() != 64 || raw.size() != kUMIDPrefix.size() + 64 + 7 || !raw.starts_with(kUMIDPrefix))
        return std::nullopt;
    // Group g of the urn is digits 8g..8g+7 of the hex, each group after the
    // first preceded by a dot.
    const char *groups = raw.data() + kUMIDPrefix.size();
    for (std::size_t g = 0; g < 8; ++g)
        if ((g && groups[g * 9 - 1] != '.') ||
            std::char_traits<char>::compare(groups + g * 9, hex.data() + g * 8, 8) != 0)
            return std::nullopt;
    std::array<std::uint8_t, 32> bytes{};
    std::uint8_t invalid = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint8_t h = kDigitValues[static_cast<unsigned char>(hex[2 * i])];
        const std::uint8_t l = kDigitValues[static_cast<unsigned char>(hex[2 * i + 1])];
        invalid |= static_cast<std::uint8_t>(h | l);
        bytes[i] = static_cast<std::uint8_t>(h << 4 | (l & 0xf));
    }
    // A byte that is no digit reads as 0xff, which sets the high bits.
    if (invalid > 15)
        return std::nullopt;
    return bytes;
}

} // namespace

struct AAFParsedMobID::BytesBlock : Block {
    std::array<std::uint8_t, 32> bytes{};
};

struct AAFParsedMobID::TextsBlock : Block {
    std::string raw;
    std::string hex;
};

AAFParsedMobID::AAFParsedMobID(std::string_view raw, std::string_view hex) {
    if (auto bytes = canonicalBytes(raw, hex)) {
        auto *block = new BytesBlock;
        block->canonical = true;
        block->bytes = *bytes;
        block->quickHash = std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char *>(block->bytes.data()), block->bytes.size()));
        block_ = block;
    } else if (!raw.empty() || !hex.empty()) {
        auto *block = new TextsBlock;
        block->raw = std::string(raw);
        block->hex = std::string(hex);
        block->quickHash = std::hash<std::string_view>()(block->hex);
        block_ = block;
    }
}

void AAFParsedMobID::destroy(const Block *block) noexcept {
    if (block->canonical)
        delete static_cast<const BytesBlock *>(block);
    else
        delete static_cast<const TextsBlock *>(block);
}

const std::array<std::uint8_t, 32> &AAFParsedMobID::bytes() const noexcept {
    return static_cast<const BytesBlock *>(block_)->bytes;
}

std::string_view AAFParsedMobID::rawText() const noexcept {
    return block_ ? std::string_view(static_cast<const TextsBlock *>(block_)->raw) : std::string_view();
}

std::string_view AAFParsedMobID::hexText() const noexcept {
    return block_ ? std::string_view(static_cast<const TextsBlock *>(block_)->hex) : std::string_view();
}

void AAFParsedMobID::render(char (&raw)[86], char (&hex)[64]) const noexcept {
    hexDigits(bytes(), hex);
    std::copy(kUMIDPrefix.begin(), kUMIDPrefix.end(), raw);
    char *out = raw + kUMIDPrefix.size();
    for (std::size_t g = 0; g < 8; ++g) {
        if (g)
            *out++ = '.';
        out = std::copy(hex + 8 * g, hex + 8 * g + 8, out);
    }
}

std::string AAFParsedMobID::text(bool wantRaw) const {
    if (!isCanonical())
        return std::string(wantRaw ? rawText() : hexText());
    char raw[86], hex[64];
    render(raw, hex);
    return wantRaw ? std::string(raw, sizeof raw) : std::string(hex, sizeof hex);
}

void AAFParsedMobID::hexInto(std::string &out) const {
    if (!isCanonical()) {
        out.assign(hexText());
        return;
    }
    out.resize(64);
    hexDigits(bytes(), out.data());
}

std::string AAFParsedMobID::raw() const {
    return text(true);
}
std::string AAFParsedMobID::hex() const {
    return text(false);
}

std::size_t AAFParsedMobID::quickHash() const noexcept {
    // Equal ids have the same form (see ==), so the same hash: of the bytes,
    // or of the hex text.
    return block_ ? block_->quickHash : 0;
}

std::size_t AAFParsedMobID::textHash() const noexcept {
    char rawBuffer[86], hexBuffer[64];
    std::string_view raw, hex;
    if (isCanonical()) {
        render(rawBuffer, hexBuffer);
        raw = std::string_view(rawBuffer, sizeof rawBuffer);
        hex = std::string_view(hexBuffer, sizeof hexBuffer);
    } else {
        raw = rawText();
        hex = hexText();
    }
    std::size_t seed = std::hash<std::string_view>()(raw);
    hashCombine(seed, std::hash<std::string_view>()(hex));
    return seed;
}

bool operator==(const AAFParsedMobID &a, const AAFParsedMobID &b) {
    if (a.block_ == b.block_)
        return true;
    // A pair of texts has one form only, so different forms hold different texts.
    if (a.isCanonical() || b.isCanonical())
        return a.isCanonical() && b.isCanonical() && a.bytes() == b.bytes();
    if (!a.block_ || !b.block_)
        return false;
    return a.rawText() == b.rawText() && a.hexText() == b.hexText();
}

AAFParsedMobID AAFParsedMobID::decode(const DictionaryDecoder &d) {
    // Two texts, as the walk writes them, are read in place; anything else
    // goes the general way, which reports the failure.
    if (const AnyDict *dict = d.value().asDict()) {
        const AnyValue *raw = dict->find("raw");
        const AnyValue *hex = dict->find("hex");
        if (raw && hex && raw->asText() && hex->asText())
            return AAFParsedMobID(*raw->asText(), *hex->asText());
    }
    auto c = d.keyed();
    std::string raw, hex;
    c("raw", raw);
    c("hex", hex);
    return AAFParsedMobID(raw, hex);
}

void AAFParsedMobID::encode(RecordEncoder &e) const {
    if (isCanonical()) {
        // Rendered on the stack: a document writes one of these for every clip.
        char raw[86], hex[64];
        render(raw, hex);
        e("raw", std::string_view(raw, sizeof raw));
        e("hex", std::string_view(hex, sizeof hex));
        return;
    }
    e("raw", rawText());
    e("hex", hexText());
}

const auto kWalkerErrorFields = RecordFields{
    field("_walk_error", &AAFParsedWalkerError::walkError),
    field("_at", &AAFParsedWalkerError::at),
};

AAFParsedWalkerError AAFParsedWalkerError::decode(const DictionaryDecoder &d) {
    return kWalkerErrorFields.decode(d);
}
void AAFParsedWalkerError::encode(RecordEncoder &e) const {
    kWalkerErrorFields.encode(*this, e);
}

} // namespace corvane
