// Byte texts of the program shown in Qt widgets: UTF-8 when valid, Latin-1 otherwise, no shortcut markers.
#include "platform/toolkit/toolkit_text.h"

#include <cstring>

// Turns the program's byte strings into Qt text and back. Bytes are checked strictly as UTF-8, and
// whatever fails is read as Latin-1, where each byte is a character, so decoding has an answer for
// any input. The mnemonic functions swap a marker character for Qt's '&', and RoundTripText keeps
// the original bytes of a text nobody edited.
bool isValidUtf8(const char* bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t continuation = 0;
        unsigned long codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            continuation = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            continuation = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            continuation = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must all fit: a lone 0xC3 at the end leaves 1
        // <= 1 and fails.
        if (length - i <= continuation) return false;
        for (size_t k = 1; k <= continuation; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the 0x80 that two bytes must reach.
        if (codePoint < smallest[continuation] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += continuation + 1;
    }
    return true;
}

QString textFromBytes(const char* bytes, size_t length) {
    if (!bytes) return {};
    const auto size = static_cast<qsizetype>(length);
    return isValidUtf8(bytes, length) ? QString::fromUtf8(bytes, size) : QString::fromLatin1(bytes, size);
}

QString textFromBytes(const char* bytes) { return bytes ? textFromBytes(bytes, std::strlen(bytes)) : QString(); }

QString withoutShortcutMarkers(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

namespace {

// Only the first marker is looked at, and one at the very end has no letter after it, so it counts
// as none.
qsizetype markerAt(const QString& text, QChar marker) {
    if (marker.isNull()) return -1;
    const qsizetype at = text.indexOf(marker);
    return at >= 0 && at + 1 < text.size() ? at : -1;
}

}  // namespace

QString withMnemonic(const QString& text, QChar marker) {
    const qsizetype at = markerAt(text, marker);
    if (at < 0) return withoutShortcutMarkers(text);
    // The parts are escaped separately so that the new '&' is not doubled: "_Cut & Go" with '_'
    // becomes "&Cut && Go".
    return withoutShortcutMarkers(text.left(at)) + QLatin1Char('&') + withoutShortcutMarkers(text.mid(at + 1));
}

QString withoutMnemonic(const QString& text, QChar marker) {
    const qsizetype at = markerAt(text, marker);
    if (at < 0) return text;
    QString shown = text;
    shown.remove(at, 1);
    return shown;
}

std::string bytesFromText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

void RoundTripText::set(const char* newBytes) {
    bytes = newBytes ? newBytes : "";
    shown = textFromBytes(bytes.data(), bytes.size());
}

// An unchanged text gives back its bytes as set: a Latin-1 E9 stays E9, though encoding the shown
// character would give C3 A9.
const std::string& RoundTripText::bytesFor(const QString& nowShown) {
    if (nowShown != shown) {
        bytes = bytesFromText(nowShown);
        shown = nowShown;
    }
    return bytes;
}
