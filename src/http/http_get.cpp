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
struct Response {
    HttpTransfer& transfer;
    std::unique_ptr<char[]> buffer;  // readSize bytes, never cleared: only what a read brought is used
    size_t start = 0;
    size_t end = 0;
    std::optional<InflateStream> inflate;  // of a gzip-coded index
    QUAD headerDeadline = -1;             // transferClock time by which the header block must be whole; -1 for none
    std::optional<StallWatch> bodyRate{}; // from the body's start

    size_t available() const { return end - start; }
    const char* unconsumed() const { return buffer.get() + start; }
};

bool fail(Response& response, TransferError code) {
    response.transfer.error = code;
    return false;
}

// Why the transfer must end at now, with arrived bytes just read, however often the server sends:
// its header block is late, or its body has stalled; TRANSFER_OK while neither.
TransferError lateness(Response& response, QUAD now, LONG arrived) {
    if (response.headerDeadline >= 0 && now >= response.headerDeadline) return TRANSFER_TIMEOUT;
    if (response.bodyRate && bodyStalled(*response.bodyRate, now, arrived)) return TRANSFER_STALLED;
    return TRANSFER_OK;
}

// Waits ticks for the rate limit, in short steps so that Stop is taken meanwhile; false, with
// error 16, when the progress callback asks to stop.
bool waitForTheLimit(HttpTransfer& transfer, LONG ticks) {
    constexpr LONG stepTicks = 5;  // a tenth of a second
    for (; ticks > 0; ticks -= stepTicks) {
        Delay(std::min(ticks, stepTicks));
        if (!tellProgress(transfer, transfer.shownCurrent, transfer.shownMaximum)) return false;
    }
    return true;
}

