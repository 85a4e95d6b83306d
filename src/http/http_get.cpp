// The request, the header block, the status decision and the Content-Length or chunked body of httpGet.
#include "http/http_get.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "http/chunked_decoder.h"
#include "http/header_block.h"
#include "http/repository_server.h"
#include "http/redirect.h"
#include "http/request_path.h"
#include "http/stall_watch.h"
#include "http/transfer_limits.h"
#include "http/transfer_report.h"
#include "platform/zlib/inflate_stream.h"

namespace {

constexpr LONG readSize = 50000;
constexpr char userAgent[] = "RavelportGUI 1.2";

// One response being read: the read buffer, reused by every read, and its unconsumed bytes.
struct Transfer {
    HttpConnection& connection;
    std::unique_ptr<char[]> buffer;  // readSize bytes, never cleared: only what a read brought is used
    size_t start = 0;
    size_t end = 0;
    std::optional<InflateStream> inflate;  // of a gzip-coded index
    QUAD headerDeadline = -1;             // transferClock time by which the header block must be whole; -1 for none
    std::optional<StallWatch> bodyRate{}; // from the body's start

    size_t available() const { return end - start; }
    const char* unconsumed() const { return buffer.get() + start; }
};

bool fail(Transfer& transfer, TransferError code) {
    transfer.connection.error = code;
    return false;
}

// Why the transfer must end at now, with arrived bytes just read, however often the server sends:
// its header block is late, or its body has stalled; TRANSFER_OK while neither.
TransferError lateness(Transfer& transfer, QUAD now, LONG arrived) {
    if (transfer.headerDeadline >= 0 && now >= transfer.headerDeadline) return TRANSFER_TIMEOUT;
    if (transfer.bodyRate && bodyStalled(*transfer.bodyRate, now, arrived)) return TRANSFER_STALLED;
    return TRANSFER_OK;
}

// Waits ticks for the rate limit, in short steps so that Stop is taken meanwhile; false, with
// error 16, when the progress callback asks to stop.
bool waitForTheLimit(HttpConnection& connection, LONG ticks) {
    constexpr LONG stepTicks = 5;  // a tenth of a second
    for (; ticks > 0; ticks -= stepTicks) {
        Delay(std::min(ticks, stepTicks));
        if (!tellProgress(connection, connection.shownCurrent, connection.shownMaximum)) return false;
    }
    return true;
}

// Reads the next bytes into the buffer. Every read is made only when more bytes are due, so the
// end of the stream is always a cut-off response.
bool receive(Transfer& transfer) {
    HttpConnection& connection = transfer.connection;
    transfer.start = transfer.end = 0;
    const QUAD started = transferClock();
    RateLimit noLimit;
    RateLimit& limit = connection.rateLimit ? *connection.rateLimit : noLimit;
    for (;;) {
        const IoResult received = receiveSome(connection, transfer.buffer.get(), readSizeUnder(limit, readSize));
        if (received.status != IoStatus::Moved && received.status != IoStatus::WouldBlock)
            return fail(transfer, TRANSFER_RECEIVE_FAILED);
        const LONG arrived = received.status == IoStatus::Moved ? received.bytes : 0;
        if (arrived > 0) connection.answerStarted = true;
        const QUAD now = transferClock();
        if (const TransferError late = lateness(transfer, now, arrived); late != TRANSFER_OK) return fail(transfer, late);
        if (arrived > 0) {
            transfer.end = static_cast<size_t>(arrived);
            const LONG limitTicks = ticksToWaitAfter(limit, arrived, dosClockTicks());
            // What the person's own rate limit holds back is not the server's lateness.
            if (transfer.headerDeadline >= 0) transfer.headerDeadline += limitTicks * 1000 / TICKS_PER_SECOND;
            return waitForTheLimit(connection, limitTicks) &&
                   // A server that trickles its header block byte by byte must not hold Stop either.
                   stayResponsive(connection);
        }
        if (now - started >= transferLimits().idleMilliseconds) return fail(transfer, TRANSFER_TIMEOUT);
        if (!waitForSocket(connection, SOCKET_WAIT_READ)) return false;
    }
}

// The index's own header lines: it travels gzip-coded, and only when it changed.
std::string indexRequestLines(const IndexTransfer* index) {
    if (!index) return std::string();
    std::string lines = "\r\nAccept-Encoding: gzip";
    if (!index->ifNoneMatch.empty())
        lines += "\r\nIf-None-Match: " + index->ifNoneMatch;
    else if (!index->ifModifiedSince.empty())
        lines += "\r\nIf-Modified-Since: " + index->ifModifiedSince;
    return lines;
}

}  // namespace

