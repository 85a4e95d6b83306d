// The HeaderList operations and the parser of single response header lines.
//
// Recognised lines, matched case-sensitively at the start of the line, first match wins:
//   "HTTP/" ... ' ' code      -> Status, the up to three characters after the first blank
//   "Location:" [ \t]* text   -> Location, the rest of the line
//   "Transfer-Encoding:" ...  -> TransferEncoding, the rest of the line
//   "Content-Length:" [ \t]*  -> ContentLength, parseDecimal of the rest
// Every other line is ignored.
#include "http/header_list.h"

#include <cstring>
#include <limits>

namespace {

constexpr char statusPrefix[] = "HTTP/";
constexpr char locationPrefix[] = "Location:";
constexpr char transferEncodingPrefix[] = "Transfer-Encoding:";
constexpr char contentLengthPrefix[] = "Content-Length:";

bool startsWith(const char* line, const char* prefix, size_t& prefixLength) {
    prefixLength = std::strlen(prefix);
    return std::strncmp(line, prefix, prefixLength) == 0;
}

const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// A length beyond 2^31-1 would wrap in parseDecimal into a plausible smaller one; it reads as -1,
// which the transfer refuses.
LONG parseContentLength(const char* text) {
    const char* digits = text;
    while (*digits == '-') ++digits;
    unsigned long long value = 0;
    for (const char* digit = digits; *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + static_cast<unsigned>(*digit - '0');
        if (value > static_cast<unsigned long long>(std::numeric_limits<LONG>::max())) return -1;
    }
    return parseDecimal(text);
}

void appendNew(HeaderList& list, HeaderKind kind, std::string text, LONG number) {
    auto* field = new HeaderField;
    field->kind = kind;
    field->text = std::move(text);
    field->number = number;
    appendHeader(list, field);
}

}  // namespace

HeaderList::~HeaderList() { clearHeaders(*this); }

void initHeaderList(HeaderList& list) {
    list.first = nullptr;
    list.last = nullptr;
}

void appendHeader(HeaderList& list, HeaderField* field) {
    field->next = nullptr;
    field->prev = list.last;
    if (list.last)
        list.last->next = field;
    else
        list.first = field;
    list.last = field;
}

void removeHeader(HeaderList& list, HeaderField* field) {
    if (field->prev)
        field->prev->next = field->next;
    else
        list.first = field->next;
    if (field->next)
        field->next->prev = field->prev;
    else
        list.last = field->prev;
    delete field;
}

void clearHeaders(HeaderList& list) {
    while (list.first) removeHeader(list, list.first);
}

HeaderField* findHeader(const HeaderList& list, HeaderKind kind) {
    for (HeaderField* field = list.first; field; field = field->next) {
        if (field->kind == kind) return field;
    }
    return nullptr;
}

LONG parseHeaderLine(HeaderList& list, const char* line) {
    size_t prefixLength = 0;
    if (startsWith(line, statusPrefix, prefixLength)) {
        const char* blank = std::strchr(line, ' ');
        if (!blank) return 0;
        appendNew(list, HeaderKind::Status, std::string(blank + 1, strnlen(blank + 1, 3)), 0);
    } else if (startsWith(line, locationPrefix, prefixLength)) {
        appendNew(list, HeaderKind::Location, skipBlanks(line + prefixLength), 0);
    } else if (startsWith(line, transferEncodingPrefix, prefixLength)) {
        appendNew(list, HeaderKind::TransferEncoding, skipBlanks(line + prefixLength), 0);
    } else if (startsWith(line, contentLengthPrefix, prefixLength)) {
        appendNew(list, HeaderKind::ContentLength, std::string(), parseContentLength(skipBlanks(line + prefixLength)));
    }
    return 0;
}

LONG parseDecimal(const char* text) {
    bool negative = false;
    while (*text == '-') {
        negative = !negative;
        ++text;
    }
    // Unsigned arithmetic gives the 32-bit wrap-around without signed overflow.
    ULONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<ULONG>(*text - '0');
    if (negative) value = 0u - value;
    return static_cast<LONG>(value);
}
