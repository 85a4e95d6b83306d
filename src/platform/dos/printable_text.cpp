// Names shown as text: control characters and bytes that are no UTF-8 written as escapes.
#include "platform/dos/printable_text.h"

#include <cstdint>

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The high nibble comes first and both digits are always written, so 0x1b gives "\x1b" and a hex
// digit that follows in the name cannot be taken for part of the escape.
void appendByteEscape(std::string& out, std::uint8_t byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0xf];
}

void appendCodePointEscape(std::string& out, char32_t codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX_DIGITS[(codePoint >> shift) & 0xf];
}

bool isContinuation(std::uint8_t byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of text (RFC 3629: no overlong forms, no
// surrogates, nothing beyond U+10FFFF) and its code point; 0 when its first byte begins none.
std::size_t sequenceAt(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    // Reads the first byte unchecked, so text must not be empty; the loop in printableText sees to
    // that.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        // After 0xe0 a second byte below 0xa0 would encode a value under 0x800, which fits in two
        // bytes: e0 9f bf would be 0x7ff.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of the text yields 0 and is not
    // read past.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 1; at < length; ++at) {
        if (!isContinuation(byte(at))) return 0;
        // Each continuation byte adds six bits: c3 b6 starts as 0x03 and becomes 0xf6.
        codePoint = (codePoint << 6) | (byte(at) & 0x3f);
    }
    return length;
}

}  // namespace

std::string printableText(std::string_view text, PrintableMode mode) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = sequenceAt(text, codePoint);
        if (length == 0) {
            appendByteEscape(out, static_cast<std::uint8_t>(text.front()));
            // Only one byte is dropped, so the bytes after a broken lead are examined afresh: e2
            // followed by 'A' gives "\xe2A".
            text.remove_prefix(1);
            continue;
        }
        // Carriage returns and tabs are still escaped in Lines mode.
        const bool keptAsIs = mode == PrintableMode::Lines && (codePoint == '\n' || codePoint == '\\');
        if (keptAsIs) {
            out += text.front();
        } else if (codePoint == '\n') {
            out += "\\n";
        } else if (codePoint == '\r') {
            out += "\\r";
        } else if (codePoint == '\t') {
            out += "\\t";
        } else if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            appendByteEscape(out, static_cast<std::uint8_t>(codePoint));
        } else if ((codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x2028 || codePoint == 0x2029) {
            appendCodePointEscape(out, codePoint);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