std::string requestText(const HttpConnection& connection, const std::string& target, const ResumeRequest& resume,
                        const IndexTransfer* index) {
    std::string authority = hostInUrl(connection.hostName.value_or(""));
    if (connection.port != (connection.secure ? 443 : 80)) authority += ":" + std::to_string(connection.port);
    // A proxy is asked for the whole URL (RFC 9112, 3.2.2).
    const std::string requestTarget = connection.absoluteTarget ? "http://" + authority + target : target;
    std::string request = "GET " + requestTarget + " HTTP/1.1\r\nHost: " + authority;
    if (!connection.proxyAuthorization.empty()) request += "\r\nProxy-Authorization: " + connection.proxyAuthorization;
    request += "\r\nAccept: */*\r\nUser-Agent: ";
    request += userAgent;
    if (resume.offset > 0)
        request += "\r\nRange: bytes=" + std::to_string(resume.offset) + "-\r\nIf-Range: " + resume.validator;
    request += indexRequestLines(index);
    request += "\r\n\r\n";
    return request;
}

bool isInterim(const HeaderField* status) {
    // 101 would switch protocols, which was never asked for: it is a final answer.
    return status && status->text.size() == 3 && status->text[0] == '1' && status->text != "101";
}

namespace {

bool sendRequest(Transfer& transfer, const std::string& target, const ResumeRequest& resume,
                 const IndexTransfer* index = nullptr) {
    HttpConnection& connection = transfer.connection;
    const std::string request = requestText(connection, target, resume, index);
    size_t sent = 0;
    const QUAD deadline = transferClock() + transferLimits().idleMilliseconds;
    while (sent < request.size()) {
        const IoResult result =
            sendSome(connection, request.data() + sent, static_cast<LONG>(request.size() - sent));
        if (result.status == IoStatus::Moved) {
            sent += static_cast<size_t>(result.bytes);
            continue;
        }
        if (result.status != IoStatus::WouldBlock) return fail(transfer, TRANSFER_SEND_FAILED);
        if (transferClock() >= deadline) return fail(transfer, TRANSFER_TIMEOUT);
        if (!waitForSocket(connection, SOCKET_WAIT_WRITE)) return false;
    }
    return true;
}

bool readHeaderBlock(Transfer& transfer) {
    HttpConnection& connection = transfer.connection;
    HeaderBlockReader reader;
    for (;;) {
        if (transfer.available() == 0 && !receive(transfer)) return false;
        transfer.start += feedHeaderBlock(reader, transfer.unconsumed(), transfer.available(), *connection.headers);
        if (reader.state == HeaderBlockState::Failed) return fail(transfer, TRANSFER_RECEIVE_FAILED);
        if (reader.state != HeaderBlockState::Done) continue;
        if (!isInterim(findHeader(*connection.headers, HeaderKind::Status))) return true;
        clearHeaders(*connection.headers);
        restartHeaderBlock(reader);
    }
}

enum class StatusAction { Body, Append, Redirect, Ended };

}  // namespace

std::string validatorOf(const HeaderList& headers) {
    const HeaderField* etag = findHeader(headers, HeaderKind::ETag);
    if (etag && !etag->text.empty() && etag->text.rfind("W/", 0) != 0) return std::string(trimBlanks(etag->text));
    const HeaderField* modified = findHeader(headers, HeaderKind::LastModified);
    return modified ? std::string(trimBlanks(modified->text)) : std::string();
}

