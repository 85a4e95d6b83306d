// The words of each code: the console line the jobs print and the status-line text built from a report.
#include <gtest/gtest.h>

#include <string>

#include "http/transfer_limits.h"
#include "http/transfer_report.h"

namespace {

// Checks the two functions that turn a transfer's result code into words. transferConsoleLine sees
// nothing but the code and may answer null, while transferFailureText reads the whole report and
// works the server, path, status, sizes or detail into the sentence. Each test fills one
// TransferReport, changes its code or fields from case to case and compares the complete string,
// so any change of wording has to be made here too. A field set for one case stays set for the
// next. The stall text also depends on the shared transferLimits(), which the test that changes
// them puts back.
TEST(TransferReportTest, EachCodeHasItsConsoleLineAndStatusText) {
    // One report serves every row: all the fields are filled, and each text must pick out just
    // those it names.
    TransferReport report;
    report.server = "127.0.0.1:1";
    report.localPath = "/home/me/mirror/game/x.lha";
    // The redirect and server-error rows repeat this 503. The not-modified row reads 304 although
    // the report says 503, so that number belongs to the wording and is not taken from this field.
    report.httpStatus = 503;
    report.fileBytes = 40;
    report.indexSize = 11388;
    const struct {
        TransferError code;
        // Null means the code has no console line, as for success and a stopped transfer.
        // TRANSFER_NO_SOCKET_INTERFACE has none either, though its status text is the same as that
        // of TRANSFER_NO_SOCKET_LIBRARY.
        const char* consoleLine;
        std::string text;
    } cases[] = {
        {TRANSFER_OK, nullptr, ""},
        {TRANSFER_NO_MEMORY, "Out of memory\n", "Out of memory"},
        {TRANSFER_NO_SOCKET_LIBRARY, "Could not open socket library\n", "Could not open the socket library"},
        {TRANSFER_NO_SOCKET_INTERFACE, nullptr, "Could not open the socket library"},
        {TRANSFER_NO_SOCKET, "Could not create socket\n", "Could not create a socket"},
        {TRANSFER_UNKNOWN_HOST, "Unknown host\n", "Unknown host 127.0.0.1:1 — check the server in Prefs"},
        {TRANSFER_NO_CONNECTION, "Could not connect\n", "Could not connect to 127.0.0.1:1 — check the server in Prefs"},
        {TRANSFER_SEND_FAILED, "Could not send request\n", "Could not send the request to 127.0.0.1:1"},
        {TRANSFER_RECEIVE_FAILED, "Read error\n", "The answer from 127.0.0.1:1 was cut off or malformed"},
        {TRANSFER_NO_CONTENT, "No content\n", "The server sent no content"},
        {TRANSFER_BAD_REQUEST, "Bad request\n", "The server refused the request"},
        {TRANSFER_FORBIDDEN, "Forbidden\n", "Forbidden by the server"},
        {TRANSFER_NOT_FOUND, "Not found\n", "Not found on the server"},
        {TRANSFER_TIMEOUT, "Timeout\n", "No answer from 127.0.0.1:1 in time"},
        {TRANSFER_NO_CONTENT_LENGTH, "No content length\n", "The server gave no length for the file"},
        {TRANSFER_FILE_FAILED, "Could not open file\n", "Could not create /home/me/mirror/game/x.lha"},
        {TRANSFER_STOPPED, nullptr, "Stopped"},
        {TRANSFER_SERVER_ERROR, "Server error\n", "The server answered 503"},
        {TRANSFER_TOO_MANY_REDIRECTS, "Too many redirects\n", "Too many redirects from 127.0.0.1:1"},
        {TRANSFER_NO_TLS_LIBRARY, "Could not open TLS library\n", "Could not open the TLS library"},
        {TRANSFER_CERTIFICATE_NOT_TRUSTED, "Certificate not trusted\n",
         "The certificate of 127.0.0.1:1 is not trusted — a private CA goes in RAVELPORTCAFILE"},
        {TRANSFER_CERTIFICATE_OTHER_HOST, "Certificate is for another host\n",
         "The certificate of 127.0.0.1:1 is for another host"},
        {TRANSFER_CERTIFICATE_EXPIRED, "Certificate has expired\n",
         "The certificate of 127.0.0.1:1 has expired or is not valid yet"},
        {TRANSFER_CERTIFICATE_SELF_SIGNED, "Certificate is self-signed\n",
         "The certificate of 127.0.0.1:1 is self-signed and not trusted"},
        {TRANSFER_SECURE_CONNECTION_FAILED, "Secure connection failed\n", "The secure connection to 127.0.0.1:1 failed"},
        {TRANSFER_CA_FILE_UNREADABLE, "Certificate file unreadable\n",
         "The RAVELPORTCAFILE of the preferences cannot be read or holds no certificate"},
        {TRANSFER_SIZE_DIFFERS, "Size differs from the index\n",
         "Size differs from the index: 40 bytes, the index says 11,388"},
        {TRANSFER_REDIRECT_WITHOUT_LOCATION, "Redirect without a location\n",
         "127.0.0.1:1 answered 503, a redirect, without saying where to"},
        {TRANSFER_NOT_MODIFIED, "Not modified\n",
         "127.0.0.1:1 answered 304 Not Modified to a request for the whole file, which asked for no comparison"},
        {TRANSFER_TLS_PROTOCOL_TOO_OLD, "Secure protocol too old\n",
         "127.0.0.1:1 speaks only a TLS version older than 1.2, which is not safe to use"},
        {TRANSFER_NOT_TLS, "Server does not speak TLS\n",
         "127.0.0.1:1 answered without TLS — is it a plain http server? Then write http:// in Prefs"},
        {TRANSFER_STALLED, "Transfer stalled\n", "The server stopped sending: less than 1 KB/s for 60 s"},
    };
    for (const auto& c : cases) {
        report.code = c.code;
        const char* line = transferConsoleLine(c.code);
        // A null row compares the pointer itself, so an empty string returned in place of null
        // would fail. The code is added to each message because the loop alone would not tell
        // which row broke.
        if (c.consoleLine)
            EXPECT_STREQ(line, c.consoleLine) << int(c.code);
        else
            EXPECT_EQ(line, nullptr) << int(c.code);
        EXPECT_EQ(transferFailureText(report), c.text) << int(c.code);
    }
}

TEST(TransferReportTest, TheRefusalNamesBothSizesWithTheirThousandsGrouped) {
    TransferReport report;
    report.code = TRANSFER_SIZE_DIFFERS;
    const struct {
        QUAD fileBytes;
        // Sizes are 64-bit: the last row's 1,234,567,890,123 would not fit in 32 bits. Commas
        // group digits from the right, so 40 gets none, and a count of 1 takes the singular
        // "byte". An index size of 0 is printed like any other number.
        QUAD indexSize;
        const char* text;
    } cases[] = {
        {40, 11388, "Size differs from the index: 40 bytes, the index says 11,388"},
        {1, 0, "Size differs from the index: 1 byte, the index says 0"},
        {200399973, 1234567890123, "Size differs from the index: 200,399,973 bytes, the index says 1,234,567,890,123"},
    };
    for (const auto& c : cases) {
        report.fileBytes = c.fileBytes;
        report.indexSize = c.indexSize;
        EXPECT_EQ(transferFailureText(report), c.text);
    }
}

TEST(TransferReportTest, TheDetailGoesWhereTheWordsNameItOrAfterThem) {
    TransferReport report;
    // The server string carries its scheme here and is repeated as it stands, not cut down to the
    // host.
    report.server = "https://127.0.0.1:1";
    // The detail's place depends on the code: in quotes for an address that cannot be followed, in
    // brackets for a redirect to plain http, after a colon for a failed secure connection. With no
    // detail that last text ends at "failed", as the first test's row has it.
    report.detail = "ftp://127.0.0.1/x.lha";
    report.code = TRANSFER_REDIRECT_NOT_FOLLOWABLE;
    EXPECT_EQ(transferFailureText(report),
              "https://127.0.0.1:1 redirected to \"ftp://127.0.0.1/x.lha\"; only http and https addresses are followed");
    report.detail = "http://127.0.0.1/x.lha";
    report.code = TRANSFER_REDIRECT_TO_PLAIN_HTTP;
    EXPECT_EQ(transferFailureText(report), "https://127.0.0.1:1 redirected to plain http (http://127.0.0.1/x.lha); "
                                           "a secure setting is never given up for it");
    report.detail = "sslv3 alert handshake failure";
    report.code = TRANSFER_SECURE_CONNECTION_FAILED;
    EXPECT_EQ(transferFailureText(report), "The secure connection to https://127.0.0.1:1 failed: sslv3 alert handshake failure");
}

TEST(TransferReportTest, AStallIsWordedWithTheLimitsInForce) {
    TransferReport report;
    report.code = TRANSFER_STALLED;
    // transferLimits() hands out a reference to the limits in force, so they are copied by value
    // before being changed.
    const TransferLimits defaults = transferLimits();
    transferLimits().minimumBytesPerSecond = 300;
    transferLimits().stallMilliseconds = 400;
    // Small values keep the small unit: 300 stays in bytes and 400 in milliseconds. Further down
    // 4096 / 1024 gives 4 KB/s and 120000 / 1000 gives 120 s.
    EXPECT_EQ(transferFailureText(report), "The server stopped sending: less than 300 bytes/s for 400 ms");
    transferLimits().minimumBytesPerSecond = 4096;
    transferLimits().stallMilliseconds = 120000;
    EXPECT_EQ(transferFailureText(report), "The server stopped sending: less than 4 KB/s for 120 s");
    // Later tests in the same process see these limits too. The checks above are EXPECT, not
    // ASSERT, so this line is reached even when one of them fails.
    transferLimits() = defaults;
}

TEST(TransferReportTest, AnEmptyReportStillReadsAsASentence) {
    TransferReport report;
    report.code = TRANSFER_NO_CONNECTION;
    // An empty server becomes "the server", which keeps the sentence whole.
    EXPECT_EQ(transferFailureText(report), "Could not connect to the server — check the server in Prefs");
    report.code = TRANSFER_SERVER_ERROR;
    // With no HTTP status set, the text says "an error" and prints no number.
    EXPECT_EQ(transferFailureText(report), "The server answered with an error");
    // A code that has no wording of its own falls back to a general sentence that carries its
    // number.
    report.code = static_cast<TransferError>(250);
    EXPECT_EQ(transferFailureText(report), "Transfer failed (code 250)");
}

}  // namespace
