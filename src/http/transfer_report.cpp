// The words of every TransferError: the console line and the status-line text side by side.
#include "http/transfer_report.h"

#include <string_view>

#include "http/transfer_limits.h"

namespace {

// In the status text, {server}, {proxy}, {path}, {status}, {fileBytes}, {indexSize}, {why} and
// {detail} stand for the report's fields, {minimumRate} and {stallTime} for the limits in force.
struct Wording {
    // The key of the row. wordingOf takes the first row that matches, so a second row for the same
    // code would have no effect.
    TransferError code;
    // Null for a code that prints nothing on the console; otherwise the line carries its own "\n",
    // since transferConsoleLine adds none.
    const char* consoleLine;
    // Must not be null: transferFailureText builds a string_view from it without a check, which a
    // null pointer would break.
    const char* statusText;
    // In place of statusText when the server the words name is one a redirect led to, which the
    // person's Prefs do not name.
    const char* redirectedText = nullptr;
};

// Rows are found by their code, not by position, so their order is free. A code without a row has
// no console line, and its status text is the numbered "Transfer failed (code N)". A placeholder
// written here must be spelled as fieldText compares it, or it disappears from the sentence.
constexpr Wording wordings[] = {
    {TRANSFER_NO_MEMORY, "Out of memory\n", "Out of memory"},
    {TRANSFER_NO_SOCKET_LIBRARY, "Could not open socket library\n", "Could not open the socket library"},
    {TRANSFER_NO_SOCKET_INTERFACE, nullptr, "Could not open the socket library"},
    {TRANSFER_NO_SOCKET, "Could not create socket\n", "Could not create a socket"},
    {TRANSFER_UNKNOWN_HOST, "Unknown host\n", "Unknown host {server} — check the server in Prefs",
     "Unknown host {server}, where the server's redirect led"},
    {TRANSFER_NO_CONNECTION, "Could not connect\n", "Could not connect to {server} — check the server in Prefs",
     "Could not connect to {server}, where the server's redirect led"},
    {TRANSFER_SEND_FAILED, "Could not send request\n", "Could not send the request to {server}"},
    {TRANSFER_RECEIVE_FAILED, "Read error\n", "The answer from {server} was cut off or malformed"},
    {TRANSFER_NO_CONTENT, "No content\n", "The server sent no content"},
    {TRANSFER_BAD_REQUEST, "Bad request\n", "The server refused the request"},
    {TRANSFER_FORBIDDEN, "Forbidden\n", "Forbidden by the server"},
    {TRANSFER_NOT_FOUND, "Not found\n", "Not found on the server"},
    {TRANSFER_TIMEOUT, "Timeout\n", "No answer from {server} in time"},
    {TRANSFER_NO_CONTENT_LENGTH, "No content length\n", "The server gave no length for the file"},
    {TRANSFER_FILE_FAILED, "Could not open file\n", "Could not create {path}"},
    {TRANSFER_STOPPED, nullptr, "Stopped"},
    {TRANSFER_SERVER_ERROR, "Server error\n", "The server answered {status}"},
    {TRANSFER_TOO_MANY_REDIRECTS, "Too many redirects\n", "Too many redirects from {server}"},
    {TRANSFER_DISK_FULL, "Disk full\n", "Could not write to {path}: disk full"},
    {TRANSFER_WRITE_PROTECTED, "Directory is write-protected\n", "Could not write to {path}: write-protected"},
    {TRANSFER_WRITE_FAILED, "Could not write file\n", "Could not write to {path}"},
    {TRANSFER_REPLACE_FAILED, "Could not replace file\n", "Could not put {path} in place"},
    {TRANSFER_NOT_AN_INDEX, "The server's answer is not an index\n", "The server's answer is not an index: {why}"},
    {TRANSFER_NO_TLS_LIBRARY, "Could not open TLS library\n", "Could not open the TLS library"},
    {TRANSFER_CERTIFICATE_NOT_TRUSTED, "Certificate not trusted\n",
     "The certificate of {server} is not trusted — a private CA goes in RAVELPORTCAFILE"},
    {TRANSFER_CERTIFICATE_OTHER_HOST, "Certificate is for another host\n",
     "The certificate of {server} is for another host"},
    {TRANSFER_CERTIFICATE_EXPIRED, "Certificate has expired\n",
     "The certificate of {server} has expired or is not valid yet"},
    {TRANSFER_CERTIFICATE_SELF_SIGNED, "Certificate is self-signed\n",
     "The certificate of {server} is self-signed and not trusted"},
    {TRANSFER_SECURE_CONNECTION_FAILED, "Secure connection failed\n", "The secure connection to {server} failed"},
    {TRANSFER_CA_FILE_UNREADABLE, "Certificate file unreadable\n",
     "The RAVELPORTCAFILE of the preferences cannot be read or holds no certificate"},
    {TRANSFER_SIZE_DIFFERS, "Size differs from the index\n",
     "Size differs from the index: {fileBytes}, the index says {indexSize}"},
    {TRANSFER_PROXY_REFUSED, "Proxy refused the connection\n",
     "The proxy {proxy} refused the connection to {server} ({status})"},
    {TRANSFER_NOT_A_README, "The server sent no readme\n",
     "The server sent a web page or nothing in place of the readme"},
    {TRANSFER_NO_PROXY_CONNECTION, "Could not connect to the proxy\n",
     "Could not connect to the proxy {proxy} — check RAVELPORTPROXY or https_proxy and http_proxy"},
    {TRANSFER_REDIRECT_WITHOUT_LOCATION, "Redirect without a location\n",
     "{server} answered {status}, a redirect, without saying where to"},
    {TRANSFER_REDIRECT_TO_PLAIN_HTTP, "Redirect to plain http refused\n",
     "{server} redirected to plain http ({detail}); a secure setting is never given up for it"},
    {TRANSFER_REDIRECT_NOT_FOLLOWABLE, "Redirect cannot be followed\n",
     "{server} redirected to \"{detail}\"; only http and https addresses are followed"},
    {TRANSFER_NOT_MODIFIED, "Not modified\n",
     "{server} answered 304 Not Modified to a request for the whole file, which asked for no comparison"},
    {TRANSFER_TLS_PROTOCOL_TOO_OLD, "Secure protocol too old\n",
     "{server} speaks only a TLS version older than 1.2, which is not safe to use"},
    {TRANSFER_NOT_TLS, "Server does not speak TLS\n",
     "{server} answered without TLS — is it a plain http server? Then write http:// in Prefs"},
    {TRANSFER_STALLED, "Transfer stalled\n", "The server stopped sending: less than {minimumRate} for {stallTime}"},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// code has no row, and both callers test for that.
const Wording* wordingOf(TransferError code) {
    for (const Wording& wording : wordings) {
        if (wording.code == code) return &wording;
    }
    return nullptr;
}

// "11,388".
std::string groupedDigits(QUAD value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: in "11388" that is at i = 2 with three left, giving "11,388". The test for i > 0
        // keeps "388" from becoming ",388", and the test for '-' keeps "-388" from becoming
        // "-,388".
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string notIndexText(IndexVerdict verdict) {
    switch (verdict) {
    case IndexVerdict::Empty: return "it is empty";
    case IndexVerdict::WebPage: return "it is a web page";
    case IndexVerdict::NoArchiveLine: return "it lists no archive";
    case IndexVerdict::CutOff: return "it ends inside a line";
    case IndexVerdict::TooLarge: return "it is larger than any index";
    // Index is the value a report starts with, so a report whose verdict was not set leaves the
    // switch here and gets the general answer below.
    case IndexVerdict::Index: break;
    }
    return "it lists no archive";
}

// "1 KB/s", "300 bytes/s".
std::string rateText(LONG bytesPerSecond) {
    // Only exact multiples turn into KB, so no rate is rounded: 2048 reads "2 KB/s", while 1536
    // stays "1536 bytes/s".
    if (bytesPerSecond >= 1024 && bytesPerSecond % 1024 == 0) return std::to_string(bytesPerSecond / 1024) + " KB/s";
    return std::to_string(bytesPerSecond) + (bytesPerSecond == 1 ? " byte/s" : " bytes/s");
}

// "60 s", "400 ms".
std::string durationText(LONG milliseconds) {
    // Whole seconds only, for the same reason: 60000 reads "60 s", but 1500 stays "1500 ms".
    if (milliseconds >= 1000 && milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

// Empty server, proxy and path fields and a status of 0 get a general phrase, so the sentence
// around the placeholder still reads: "The server answered {status}" becomes "The server answered
// with an error".
std::string fieldText(std::string_view field, const TransferReport& report) {
    if (field == "server") return report.server.empty() ? "the server" : report.server;
    if (field == "proxy") return report.proxy.empty() ? "the proxy" : report.proxy;
    if (field == "path") return report.localPath.empty() ? "the file" : report.localPath;
    if (field == "status") return report.httpStatus > 0 ? std::to_string(report.httpStatus) : "with an error";
    if (field == "fileBytes") return groupedDigits(report.fileBytes) + (report.fileBytes == 1 ? " byte" : " bytes");
    if (field == "indexSize") return groupedDigits(report.indexSize);
    if (field == "why") return notIndexText(report.notIndex);
    if (field == "detail") return report.detail;
    // The limits are read when the text is made, not when the transfer stalled, so a limit changed
    // in between shows its new value.
    if (field == "minimumRate") return rateText(transferLimits().minimumBytesPerSecond);
    if (field == "stallTime") return durationText(transferLimits().stallMilliseconds);
    return std::string();
}

}  // namespace

const char* transferConsoleLine(TransferError code) {
    const Wording* wording = wordingOf(code);
    return wording ? wording->consoleLine : nullptr;
}

std::string transferConsoleLine(TransferError code, const std::string& path) {
    const char* line = transferConsoleLine(code);
    // A string must not be built from a null pointer, so the codes without a console line are
    // turned into an empty string first.
    if (!line) return std::string();
    return path.empty() ? std::string(line) : path + ": " + line;
}

std::string transferFailureText(const TransferReport& report) {
    if (report.code == TRANSFER_OK) return std::string();
    const Wording* wording = wordingOf(report.code);
    // This return comes before the detail is added, so a code without a row shows its number
    // alone.
    if (!wording) return "Transfer failed (code " + std::to_string(report.code) + ")";
    std::string text;
    // Only rows with a redirectedText change their words after a redirect; the others use
    // statusText either way. The view points at literals in the table, so nothing is copied.
    const std::string_view words =
        report.redirected && wording->redirectedText ? wording->redirectedText : wording->statusText;
    // Each round copies the text up to a placeholder, adds the field's value and cuts both off the
    // front. Values go straight to the result and are not scanned again, so a brace in a path or a
    // redirect target stays as it is.
    for (std::string_view rest = words; !rest.empty();) {
        const size_t open = rest.find('{');
        // With no '{' left, open is npos and this search also gives npos, so the test below covers
        // both. Starting at open skips a '}' that stands before the '{'.
        const size_t close = rest.find('}', open);
        // No complete placeholder is left: the remainder, an unpaired brace included, is copied
        // unchanged.
        if (open == std::string_view::npos || close == std::string_view::npos) {
            text.append(rest);
            break;
        }
        text.append(rest.substr(0, open));
        // The name lies between the braces: in "The server answered {status}" open is 20 and close
        // is 27, so six characters from 21 on give "status".
        text += fieldText(rest.substr(open + 1, close - open - 1), report);
        rest.remove_prefix(close + 1);
    }
    // The search is in the table's words, not in the finished text, so a detail already placed by
    // {detail} is not repeated, whatever the values contain.
    if (!report.detail.empty() && words.find("{detail}") == std::string_view::npos) text += ": " + report.detail;
    return text;
}

std::string indexNotFetchedText(const TransferReport& report) {
    switch (report.code) {
    case TRANSFER_OK: return std::string();
    // These three share one short phrase, which drops the server's name, the advice about Prefs
    // and any detail that transferFailureText would give.
    case TRANSFER_NO_CONNECTION:
    case TRANSFER_SEND_FAILED:
    case TRANSFER_TIMEOUT: return "the server could not be reached";
    default: break;
    }
    std::string text = transferFailureText(report);
    // The text continues a sentence, so its capital is lowered: "Not found on the server" becomes
    // "not found on the server". The range test touches only A to Z and leaves digits and the
    // bytes of non-ASCII characters alone.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

TransferError fileFailureCode(LONG ioError, TransferError otherwise) {
    switch (ioError) {
    case ERROR_DISK_FULL: return TRANSFER_DISK_FULL;
    case ERROR_DISK_WRITE_PROTECTED:
    case ERROR_WRITE_PROTECTED: return TRANSFER_WRITE_PROTECTED;
    // Also taken for an ioError of 0, so the caller's own code stands when no reason was recorded.
    default: return otherwise;
    }
}
