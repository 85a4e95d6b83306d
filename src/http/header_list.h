// The recognised headers of one response: HeaderField records in a HeaderList, and the parsers of the status and header lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"

enum class HeaderKind : UBYTE {
    Status = 1,            // the status line: the three-digit code as text, number the minor version of HTTP/1.x
    Location = 2,          // "Location:"
    TransferEncoding = 3,  // "Transfer-Encoding:"
    ContentLength = 4,     // "Content-Length:": number the length, -1 when the value is not one
    ContentType = 5,       // "Content-Type:"
    Connection = 6,        // "Connection:"
    ETag = 7,              // "ETag:"
    LastModified = 8,      // "Last-Modified:"
    ContentRange = 9,      // "Content-Range:"
    ContentEncoding = 10,  // "Content-Encoding:"
};

struct HeaderField {
    HeaderField* next = nullptr;
    HeaderField* prev = nullptr;
    HeaderKind kind = HeaderKind::Status;
    std::string text;  // the value as sent, leading blanks skipped
    QUAD number = 0;   // the value of Status and ContentLength
};

// Owns its records; they are in arrival order from first to last.
struct HeaderList {
    HeaderField* first = nullptr;
    HeaderField* last = nullptr;

    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
};

// No body this client accepts is longer: far beyond any disk, and two such sizes still add up
// without overflowing 63 bits.
constexpr QUAD maxBodyBytes = QUAD{1} << 62;

void initHeaderList(HeaderList& list);
// Appends a record made with new; the list owns it from now on.
void appendHeader(HeaderList& list, HeaderField* field);
// Unlinks a record of the list and frees it.
void removeHeader(HeaderList& list, HeaderField* field);
void clearHeaders(HeaderList& list);
// The first record of the kind in arrival order, or null.
HeaderField* findHeader(const HeaderList& list, HeaderKind kind);

// Adds the Status record of a status line "HTTP/1.x ddd[ reason]"; false for any other line.
bool parseStatusLine(HeaderList& list, const char* line);
// Adds the record of one header line (without its CR LF) when its field name, matched without
// regard to case, is one the transfer acts on; 0, or 1 when memory ran out.
LONG parseHeaderLine(HeaderList& list, const char* line);
// The text without the blanks and tabs around it.
std::string_view trimBlanks(std::string_view text);
// ASCII letters compared without regard to case, as field names and tokens are.
bool equalIgnoringCase(std::string_view a, std::string_view b);
// True when a record of the kind lists token among its comma-separated elements, in any case.
bool listsToken(const HeaderList& list, HeaderKind kind, std::string_view token);
// A Content-Type value without its parameters and blanks: "text/html" of "text/html; charset=utf-8".
std::string_view mediaTypeOf(std::string_view contentType);
// A Content-Length value: decimal digits (a list of equal ones separated by commas counts once),
// blanks around them allowed, at most maxBodyBytes; -1 for anything else ("+5", "-1", "", "5, 6").
QUAD parseContentLength(std::string_view value);
// The length every Content-Length record of the list agrees on; -1 when there is none, -2 when
// one is malformed or two differ.
QUAD agreedContentLength(const HeaderList& list);
