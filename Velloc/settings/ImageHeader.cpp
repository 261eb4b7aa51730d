#include "Velloc/settings/ImageHeader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace velloc::settings {
namespace {

std::uint32_t be16(const std::uint8_t *p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t be32(const std::uint8_t *p) {
    return be16(p) << 16 | be16(p + 2);
}

std::optional<ImageHeader> pngHeader(const std::uint8_t *data, std::size_t size) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, signature, 8) != 0)
        return std::nullopt;
    // The first chunk must be IHDR, 13 bytes long.
    if (size < 8 + 8 + 13 || be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return ImageHeader{ImageFormat::png, 0, 0};
    return ImageHeader{ImageFormat::png, be32(data + 16), be32(data + 20)};
}

// The frame header (SOFn) gives the size; markers before it are skipped by
// their lengths, each checked against the bytes there are.
std::optional<ImageHeader> jpegHeader(const std::uint8_t *data, std::size_t size) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return std::nullopt;
    ImageHeader header{ImageFormat::jpeg, 0, 0};
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return header;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return header;
        const std::size_t length = be16(data + at + 2);
        if (length < 2 || length > size - at - 2)
            return header;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8)
                return header;
            header.height = be16(data + at + 5);
            header.width = be16(data + at + 7);
            return header;
        }
        at += 2 + length;
    }
    return header;
}

// ImageWidth (256) and ImageLength (257) of the first directory, SHORT or
// LONG, held in the entries themselves. A tag given twice must say the same
// both times: readers disagree on which of two one takes, so a file whose
// first size is 20000 by 20000 and whose second is 10 by 10 would pass this
// check with one and be decoded at the other. Such a file is refused.
std::optional<ImageHeader> tiffHeader(const std::uint8_t *data, std::size_t size) {
    if (size < 8)
        return std::nullopt;
    bool little;
    if (data[0] == 'I' && data[1] == 'I')
        little = true;
    else if (data[0] == 'M' && data[1] == 'M')
        little = false;
    else
        return std::nullopt;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 : be16(data + at);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : be32(data + at);
    };
    if (u16(2) != 42)
        return std::nullopt;
    ImageHeader header{ImageFormat::tiff, 0, 0};
    const std::uint32_t directory = u32(4);
    if (directory < 8 || directory > size || size - directory < 2)
        return header;
    const std::uint32_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(directory) + 2 + std::size_t(i) * 12;
        if (entry > size || size - entry < 12)
            break;
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        if ((tag != 256 && tag != 257) || u32(entry + 4) != 1 || (type != 3 && type != 4))
            continue;
        const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        std::uint32_t &side = tag == 256 ? header.width : header.height;
        if (side != 0 && side != value)
            return std::nullopt;
        side = value;
    }
    return header;
}

// An ISO base media file whose type box names an HEIF brand.
std::optional<ImageHeader> heifHeader(const std::uint8_t *data, std::size_t size) {
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return std::nullopt;
    const std::size_t boxSize = std::min<std::size_t>(be32(data), size);
    if (boxSize < 16)
        return std::nullopt;
    static constexpr std::string_view brands[] = {"heic", "heix", "heim", "heis",
                                                  "hevc", "hevx", "mif1", "msf1"};
    auto isHEIF = [&](std::size_t at) {
        const std::string_view brand(reinterpret_cast<const char *>(data + at), 4);
        return std::find(std::begin(brands), std::end(brands), brand) != std::end(brands);
    };
    if (isHEIF(8))
        return ImageHeader{ImageFormat::heif, 0, 0};
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4)
        if (isHEIF(at))
            return ImageHeader{ImageFormat::heif, 0, 0};
    return std::nullopt;
}

// "%PDF-" within the first kilobyte, where readers look for it.
bool isPDF(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 1024));
    return text.find("%PDF-") != std::string_view::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the markup that starts `text` at `at` ends: just past its closing
// ">", with quoted strings passed over whole, so a ">" inside one does not
// end it. `outside` gets what stands outside the quotes. None when it does
// not end within `text`.
std::optional<std::size_t> declarationEnd(std::string_view text, std::size_t at,
                                          std::string *outside = nullptr) {
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = text.find(c, at + 1);
            if (at == std::string_view::npos)
                return std::nullopt;
            if (outside)
                outside->push_back(' ');
            continue;
        }
        if (c == '>')
            return at + 1;
        if (outside)
            outside->push_back(c);
    }
    return std::nullopt;
}

