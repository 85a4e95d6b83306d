// The HeaderList operations and the parsers of the status line and of single header lines.
//
// Grammar (RFC 9112), limits in header_block.h:
//   status-line = "HTTP/1." DIGIT SP 3DIGIT [ SP reason ]       the first line of every block
//   field-line  = field-name ":" OWS value                      field-name matched without regard to case
// Recognised names: Location, Transfer-Encoding, Content-Length, Content-Type, Connection, ETag,
// Last-Modified, Content-Range, Content-Encoding; every other line is ignored. The value is kept from its first
// non-blank byte on; Content-Length is read by parseContentLength.
#include "http/header_list.h"

#include <cstring>

namespace {

struct KnownField {
    std::string_view name;
    HeaderKind kind;
};

// Status has no entry here, so no header line can produce a Status field; those come from
// parseStatusLine alone.
constexpr KnownField knownFields[] = {
    {"Location", HeaderKind::Location},         {"Transfer-Encoding", HeaderKind::TransferEncoding},
    {"Content-Length", HeaderKind::ContentLength}, {"Content-Type", HeaderKind::ContentType},
    {"Connection", HeaderKind::Connection},     {"ETag", HeaderKind::ETag},
    {"Last-Modified", HeaderKind::LastModified}, {"Content-Range", HeaderKind::ContentRange},
    {"Content-Encoding", HeaderKind::ContentEncoding},
};

// Changes A to Z only, whatever the locale; other bytes compare as they are.
char lowerAscii(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

// The list owns the new field from here on, and removeHeader deletes it.
void appendNew(HeaderList& list, HeaderKind kind, std::string text, QUAD number) {
    auto* field = new HeaderField;
    field->kind = kind;
    field->text = std::move(text);
    field->number = number;
    appendHeader(list, field);
}

}  // namespace

HeaderList::~HeaderList() { clearHeaders(*this); }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Looks at every field of the kind, since a list may be spread over several lines. For the token
// "chunked", the value "gzip, chunked" is split at its comma, and the second element matches once
// its blank is trimmed.
bool listsToken(const HeaderList& list, HeaderKind kind, std::string_view token) {
    for (const HeaderField* field = list.first; field; field = field->next) {
        if (field->kind != kind) continue;
        for (std::string_view elements = field->text;;) {
            const size_t comma = elements.find(',');
            // Without a comma left, substr takes the whole rest, so the last element is compared
            // before the loop ends.
            if (equalIgnoringCase(trimBlanks(elements.substr(0, comma)), token)) return true;
            if (comma == std::string_view::npos) break;
            elements.remove_prefix(comma + 1);
        }
    }
    return false;
}

// "text/html; charset=utf-8" gives "text/html". The result is a view into contentType's bytes and
// must not outlive them.
std::string_view mediaTypeOf(std::string_view contentType) {
    return trimBlanks(contentType.substr(0, contentType.find(';')));
}

// Frees nothing: a list that still holds fields needs clearHeaders instead.
void initHeaderList(HeaderList& list) {
    list.first = nullptr;
    list.last = nullptr;
}

// The field must come from new and be in no other list, because its links are overwritten and
// removeHeader deletes it.
void appendHeader(HeaderList& list, HeaderField* field) {
    field->next = nullptr;
    field->prev = list.last;
    if (list.last)
        list.last->next = field;
    else
        list.first = field;
    list.last = field;
}

// The field must be in this list. It is gone afterwards, so a loop that removes has to read next
// beforehand.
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

// Gives the earliest field of the kind; later duplicates need a walk such as listsToken's or
// agreedContentLength's.
HeaderField* findHeader(const HeaderList& list, HeaderKind kind) {
    for (HeaderField* field = list.first; field; field = field->next) {
        if (field->kind == kind) return field;
    }
    return nullptr;
}

bool parseStatusLine(HeaderList& list, const char* line) {
    const std::string_view text = line;
    constexpr std::string_view version = "HTTP/1.";
    // "HTTP/1.x ddd" is 12 bytes; a 13th byte, if any, must be the blank before the reason.
    if (text.size() < 12 || text.substr(0, version.size()) != version || !isDigit(text[7]) || text[8] != ' ')
        return false;
    if (!isDigit(text[9]) || !isDigit(text[10]) || !isDigit(text[11])) return false;
    if (text.size() > 12 && text[12] != ' ') return false;
    // The number is the minor version, not the code: "HTTP/1.1 404 Not Found" is kept as text
    // "404" and number 1.
    appendNew(list, HeaderKind::Status, std::string(text.substr(9, 3)), text[7] - '0');
    return true;
}

LONG parseHeaderLine(HeaderList& list, const char* line) {
    const char* colon = std::strchr(line, ':');
    if (!colon) return 0;
    // The name is not trimmed, so "Location : x" matches no known name and is ignored.
    const std::string_view name(line, static_cast<size_t>(colon - line));
    for (const KnownField& known : knownFields) {
        if (!equalIgnoringCase(name, known.name)) continue;
        const char* value = colon + 1;
        while (isBlank(*value)) ++value;
        const QUAD number = known.kind == HeaderKind::ContentLength ? parseContentLength(value) : 0;
        appendNew(list, known.kind, value, number);
        return 0;
    }
    return 0;
}

// Repeated equal lengths count as one: "42, 42" gives 42. "42, 43", an empty element, a sign or
// any other non-digit gives -1.
QUAD parseContentLength(std::string_view value) {
    QUAD agreed = -1;
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view element = trimBlanks(value.substr(0, comma));
        if (element.empty()) return -1;
        QUAD number = 0;
        for (char digit : element) {
            // Tested before multiplying, so number never passes maxBodyBytes. With a limit of 100,
            // 10 followed by the digit 1 is refused, as 10 > (100 - 1) / 10 = 9.
            if (!isDigit(digit) || number > (maxBodyBytes - (digit - '0')) / 10) return -1;
            number = number * 10 + (digit - '0');
        }
        if (agreed != -1 && number != agreed) return -1;
        agreed = number;
        if (comma == std::string_view::npos) return agreed;
        value.remove_prefix(comma + 1);
    }
}

// -1 means no Content-Length at all, -2 one that is unreadable or contradicts another. Two fields
// of 10 give 10; 10 and 11 give -2.
QUAD agreedContentLength(const HeaderList& list) {
    QUAD agreed = -1;
    for (const HeaderField* field = list.first; field; field = field->next) {
        if (field->kind != HeaderKind::ContentLength) continue;
        if (field->number < 0 || (agreed != -1 && field->number != agreed)) return -2;
        agreed = field->number;
    }
    return agreed;
}