namespace {

// True when the response names the very validator the partial was fetched under, in a field of
// the same kind: a server that honours Range but not If-Range would otherwise splice two files.
bool carriesThePartialsValidator(const HeaderList& headers, const std::string& partialValidator) {
    const bool strongTag = !partialValidator.empty() && partialValidator[0] == '"';
    const HeaderField* field = findHeader(headers, strongTag ? HeaderKind::ETag : HeaderKind::LastModified);
    return field && trimBlanks(field->text) == partialValidator;
}

// True for a 206 that sends exactly the rest of the partial file: "bytes N-(T-1)/T" with N the
// bytes the partial holds and T its whole length, under the validator the partial was fetched under.
bool continuesThePartialFile(HttpConnection& connection) {
    const ResumeRequest& resume = connection.resume;
    const HeaderField* range = findHeader(*connection.headers, HeaderKind::ContentRange);
    if (!range) return false;
    const std::string expected = "bytes " + std::to_string(resume.offset) + "-" + std::to_string(resume.length - 1) +
                                 "/" + std::to_string(resume.length);
    if (trimBlanks(range->text) != expected) return false;
    const QUAD length = agreedContentLength(*connection.headers);
    if (length != -1 && length != resume.length - resume.offset) return false;
    return carriesThePartialsValidator(*connection.headers, resume.validator);
}

// True when the open file is exactly length bytes long, as the partial file was when the request for its rest was made.
bool holdsExactly(FileHandle* file, QUAD length) {
    FileInfoBlock info;
    return ExamineFH(file, &info) && info.fib_Size == length;
}

StatusAction endWith(Transfer& transfer, TransferError code) {
    transfer.connection.error = code;
    return StatusAction::Ended;
}

StatusAction decideStatus(Transfer& transfer) {
    HttpConnection& connection = transfer.connection;
    const std::string& code = findHeader(*connection.headers, HeaderKind::Status)->text;
    connection.httpStatus = std::stoi(code);
    const bool resuming = connection.resume.offset > 0;
    // The saved index is the server's still: nothing more comes.
    if (code == "304" && connection.index &&
        !(connection.index->ifNoneMatch.empty() && connection.index->ifModifiedSince.empty())) {
        connection.index->notModified = true;
        return endWith(transfer, TRANSFER_OK);
    }
    if (code == "206" && resuming)
        return continuesThePartialFile(connection) ? StatusAction::Append : endWith(transfer, TRANSFER_RESUME_REFUSED);
    // The range cannot be had, or the server will not say: the whole file is fetched anew.
    if (resuming && (code == "416" || code == "304")) return endWith(transfer, TRANSFER_RESUME_REFUSED);
    if (isRedirectStatus(code)) return StatusAction::Redirect;
    const TransferError failure = wholeFileStatusCode(code);
    return failure == TRANSFER_OK ? StatusAction::Body : endWith(transfer, failure);
}

// A large file has its disk start on what arrived every this many bytes, so that making it durable
// at its end waits for its last part only.
constexpr QUAD WRITE_OUT_STEP_BYTES = 8 * 1024 * 1024;

// The index's bytes go to its text, inflated as they arrive when it comes gzip-coded.
bool keepIndexText(Transfer& transfer, const char* bytes, size_t length) {
    HttpConnection& connection = transfer.connection;
    IndexTransfer& index = *connection.index;
    connection.bodyBytes += static_cast<QUAD>(length);
    if (transfer.inflate) {
        const InflateStatus status = feedInflate(*transfer.inflate, bytes, length, index.text, index.maxTextBytes);
        index.tooLarge = status == InflateStatus::TooLarge;
        if (index.tooLarge) return fail(transfer, TRANSFER_NOT_AN_INDEX);
        return status == InflateStatus::Failed ? fail(transfer, TRANSFER_RECEIVE_FAILED) : true;
    }
    index.tooLarge = index.text.size() + length > index.maxTextBytes;
    if (index.tooLarge) return fail(transfer, TRANSFER_NOT_AN_INDEX);
    index.text.append(bytes, length);
    return true;
}

// Sets up the index's text for its body: gzip is inflated, any other coding was never asked for.
bool startIndexText(Transfer& transfer) {
    HttpConnection& connection = transfer.connection;
    IndexTransfer& index = *connection.index;
    index.text.clear();
    const HeaderField* etag = findHeader(*connection.headers, HeaderKind::ETag);
    index.etag = etag ? std::string(trimBlanks(etag->text)) : std::string();
    const HeaderField* modified = findHeader(*connection.headers, HeaderKind::LastModified);
    index.lastModified = modified ? std::string(trimBlanks(modified->text)) : std::string();
    const HeaderField* coding = findHeader(*connection.headers, HeaderKind::ContentEncoding);
    const std::string_view name = coding ? trimBlanks(coding->text) : std::string_view("identity");
    if (equalIgnoringCase(name, "identity")) {
        // Grown as it arrives, a large text would for a moment be held twice.
        if (connection.wholeLength > 0)
            index.text.reserve(static_cast<std::size_t>(std::min<QUAD>(connection.wholeLength, QUAD(index.maxTextBytes))));
        return true;
    }
    if (!equalIgnoringCase(name, "gzip") && !equalIgnoringCase(name, "x-gzip"))
        return fail(transfer, TRANSFER_RECEIVE_FAILED);
    transfer.inflate.emplace();
    startInflate(*transfer.inflate);
    return transfer.inflate->status == InflateStatus::Going || fail(transfer, TRANSFER_NO_MEMORY);
}

}  // namespace