// Whether `word` is one of the words, between white space, of `text`.
bool hasWord(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        if (text.substr(at, end - at) == word)
            return true;
        at = end;
    }
    return false;
}

// Where the document type declaration that starts `text` ends: just past its
// closing ">", which follows the internal subset in brackets when it has one
// (drawing programs declare their namespaces there as entities, whose values
// hold ">"). None when it does not end within `text`, or when the subset
// reaches beyond the file: an entity declared with a SYSTEM or PUBLIC
// identifier, or any parameter entity ("%"), which may name one.
std::optional<std::size_t> doctypeEnd(std::string_view text) {
    std::size_t at = 9; // "<!DOCTYPE"
    for (; at < text.size() && text[at] != '['; ++at) {
        const char c = text[at];
        if (c == '"' || c == '\'') {
            at = text.find(c, at + 1);
            if (at == std::string_view::npos)
                return std::nullopt;
        } else if (c == '>') {
            return at + 1;
        }
    }
    if (at >= text.size())
        return std::nullopt;
    ++at;
    for (;;) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size())
            return std::nullopt;
        const std::string_view rest = text.substr(at);
        std::optional<std::size_t> end;
        if (rest.starts_with("]")) {
            ++at;
            while (at < text.size() && isSpace(text[at]))
                ++at;
            if (at < text.size() && text[at] == '>')
                return at + 1;
            return std::nullopt;
        }
        if (rest.starts_with("<!--") || rest.starts_with("<?")) {
            const std::string_view close = rest.starts_with("<?") ? "?>" : "-->";
            const std::size_t found = rest.find(close, rest.starts_with("<?") ? 2 : 4);
            if (found != std::string_view::npos)
                end = at + found + close.size();
        } else if (rest.starts_with("<!")) {
            std::string outside;
            end = declarationEnd(text, at + 2, &outside);
            if (outside.find('%') != std::string::npos)
                return std::nullopt;
            if (outside.starts_with("ENTITY") && (hasWord(outside, "SYSTEM") || hasWord(outside, "PUBLIC")))
                return std::nullopt;
        }
        if (!end)
            return std::nullopt; // a parameter entity reference, or no markup at all
        at = *end;
    }
}

// Text whose first element, after an optional byte-order mark, XML
// declaration, comments and a document type, is <svg.
bool isSVG(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), std::min<std::size_t>(size, 4096));
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    for (int step = 0; step < 64; ++step) {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos)
            return false;
        text.remove_prefix(start);
        if (text.substr(0, 4) == "<svg")
            return text.size() > 4 && std::string_view(" \t\r\n>/:").find(text[4]) != std::string_view::npos;
        std::optional<std::size_t> end;
        if (text.substr(0, 9) == "<!DOCTYPE") {
            end = doctypeEnd(text);
        } else {
            std::string_view close;
            if (text.substr(0, 5) == "<?xml")
                close = "?>";
            else if (text.substr(0, 4) == "<!--")
                close = "-->";
            else
                return false;
            if (const std::size_t found = text.find(close); found != std::string_view::npos)
                end = found + close.size();
        }
        if (!end)
            return false;
        text.remove_prefix(*end);
    }
    return false;
}

} // namespace

std::optional<ImageHeader> readImageHeader(const std::uint8_t *data, std::size_t size) {
    if (!data || size == 0)
        return std::nullopt;
    std::optional<ImageHeader> header;
    if (!(header = pngHeader(data, size)) && !(header = jpegHeader(data, size)) &&
        !(header = tiffHeader(data, size)) && !(header = heifHeader(data, size))) {
        if (isPDF(data, size))
            return ImageHeader{ImageFormat::pdf, 0, 0};
        if (isSVG(data, size))
            return ImageHeader{ImageFormat::svg, 0, 0};
        return std::nullopt;
    }
    const bool sized = header->format == ImageFormat::heif;
    if (!sized && (header->width == 0 || header->height == 0))
        return std::nullopt;
    return header;
}

} // namespace velloc::settings
