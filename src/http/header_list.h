// The recognised headers of one response: HeaderField records in a HeaderList, and the header-line parser.
#pragma once

#include <string>

#include "platform/dos/dos.h"

enum class HeaderKind : UBYTE {
    Status = 1,            // the status line "HTTP/...": the status code, up to three characters
    Location = 2,          // "Location:"
    TransferEncoding = 3,  // "Transfer-Encoding:"
    ContentLength = 4,     // "Content-Length:": a number
};

struct HeaderField {
    HeaderField* next = nullptr;
    HeaderField* prev = nullptr;
    HeaderKind kind = HeaderKind::Status;
    std::string text;  // the value of Status, Location and TransferEncoding
    LONG number = 0;   // the value of ContentLength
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

void initHeaderList(HeaderList& list);
// Appends a record made with new; the list owns it from now on.
void appendHeader(HeaderList& list, HeaderField* field);
// Unlinks a record of the list and frees it.
void removeHeader(HeaderList& list, HeaderField* field);
void clearHeaders(HeaderList& list);
// The first record of the kind in arrival order, or null.
HeaderField* findHeader(const HeaderList& list, HeaderKind kind);

// Adds the record of one header line (without its CR LF), if the line is one the transfer acts
// on; 0, or 1 when memory ran out (the list is then unchanged).
LONG parseHeaderLine(HeaderList& list, const char* line);
// Leading '-' signs (each flips the sign), then decimal digits, in 32-bit arithmetic; 0 without digits.
LONG parseDecimal(const char* text);