TransferError writeBodyToFile(FileHandle* file, const char* bytes, size_t length, QUAD& bodyBytes, LONG& ioError) {
    // A short write (a full disk) must not pass for a complete file.
    const bool written = Write(file, bytes, static_cast<LONG>(length)) == static_cast<LONG>(length);
    const QUAD before = bodyBytes;
    if (written) bodyBytes += static_cast<QUAD>(length);
    const bool stepPassed = bodyBytes / WRITE_OUT_STEP_BYTES != before / WRITE_OUT_STEP_BYTES;
    if (!written || (stepPassed && !StartSyncFile(file))) {
        ioError = IoErr();
        return fileFailureCode(ioError, TRANSFER_WRITE_FAILED);
    }
    return TRANSFER_OK;
}

namespace {

bool writeBody(Transfer& transfer, const char* bytes, size_t length) {
    HttpConnection& connection = transfer.connection;
    if (connection.index) return keepIndexText(transfer, bytes, length);
    const TransferError code =
        writeBodyToFile(connection.outputFile, bytes, length, connection.bodyBytes, connection.ioError);
    return code == TRANSFER_OK || fail(transfer, code);
}

bool reportProgress(Transfer& transfer, QUAD total) {
    // The index has no size of its own to measure against: the answer's length is its maximum.
    const HttpConnection& connection = transfer.connection;
    const QUAD maximum = connection.index && connection.wholeLength > 0 ? connection.wholeLength : -1;
    return tellProgress(transfer.connection, connection.resumedFrom + total, maximum);
}

bool receiveContentLengthBody(Transfer& transfer, QUAD length) {
    QUAD total = 0;
    // The bytes that came with the header block are taken first; a read follows only when more are due.
    bool haveBytes = transfer.available() > 0;
    while (total < length) {
        if (!haveBytes && !receive(transfer)) return false;
        haveBytes = false;
        const QUAD wanted = length - total;
        const size_t take = static_cast<QUAD>(transfer.available()) < wanted ? transfer.available()
                                                                             : static_cast<size_t>(wanted);
        if (!writeBody(transfer, transfer.unconsumed(), take)) return false;
        transfer.start += take;
        total += static_cast<QUAD>(take);
        if (!reportProgress(transfer, total)) return false;
    }
    return true;
}

// True when the body has been read to its end; connectionSpent tells that the trailer was cut off.
bool receiveChunkedBody(Transfer& transfer, bool& connectionSpent) {
    ChunkedDecoder decoder;
    QUAD total = 0;
    QUAD reported = 0;
    for (;;) {
        if (transfer.available() == 0 && !receive(transfer)) {
            if (!decoder.lastChunk || transfer.connection.error == TRANSFER_STOPPED) return false;
            // The data are whole; only the trailer is missing, which leaves the connection unusable.
            transfer.connection.error = TRANSFER_OK;
            connectionSpent = true;
            return true;
        }
        while (transfer.available() > 0) {
            const ChunkedPiece piece = feedChunked(decoder, transfer.unconsumed(), transfer.available());
            transfer.start += piece.consumed;
            if (decoder.state == ChunkState::Failed) return fail(transfer, TRANSFER_RECEIVE_FAILED);
            if (piece.dataLength > 0) {
                if (static_cast<QUAD>(piece.dataLength) > maxBodyBytes - total)
                    return fail(transfer, TRANSFER_RECEIVE_FAILED);
                if (!writeBody(transfer, piece.data, piece.dataLength)) return false;
                total += static_cast<QUAD>(piece.dataLength);
            }
            if (decoder.state == ChunkState::Done) return true;
            if (decoder.chunkEnded && total != reported) {
                if (!reportProgress(transfer, total)) return false;
                reported = total;
            }
        }
        // A chunk still under way reports what it has so far, so that Stop works during a large one.
        if (total != reported) {
            if (!reportProgress(transfer, total)) return false;
            reported = total;
        }
    }
}

}  // namespace