// Reads the next bytes into the buffer. Every read is made only when more bytes are due, so the
// end of the stream is always a cut-off response.
bool receive(Response& response) {
    HttpTransfer& transfer = response.transfer;
    response.start = response.end = 0;
    const QUAD started = transferClock();
    RateLimit noLimit;
    RateLimit& limit = transfer.rateLimit ? *transfer.rateLimit : noLimit;
    for (;;) {
        const IoResult received = receiveSome(*transfer.connection, response.buffer.get(), readSizeUnder(limit, readSize));
        if (received.status != IoStatus::Moved && received.status != IoStatus::WouldBlock)
            return fail(response, TRANSFER_RECEIVE_FAILED);
        const LONG arrived = received.status == IoStatus::Moved ? received.bytes : 0;
        if (arrived > 0) transfer.answerStarted = true;
        const QUAD now = transferClock();
        if (const TransferError late = lateness(response, now, arrived); late != TRANSFER_OK) return fail(response, late);
        if (arrived > 0) {
            response.end = static_cast<size_t>(arrived);
            const LONG limitTicks = ticksToWaitAfter(limit, arrived, dosClockTicks());
            // What the person's own rate limit holds back is not the server's lateness.
            if (response.headerDeadline >= 0) response.headerDeadline += limitTicks * 1000 / TICKS_PER_SECOND;
            return waitForTheLimit(transfer, limitTicks) &&
                   // A server that trickles its header block byte by byte must not hold Stop either.
                   stayResponsive(transfer);
        }
        if (now - started >= transferLimits().idleMilliseconds) return fail(response, TRANSFER_TIMEOUT);
        if (!waitForSocket(transfer, SOCKET_WAIT_READ)) return false;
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

bool sendRequest(Response& response, const std::string& target, const ResumeRequest& resume,
                 const IndexTransfer* index = nullptr) {
    HttpTransfer& transfer = response.transfer;
    const std::string request = requestText(*transfer.connection, target, resume, index);
    size_t sent = 0;
    const QUAD deadline = transferClock() + transferLimits().idleMilliseconds;
    while (sent < request.size()) {
        const IoResult result =
            sendSome(*transfer.connection, request.data() + sent, static_cast<LONG>(request.size() - sent));
        if (result.status == IoStatus::Moved) {
            sent += static_cast<size_t>(result.bytes);
            continue;
        }
        if (result.status != IoStatus::WouldBlock) return fail(response, TRANSFER_SEND_FAILED);
        if (transferClock() >= deadline) return fail(response, TRANSFER_TIMEOUT);
        if (!waitForSocket(transfer, SOCKET_WAIT_WRITE)) return false;
    }
    return true;
}

bool readHeaderBlock(Response& response) {
    HttpTransfer& transfer = response.transfer;
    HeaderBlockReader reader;
    for (;;) {
        if (response.available() == 0 && !receive(response)) return false;
        response.start += feedHeaderBlock(reader, response.unconsumed(), response.available(), transfer.headers);
        if (reader.state == HeaderBlockState::Failed) return fail(response, TRANSFER_RECEIVE_FAILED);
        if (reader.state != HeaderBlockState::Done) continue;
        if (!isInterim(findHeader(transfer.headers, HeaderKind::Status))) return true;
        clearHeaders(transfer.headers);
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
bool continuesThePartialFile(HttpTransfer& transfer) {
    const ResumeRequest& resume = transfer.resume;
    const HeaderField* range = findHeader(transfer.headers, HeaderKind::ContentRange);
    if (!range) return false;
    const std::string expected = "bytes " + std::to_string(resume.offset) + "-" + std::to_string(resume.length - 1) +
                                 "/" + std::to_string(resume.length);
    if (trimBlanks(range->text) != expected) return false;
    const QUAD length = agreedContentLength(transfer.headers);
    if (length != -1 && length != resume.length - resume.offset) return false;
    return carriesThePartialsValidator(transfer.headers, resume.validator);
}

// True when the open file is exactly length bytes long, as the partial file was when the request for its rest was made.
bool holdsExactly(FileHandle* file, QUAD length) {
    FileInfoBlock info;
    return ExamineFH(file, &info) && info.fib_Size == length;
}

StatusAction endWith(Response& response, TransferError code) {
    response.transfer.error = code;
    return StatusAction::Ended;
}

StatusAction decideStatus(Response& response) {
    HttpTransfer& transfer = response.transfer;
    const std::string& code = findHeader(transfer.headers, HeaderKind::Status)->text;
    transfer.httpStatus = std::stoi(code);
    const bool resuming = transfer.resume.offset > 0;
    // The saved index is the server's still: nothing more comes.
    if (code == "304" && transfer.index &&
        !(transfer.index->ifNoneMatch.empty() && transfer.index->ifModifiedSince.empty())) {
        transfer.index->notModified = true;
        return endWith(response, TRANSFER_OK);
    }
    if (code == "206" && resuming)
        return continuesThePartialFile(transfer) ? StatusAction::Append : endWith(response, TRANSFER_RESUME_REFUSED);
    // The range cannot be had, or the server will not say: the whole file is fetched anew.
    if (resuming && (code == "416" || code == "304")) return endWith(response, TRANSFER_RESUME_REFUSED);
    if (isRedirectStatus(code)) return StatusAction::Redirect;
    const TransferError failure = wholeFileStatusCode(code);
    return failure == TRANSFER_OK ? StatusAction::Body : endWith(response, failure);
}

// A large file has its disk start on what arrived every this many bytes, so that making it durable
// at its end waits for its last part only.
constexpr QUAD WRITE_OUT_STEP_BYTES = 8 * 1024 * 1024;

// The index's bytes go to its text, inflated as they arrive when it comes gzip-coded.
bool keepIndexText(Response& response, const char* bytes, size_t length) {
    HttpTransfer& transfer = response.transfer;
    IndexTransfer& index = *transfer.index;
    transfer.bodyBytes += static_cast<QUAD>(length);
    if (response.inflate) {
        const InflateStatus status = feedInflate(*response.inflate, bytes, length, index.text, index.maxTextBytes);
        index.tooLarge = status == InflateStatus::TooLarge;
        if (index.tooLarge) return fail(response, TRANSFER_NOT_AN_INDEX);
        return status == InflateStatus::Failed ? fail(response, TRANSFER_RECEIVE_FAILED) : true;
    }
    index.tooLarge = index.text.size() + length > index.maxTextBytes;
    if (index.tooLarge) return fail(response, TRANSFER_NOT_AN_INDEX);
    index.text.append(bytes, length);
    return true;
}

// Sets up the index's text for its body: gzip is inflated, any other coding was never asked for.
bool startIndexText(Response& response) {
    HttpTransfer& transfer = response.transfer;
    IndexTransfer& index = *transfer.index;
    index.text.clear();
    const HeaderField* etag = findHeader(transfer.headers, HeaderKind::ETag);
    index.etag = etag ? std::string(trimBlanks(etag->text)) : std::string();
    const HeaderField* modified = findHeader(transfer.headers, HeaderKind::LastModified);
    index.lastModified = modified ? std::string(trimBlanks(modified->text)) : std::string();
    const HeaderField* coding = findHeader(transfer.headers, HeaderKind::ContentEncoding);
    const std::string_view name = coding ? trimBlanks(coding->text) : std::string_view("identity");
    if (equalIgnoringCase(name, "identity")) {
        // Grown as it arrives, a large text would for a moment be held twice.
        if (transfer.wholeLength > 0)
            index.text.reserve(static_cast<std::size_t>(std::min<QUAD>(transfer.wholeLength, QUAD(index.maxTextBytes))));
        return true;
    }
    if (!equalIgnoringCase(name, "gzip") && !equalIgnoringCase(name, "x-gzip"))
        return fail(response, TRANSFER_RECEIVE_FAILED);
    response.inflate.emplace();
    startInflate(*response.inflate);
    return response.inflate->status == InflateStatus::Going || fail(response, TRANSFER_NO_MEMORY);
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

bool writeBody(Response& response, const char* bytes, size_t length) {
    HttpTransfer& transfer = response.transfer;
    if (transfer.index) return keepIndexText(response, bytes, length);
    const TransferError code =
        writeBodyToFile(transfer.outputFile, bytes, length, transfer.bodyBytes, transfer.ioError);
    return code == TRANSFER_OK || fail(response, code);
}

bool reportProgress(Response& response, QUAD total) {
    // The index has no size of its own to measure against: the answer's length is its maximum.
    const HttpTransfer& transfer = response.transfer;
    const QUAD maximum = transfer.index && transfer.wholeLength > 0 ? transfer.wholeLength : -1;
    return tellProgress(response.transfer, transfer.resumedFrom + total, maximum);
}

bool receiveContentLengthBody(Response& response, QUAD length) {
    QUAD total = 0;
    // The bytes that came with the header block are taken first; a read follows only when more are due.
    bool haveBytes = response.available() > 0;
    while (total < length) {
        if (!haveBytes && !receive(response)) return false;
        haveBytes = false;
        const QUAD wanted = length - total;
        const size_t take = static_cast<QUAD>(response.available()) < wanted ? response.available()
                                                                             : static_cast<size_t>(wanted);
        if (!writeBody(response, response.unconsumed(), take)) return false;
        response.start += take;
        total += static_cast<QUAD>(take);
        if (!reportProgress(response, total)) return false;
    }
    return true;
}

// True when the body has been read to its end; connectionSpent tells that the trailer was cut off.
bool receiveChunkedBody(Response& response, bool& connectionSpent) {
    ChunkedDecoder decoder;
    QUAD total = 0;
    QUAD reported = 0;
    for (;;) {
        if (response.available() == 0 && !receive(response)) {
            if (!decoder.lastChunk || response.transfer.error == TRANSFER_STOPPED) return false;
            // The data are whole; only the trailer is missing, which leaves the connection unusable.
            response.transfer.error = TRANSFER_OK;
            connectionSpent = true;
            return true;
        }
        while (response.available() > 0) {
            const ChunkedPiece piece = feedChunked(decoder, response.unconsumed(), response.available());
            response.start += piece.consumed;
            if (decoder.state == ChunkState::Failed) return fail(response, TRANSFER_RECEIVE_FAILED);
            if (piece.dataLength > 0) {
                if (static_cast<QUAD>(piece.dataLength) > maxBodyBytes - total)
                    return fail(response, TRANSFER_RECEIVE_FAILED);
                if (!writeBody(response, piece.data, piece.dataLength)) return false;
                total += static_cast<QUAD>(piece.dataLength);
            }
            if (decoder.state == ChunkState::Done) return true;
            if (decoder.chunkEnded && total != reported) {
                if (!reportProgress(response, total)) return false;
                reported = total;
            }
        }
        // A chunk still under way reports what it has so far, so that Stop works during a large one.
        if (total != reported) {
            if (!reportProgress(response, total)) return false;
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

void httpGet(HttpTransfer& transfer, const char* path, const char* localPath, ProgressCallback progress) {
    httpGetTarget(transfer, encodeRequestPath(path), localPath, progress);
}

void httpGetTarget(HttpTransfer& transfer, const std::string& target, const char* localPath,
                   ProgressCallback progress) {
    Response response{transfer, std::make_unique_for_overwrite<char[]>(readSize), 0, 0, std::nullopt};
    transfer.progress = progress;
    transfer.answerStarted = false;
    transfer.connection->reusable = false;
    transfer.httpStatus = 0;
    transfer.bodyBytes = 0;
    transfer.ioError = 0;
    transfer.errorDetail.clear();
    transfer.resumedFrom = 0;
    transfer.validator.clear();
    transfer.wholeLength = -1;
    clearHeaders(transfer.headers);
    // The header block is due within the idle limit of the request's send, however the server
    // spaces its bytes.
    response.headerDeadline = transferClock() + transferLimits().idleMilliseconds;
    if (!sendRequest(response, target, transfer.resume, transfer.index)) return;
    if (!readHeaderBlock(response)) return;
    response.headerDeadline = -1;

    const StatusAction action = decideStatus(response);
    switch (action) {
    case StatusAction::Ended:
        return;
    case StatusAction::Redirect: {
        const HeaderField* location = findHeader(transfer.headers, HeaderKind::Location);
        if (!location || location->text.empty()) {
            transfer.error = TRANSFER_REDIRECT_WITHOUT_LOCATION;
            return;
        }
        const std::string locationText = location->text;
        response.buffer.reset();
        followRedirect(transfer, locationText.c_str(), localPath, progress);
        return;
    }
    case StatusAction::Body:
    case StatusAction::Append:
        break;
    }

    BodyFraming framing;
    transfer.error = bodyFramingOf(transfer.headers, framing);
    if (transfer.error != TRANSFER_OK) return;
    const bool chunked = framing.chunked;
    const QUAD length = framing.length;

    const bool append = action == StatusAction::Append;
    transfer.validator = validatorOf(transfer.headers);
    transfer.wholeLength = append ? transfer.resume.length : chunked ? -1 : length;
    // A file of another size would be thrown away once it arrived: its body is not read.
    const QUAD expected = transfer.expectedLength;
    if (expected >= 0 && transfer.wholeLength >= 0 && transfer.wholeLength != expected) {
        transfer.error = TRANSFER_SIZE_DIFFERS;
        return;
    }
    // A 200 to a request for the rest starts the file over: a whole body is never appended.
    if (transfer.index && !startIndexText(response)) return;
    const LONG mode = append ? MODE_READWRITE : MODE_NEWFILE;
    if (!transfer.index)
        transfer.outputFile = transfer.outputDirectory ? OpenIn(transfer.outputDirectory, localPath, mode)
                                                           : Open(localPath, mode);
    if (append && (!transfer.outputFile || !holdsExactly(transfer.outputFile, transfer.resume.offset))) {
        // The partial file changed since it was measured (removed, cut, replaced, or written by
        // another run): start over.
        Close(transfer.outputFile);
        transfer.outputFile = nullptr;
        transfer.error = TRANSFER_RESUME_REFUSED;
        return;
    }
    if (transfer.outputFile && append &&
        !ChangeFilePosition(transfer.outputFile, transfer.resume.offset, OFFSET_BEGINNING)) {
        Close(transfer.outputFile);
        transfer.outputFile = nullptr;
    }
    if (!transfer.outputFile && !transfer.index) {
        transfer.ioError = IoErr();
        transfer.error = fileFailureCode(transfer.ioError, TRANSFER_FILE_FAILED);
        return;
    }
    if (append) transfer.resumedFrom = transfer.resume.offset;
    bool connectionSpent = false;
    response.bodyRate = startBodyStallWatch(transfer.rateLimit);
    const bool complete =
        chunked ? receiveChunkedBody(response, connectionSpent) : receiveContentLengthBody(response, length);
    if (!complete) return;
    // A gzip stream that stops before its end is a cut-off text.
    if (response.inflate && response.inflate->status != InflateStatus::Ended) {
        transfer.error = TRANSFER_RECEIVE_FAILED;
        return;
    }
    if (progress) progress(transfer.owner, 100, 100);
    // Two framings at once leave no certain start for the next answer, and bytes beyond the end of
    // the body are a fault of the server's.
    transfer.connection->reusable = !connectionSpent && response.available() == 0 && !(chunked && length != -1) &&
                          serverKeepsConnection(transfer.headers);
}

LONG parseHex(const char* text) {
    // Unsigned arithmetic gives the 32-bit wrap-around without signed overflow.
    ULONG value = 0;
    for (int digit; (digit = hexDigitValue(*text)) >= 0; ++text) value = value * 16u + static_cast<ULONG>(digit);
    return static_cast<LONG>(value);
}