bool isRedirectStatus(const std::string& code) {
    for (const char* redirect : {"301", "302", "303", "307", "308"}) {
        if (code == redirect) return true;
    }
    return false;
}

TransferError wholeFileStatusCode(const std::string& code) {
    if (code == "204") return TRANSFER_NO_CONTENT;
    // A part of the file, sent to a request that asked for all of it, is not the file.
    if (code == "206") return TRANSFER_RECEIVE_FAILED;
    if (code[0] == '2') return TRANSFER_OK;
    // 304 answers only a request that named a copy of its own, which this one did not.
    const struct {
        const char* status;
        TransferError error;
    } ownCodes[] = {{"400", TRANSFER_BAD_REQUEST}, {"403", TRANSFER_FORBIDDEN}, {"404", TRANSFER_NOT_FOUND},
                    {"408", TRANSFER_TIMEOUT},     {"304", TRANSFER_NOT_MODIFIED}};
    for (const auto& own : ownCodes) {
        if (code == own.status) return own.error;
    }
    return TRANSFER_SERVER_ERROR;
}

bool serverKeepsConnection(const HeaderList& headers) {
    if (listsToken(headers, HeaderKind::Connection, "close")) return false;
    return findHeader(headers, HeaderKind::Status)->number >= 1 || listsToken(headers, HeaderKind::Connection, "keep-alive");
}

TransferError bodyFramingOf(const HeaderList& headers, BodyFraming& framing) {
    const HeaderField* encoding = findHeader(headers, HeaderKind::TransferEncoding);
    framing.chunked = encoding && encoding->text.find("chunked") != std::string::npos;
    framing.length = agreedContentLength(headers);
    // Two lengths that differ, or one that is no number, leave no way to tell where the body ends.
    if (!framing.chunked && framing.length == -2) return TRANSFER_RECEIVE_FAILED;
    if (!framing.chunked && framing.length == -1) return TRANSFER_NO_CONTENT_LENGTH;
    return TRANSFER_OK;
}

StallWatch startBodyStallWatch(const RateLimit* rateLimit) {
    const TransferLimits& limits = transferLimits();
    // The person's own rate limit, below the minimum, must not pass for a stall of the server's.
    const QUAD ownLimit = rateLimit ? rateLimit->bytesPerSecond : 0;
    const LONG minimumRate = ownLimit > 0 ? static_cast<LONG>(std::min<QUAD>(limits.minimumBytesPerSecond, ownLimit / 2))
                                          : limits.minimumBytesPerSecond;
    return startStallWatch(transferClock(), minimumRate, limits.stallMilliseconds);
}

void httpGet(HttpConnection& connection, const char* path, const char* localPath, ProgressCallback progress) {
    httpGetTarget(connection, encodeRequestPath(path), localPath, progress);
}

void httpGetTarget(HttpConnection& connection, const std::string& target, const char* localPath,
                   ProgressCallback progress) {
    Transfer transfer{connection, std::make_unique_for_overwrite<char[]>(readSize), 0, 0, std::nullopt};
    connection.progress = progress;
    connection.answerStarted = false;
    connection.reusable = false;
    connection.httpStatus = 0;
    connection.bodyBytes = 0;
    connection.ioError = 0;
    connection.errorDetail.clear();
    connection.resumedFrom = 0;
    connection.validator.clear();
    connection.wholeLength = -1;
    clearHeaders(*connection.headers);
    // The header block is due within the idle limit of the request's send, however the server
    // spaces its bytes.
    transfer.headerDeadline = transferClock() + transferLimits().idleMilliseconds;
    if (!sendRequest(transfer, target, connection.resume, connection.index)) return;
    if (!readHeaderBlock(transfer)) return;
    transfer.headerDeadline = -1;

    const StatusAction action = decideStatus(transfer);
    switch (action) {
    case StatusAction::Ended:
        return;
    case StatusAction::Redirect: {
        const HeaderField* location = findHeader(*connection.headers, HeaderKind::Location);
        if (!location || location->text.empty()) {
            connection.error = TRANSFER_REDIRECT_WITHOUT_LOCATION;
            return;
        }
        const std::string locationText = location->text;
        transfer.buffer.reset();
        followRedirect(connection, locationText.c_str(), localPath, progress);
        return;
    }
    case StatusAction::Body:
    case StatusAction::Append:
        break;
    }

    BodyFraming framing;
    connection.error = bodyFramingOf(*connection.headers, framing);
    if (connection.error != TRANSFER_OK) return;
    const bool chunked = framing.chunked;
    const QUAD length = framing.length;

    const bool append = action == StatusAction::Append;
    connection.validator = validatorOf(*connection.headers);
    connection.wholeLength = append ? connection.resume.length : chunked ? -1 : length;
    // A file of another size would be thrown away once it arrived: its body is not read.
    const QUAD expected = connection.expectedLength;
    if (expected >= 0 && connection.wholeLength >= 0 && connection.wholeLength != expected) {
        connection.error = TRANSFER_SIZE_DIFFERS;
        return;
    }
    // A 200 to a request for the rest starts the file over: a whole body is never appended.
    if (connection.index && !startIndexText(transfer)) return;
    const LONG mode = append ? MODE_READWRITE : MODE_NEWFILE;
    if (!connection.index)
        connection.outputFile = connection.outputDirectory ? OpenIn(connection.outputDirectory, localPath, mode)
                                                           : Open(localPath, mode);
    if (append && (!connection.outputFile || !holdsExactly(connection.outputFile, connection.resume.offset))) {
        // The partial file changed since it was measured (removed, cut, replaced, or written by
        // another run): start over.
        Close(connection.outputFile);
        connection.outputFile = nullptr;
        connection.error = TRANSFER_RESUME_REFUSED;
        return;
    }
    if (connection.outputFile && append &&
        !ChangeFilePosition(connection.outputFile, connection.resume.offset, OFFSET_BEGINNING)) {
        Close(connection.outputFile);
        connection.outputFile = nullptr;
    }
    if (!connection.outputFile && !connection.index) {
        connection.ioError = IoErr();
        connection.error = fileFailureCode(connection.ioError, TRANSFER_FILE_FAILED);
        return;
    }
    if (append) connection.resumedFrom = connection.resume.offset;
    bool connectionSpent = false;
    transfer.bodyRate = startBodyStallWatch(connection.rateLimit);
    const bool complete =
        chunked ? receiveChunkedBody(transfer, connectionSpent) : receiveContentLengthBody(transfer, length);
    if (!complete) return;
    // A gzip stream that stops before its end is a cut-off text.
    if (transfer.inflate && transfer.inflate->status != InflateStatus::Ended) {
        connection.error = TRANSFER_RECEIVE_FAILED;
        return;
    }
    if (progress) progress(connection.owner, 100, 100);
    // Two framings at once leave no certain start for the next answer, and bytes beyond the end of
    // the body are a fault of the server's.
    connection.reusable = !connectionSpent && transfer.available() == 0 && !(chunked && length != -1) &&
                          serverKeepsConnection(*connection.headers);
}

LONG parseHex(const char* text) {
    // Unsigned arithmetic gives the 32-bit wrap-around without signed overflow.
    ULONG value = 0;
    for (int digit; (digit = hexDigitValue(*text)) >= 0; ++text) value = value * 16u + static_cast<ULONG>(digit);
    return static_cast<LONG>(value);
}
