// runMultiplexedBatch: the connections of a batch, their queues of requests, and the one loop that waits for them all.
#include "http/multiplexed_batch.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "http/chunked_decoder.h"
#include "http/download_batch.h"
#include "http/file_job.h"
#include "http/header_block.h"
#include "http/http_connection.h"
#include "http/http_get.h"
#include "http/rate_limit.h"
#include "http/stall_watch.h"
#include "http/transfer_context.h"
#include "http/transfer_limits.h"
#include "prefs/prefs.h"

std::optional<LONG> parseConnectionCount(std::string_view text) {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const LONG count = std::stoi(std::string(text));
    if (count < 1 || count > MAX_BATCH_CONNECTIONS) return std::nullopt;
    return count;
}

LONG batchConnectionsOf(const Prefs* prefs) {
    const std::optional<LONG> count =
        prefs && prefs->connections ? parseConnectionCount(*prefs->connections) : std::nullopt;
    return count.value_or(DEFAULT_BATCH_CONNECTIONS);
}

std::optional<BatchHalt> batchHaltOf(const TransferReport& report) {
    switch (report.code) {
    case TRANSFER_DISK_FULL: return BatchHalt::DiskFull;
    case TRANSFER_WRITE_PROTECTED: return BatchHalt::WriteProtected;
    case TRANSFER_TIMEOUT: return report.httpStatus == 408 ? std::nullopt : std::optional(BatchHalt::ServerSilent);
    case TRANSFER_STALLED: return BatchHalt::ServerSilent;
    case TRANSFER_NO_CONNECTION: return BatchHalt::ServerRefused;
    default: return std::nullopt;
    }
}

namespace {

constexpr LONG READ_BYTES = 50000;
constexpr LONG WAIT_MILLISECONDS = 100;  // the longest wait before Stop is asked again
constexpr int READS_PER_ROUND = 8;       // so that one fast connection does not hold the others up
// A request left unanswered this often (on connections the server closed or left silent) goes
// downloadFile's own way, which says what the server does.
constexpr int UNANSWERED_BEFORE_ALONE = 2;

// One file's request and its answer: what is fetched, where the body goes, how far the answer is read.
struct Exchange {
    std::size_t file = 0;
    BatchFileJob job;
    bool sentBehindAnother = false;  // its request went out while another answer was due on its connection
    HeaderList headers;
    HeaderBlockReader reader;
    bool answerStarted = false;
    bool inBody = false;
    BodyFraming framing;
    ChunkedDecoder decoder;
    FileHandle* output = nullptr;  // owned until the answer is finished
    QUAD bodyBytes = 0;
    LONG ioError = 0;
    QUAD headerDeadline = -1;  // transferClock time by which the header block must be whole; -1 for none
    QUAD lastArrival = 0;      // when its last byte came, for the idle limit
    std::optional<StallWatch> stall;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() { Close(output); }

    // Back to a request not yet answered, to be sent again.
    void unanswer() {
        Close(output);
        output = nullptr;
        bodyBytes = 0;
        clearHeaders(headers);
        reader = HeaderBlockReader{};
        answerStarted = inBody = sentBehindAnother = false;
        headerDeadline = -1;
    }
};

// One connection of the batch: its socket and TLS session (an HttpConnection connected to the
// server, of which nothing else is used), the requests sent on it in the order the answers come,
// and the bytes read and not yet taken by an answer.
struct BatchConnection {
    OwnedConnection link;
    std::deque<std::unique_ptr<Exchange>> sent;
    std::string unsent;     // request bytes the socket has not taken yet
    std::string readAhead;  // the start of the next answer
    LONG answered = 0;      // answers read whole on it
    bool fresh = true;      // made by this batch, not kept from a job before it
    bool lastAnswer = false;  // the server closes after the answer being read: nothing more is sent
    bool ended = false;     // the server closed it, or it failed: given up once its answers are settled
};

struct Run {
    TransferContext& app;
    const std::vector<BatchFile>& files;
    ProgressCallback progress;
    BatchListener& listener;
    std::size_t connectionLimit = 1;
    std::size_t depth = PIPELINE_DEPTH;
    std::vector<std::unique_ptr<BatchConnection>> connections{};
    std::deque<std::unique_ptr<Exchange>> toSend{};// prepared and asked again, in the batch's order
    std::size_t nextFile = 0;                      // the files before it have been taken
    std::set<std::size_t> alone{};                 // files waiting for downloadFile's path
    std::vector<int> unanswered{};
    BatchDirectory place{};
    QUAD gaugeEnded = 0;  // the shares of the files that have ended
    QUAD lastShown = 0;
    std::size_t shownFirst = static_cast<std::size_t>(-1);
    bool serverAnswered = false;  // a header block has arrived: the server is there, and further connections worth it
    bool stopped = false;
    bool ended = false;  // by a failure that halts the batch
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(READ_BYTES);
};

QUAD shareOf(const Run& run, std::size_t file) { return std::max<QUAD>(run.files[file].sizeHint, 1); }

QUAD gaugeNow(const Run& run) {
    QUAD current = run.gaugeEnded;
    for (const auto& connection : run.connections)
        for (const auto& exchange : connection->sent)
            current += std::clamp<QUAD>(exchange->bodyBytes, 0, shareOf(run, exchange->file));
    return current;
}

// Tells the progress callback how far the batch is; false when the person asked to stop.
bool tellBatchProgress(Run& run) {
    const QUAD current = gaugeNow(run);
    // A count that starts over (after a file fetched alone) begins where the batch's stood.
    run.app.resumedFrom = run.lastShown;
    run.lastShown = current;
    if (!run.progress || run.progress(&run.app, current, -1) == 0) return true;
    run.stopped = true;
    return false;
}

// Names the first file begun and not ended when that has changed; true when it has.
bool showFirstUnderWay(Run& run) {
    std::size_t first = run.alone.empty() ? static_cast<std::size_t>(-1) : *run.alone.begin();
    for (const auto& connection : run.connections)
        for (const auto& exchange : connection->sent) first = std::min(first, exchange->file);
    if (!run.toSend.empty()) first = std::min(first, run.toSend.front()->file);
    if (first == static_cast<std::size_t>(-1) || first == run.shownFirst) return false;
    run.shownFirst = first;
    run.listener.fileUnderWay(first);
    return true;
}

void ended(Run& run, std::size_t file, LONG result) {
    run.gaugeEnded += shareOf(run, file);
    const std::optional<BatchHalt> halt = result == 0 && !run.ended ? batchHaltOf(run.app.lastTransfer) : std::nullopt;
    placeWaitingFilesWhenDue(run.app);
    run.listener.fileEnded(file, result, halt);
    if (halt) run.ended = true;
    if (result == -1) run.stopped = true;
    // The gauge and the line move on with every file, as many of them end in one read.
    if (run.stopped || run.ended) return;
    showFirstUnderWay(run);
    tellBatchProgress(run);
}

// Finishes the exchange's answer with code, as downloadFile finishes its own.
void finish(Run& run, BatchConnection& connection, Exchange& exchange, TransferError code) {
    FinishedAnswer answer;
    answer.code = code;
    answer.file = exchange.output;
    exchange.output = nullptr;
    answer.bodyBytes = exchange.bodyBytes;
    const HeaderField* status = findHeader(exchange.headers, HeaderKind::Status);
    answer.httpStatus = status ? static_cast<LONG>(std::stol(status->text)) : 0;
    answer.ioError = exchange.ioError;
    answer.headers = status ? &exchange.headers : nullptr;
    if (status) answer.validator = validatorOf(exchange.headers);
    answer.wholeLength = exchange.inBody && !exchange.framing.chunked ? exchange.framing.length : -1;
    const LONG result = finishBatchFile(run.app, exchange.job, answer, *connection.link, run.place);
    ended(run, exchange.file, result);
}

// Puts an exchange back among those to send, in the batch's order; one left unanswered too often
// (counted: the server closed or fell silent instead of answering) goes alone.
void askAgain(Run& run, std::unique_ptr<Exchange> exchange, bool counted) {
    exchange->unanswer();
    if (counted && ++run.unanswered[exchange->file] >= UNANSWERED_BEFORE_ALONE) {
        run.alone.insert(exchange->file);
        return;
    }
    const auto later = std::find_if(run.toSend.begin(), run.toSend.end(),
                                    [&](const auto& waiting) { return waiting->file > exchange->file; });
    run.toSend.insert(later, std::move(exchange));
}

// Gives the connection up: each request it still owes an answer is asked again elsewhere, counted
// as left unanswered when the server was to answer it.
void giveUp(Run& run, BatchConnection& connection, bool counted = false) {
    while (!connection.sent.empty()) {
        askAgain(run, std::move(connection.sent.front()), counted);
        connection.sent.pop_front();
    }
    connection.unsent.clear();
    connection.ended = true;
}

// The head exchange goes downloadFile's way, which asks again and says what the answer was; the
// rest of its answer is never read, so the connection goes too.
void sendAlone(Run& run, BatchConnection& connection) {
    std::unique_ptr<Exchange> head = std::move(connection.sent.front());
    connection.sent.pop_front();
    run.alone.insert(head->file);
    giveUp(run, connection);
}

// The head exchange ends with code; the connection goes on only when it ended well and the
// server keeps it, else it is given up.
void endHead(Run& run, BatchConnection& connection, TransferError code, bool connectionGoesOn) {
    std::unique_ptr<Exchange> head = std::move(connection.sent.front());
    connection.sent.pop_front();
    finish(run, connection, *head, code);
    if (!connectionGoesOn) {
        giveUp(run, connection);
        return;
    }
    ++connection.answered;
    if (!connection.sent.empty()) {
        Exchange& next = *connection.sent.front();
        // The answer to a request sent ahead has its turn only now.
        next.headerDeadline = transferClock() + transferLimits().idleMilliseconds;
    }
}

// The header block is whole: the body is read here for a plain answer with the whole file, a
// failed status ends the file as downloadFile would end it, and anything else (a redirect, a body
// it cannot frame) goes downloadFile's way. False when the head exchange has gone; the rest of an
// answer not read costs the connection.
bool startBody(Run& run, BatchConnection& connection, Exchange& exchange) {
    const std::string& status = findHeader(exchange.headers, HeaderKind::Status)->text;
    if (isRedirectStatus(status) || (wholeFileStatusCode(status) == TRANSFER_OK &&
                                     bodyFramingOf(exchange.headers, exchange.framing) != TRANSFER_OK)) {
        sendAlone(run, connection);
        return false;
    }
    if (const TransferError failure = wholeFileStatusCode(status); failure != TRANSFER_OK) {
        endHead(run, connection, failure, false);
        return false;
    }
    exchange.inBody = true;
    exchange.headerDeadline = -1;
    const QUAD indexSize = exchange.job.target.indexSize;
    const QUAD wholeLength = exchange.framing.chunked ? -1 : exchange.framing.length;
    // A file of another size would be thrown away once it arrived: its body is not read.
    if (indexSize >= 0 && wholeLength >= 0 && wholeLength != indexSize) {
        endHead(run, connection, TRANSFER_SIZE_DIFFERS, false);
        return false;
    }
    exchange.output = OpenIn(exchange.job.target.place, exchange.job.target.partialName().c_str(), MODE_NEWFILE);
    if (!exchange.output) {
        exchange.ioError = IoErr();
        endHead(run, connection, fileFailureCode(exchange.ioError, TRANSFER_FILE_FAILED), false);
        return false;
    }
    exchange.stall = startBodyStallWatch(&run.app.rateLimit);
    return true;
}

// Whether the server keeps the connection after the head exchange's whole answer.
bool keepsAfter(const Exchange& exchange) {
    return serverKeepsConnection(exchange.headers) && !(exchange.framing.chunked && exchange.framing.length != -1);
}

// Feeds arrived bytes to the answers due on the connection, in order; the bytes consumed.
std::size_t feedAnswers(Run& run, BatchConnection& connection, const char* bytes, std::size_t length) {
    std::size_t used = 0;
    while (used < length && !connection.sent.empty() && !connection.ended && !run.stopped && !run.ended) {
        Exchange& exchange = *connection.sent.front();
        exchange.answerStarted = true;
        exchange.lastArrival = transferClock();
        if (!exchange.inBody) {
            used += feedHeaderBlock(exchange.reader, bytes + used, length - used, exchange.headers);
            if (exchange.reader.state == HeaderBlockState::Failed) {
                sendAlone(run, connection);
                break;
            }
            if (exchange.reader.state != HeaderBlockState::Done) break;
            run.serverAnswered = true;
            if (isInterim(findHeader(exchange.headers, HeaderKind::Status))) {
                clearHeaders(exchange.headers);
                restartHeaderBlock(exchange.reader);
                continue;
            }
            if (!startBody(run, connection, exchange)) break;
            if (!serverKeepsConnection(exchange.headers)) {
                connection.lastAnswer = true;
                // A server that closes after its first answer is asked one request a connection.
                if (connection.answered == 0) run.depth = 1;
            }
        }
        bool whole = false;
        TransferError failure = TRANSFER_OK;
        const std::size_t bodyStart = used;
        if (exchange.framing.chunked) {
            while (used < length && failure == TRANSFER_OK) {
                const ChunkedPiece piece = feedChunked(exchange.decoder, bytes + used, length - used);
                used += piece.consumed;
                if (exchange.decoder.state == ChunkState::Failed) failure = TRANSFER_RECEIVE_FAILED;
                else if (piece.dataLength > static_cast<std::size_t>(maxBodyBytes - exchange.bodyBytes))
                    failure = TRANSFER_RECEIVE_FAILED;
                else if (piece.dataLength > 0)
                    failure = writeBodyToFile(exchange.output, piece.data, piece.dataLength, exchange.bodyBytes,
                                              exchange.ioError);
                if (exchange.decoder.state == ChunkState::Done) break;
            }
            whole = exchange.decoder.state == ChunkState::Done;
        } else {
            const QUAD wanted = exchange.framing.length - exchange.bodyBytes;
            const std::size_t take = static_cast<QUAD>(length - used) < wanted ? length - used : static_cast<std::size_t>(wanted);
            if (take > 0) failure = writeBodyToFile(exchange.output, bytes + used, take, exchange.bodyBytes, exchange.ioError);
            used += take;
            whole = exchange.bodyBytes == exchange.framing.length;
        }
        if (failure == TRANSFER_OK && !whole &&
            bodyStalled(*exchange.stall, transferClock(), static_cast<QUAD>(used - bodyStart)))
            failure = TRANSFER_STALLED;
        if (failure != TRANSFER_OK) {
            endHead(run, connection, failure, false);
            break;
        }
        if (!whole) continue;
        endHead(run, connection, TRANSFER_OK, keepsAfter(exchange));
    }
    return used;
}

// The connections besides this one that are not given up and that the server answers on: an
// answer read whole, or one under way.
std::size_t othersAnswering(const Run& run, const BatchConnection& connection) {
    return static_cast<std::size_t>(std::count_if(run.connections.begin(), run.connections.end(), [&](const auto& other) {
        const bool answering = other->answered > 0 || (!other->sent.empty() && other->sent.front()->answerStarted);
        return other.get() != &connection && !other->ended && answering;
    }));
}

// The connection whose unanswered head is the first file of the batch among them: the file a
// server that stopped answering is blamed for.
BatchConnection& firstUnanswered(Run& run, BatchConnection& fallback) {
    BatchConnection* first = &fallback;
    for (const auto& connection : run.connections) {
        if (connection->ended || connection->sent.empty() || connection->sent.front()->answerStarted) continue;
        if (connection->sent.front()->file < first->sent.front()->file) first = connection.get();
    }
    return *first;
}

// The server closed the connection, or it failed: the answer under way is cut off (or whole, for
// a chunked body whose trailer alone is missing), and what was not answered is asked again. A
// server that answered some of the requests sent ahead and dropped the rest is asked one at a
// time from now on; one that answers no request on a further connection gets no more of them.
void connectionBroke(Run& run, BatchConnection& connection) {
    if (connection.sent.empty()) {
        connection.ended = true;
        return;
    }
    Exchange& head = *connection.sent.front();
    if (head.inBody && head.framing.chunked && head.decoder.lastChunk) {
        endHead(run, connection, TRANSFER_OK, false);
        return;
    }
    // A server that closes with requests unread may reset the connection under the answer it sent:
    // cut off with others behind it (sent before the batch went down to one at a time, too), the
    // answer is asked for again, one request at a time.
    if (head.answerStarted && connection.sent.size() == 1) {
        endHead(run, connection, TRANSFER_RECEIVE_FAILED, false);
        return;
    }
    if (head.sentBehindAnother || head.answerStarted) run.depth = 1;
    const std::size_t others = othersAnswering(run, connection);
    // A further connection closed before its first answer says the server takes fewer, not that
    // its requests cannot be answered: they go to the others uncounted.
    const bool fewerTaken = connection.answered == 0 && connection.fresh && others > 0;
    if (fewerTaken) run.connectionLimit = std::min(run.connectionLimit, others);
    giveUp(run, connection, !fewerTaken);
}

// The waits of the head exchange: its header block due in time, its body neither idle nor stalled.
void checkDeadlines(Run& run, BatchConnection& connection) {
    if (connection.sent.empty() || connection.ended) return;
    Exchange& head = *connection.sent.front();
    const QUAD now = transferClock();
    const TransferLimits& limits = transferLimits();
    if (!head.inBody) {
        if (head.headerDeadline < 0 || now < head.headerDeadline) return;
        // Silence after an answer to requests sent ahead, or on a further connection that never
        // answered, is the server's way of saying no, and costs no file.
        const std::size_t others = othersAnswering(run, connection);
        if (!head.answerStarted && head.sentBehindAnother) {
            run.depth = 1;
            giveUp(run, connection, true);
        } else if (!head.answerStarted && connection.answered == 0 && connection.fresh && others > 0) {
            run.connectionLimit = std::min(run.connectionLimit, others);
            giveUp(run, connection);
        } else {
            endHead(run, firstUnanswered(run, connection), TRANSFER_TIMEOUT, false);
        }
        return;
    }
    if (bodyStalled(*head.stall, now, 0)) endHead(run, connection, TRANSFER_STALLED, false);
    else if (now - head.lastArrival >= limits.idleMilliseconds) endHead(run, connection, TRANSFER_TIMEOUT, false);
}

// The next file to ask for: one asked again first, else the next of the batch, prepared; none
// while a file waits to go alone.
std::unique_ptr<Exchange> takeWork(Run& run) {
    if (!run.alone.empty()) return nullptr;
    if (!run.toSend.empty()) {
        std::unique_ptr<Exchange> exchange = std::move(run.toSend.front());
        run.toSend.pop_front();
        return exchange;
    }
    if (run.nextFile >= run.files.size()) return nullptr;
    const std::size_t file = run.nextFile++;
    const BatchFile& wanted = run.files[file];
    auto exchange = std::make_unique<Exchange>();
    exchange->file = file;
    if (!prepareBatchFile(run.app, wanted.directory, wanted.name, wanted.partialsThere, wanted.indexSize, run.place,
                          exchange->job)) {
        run.alone.insert(file);
        return nullptr;
    }
    return exchange;
}

bool workLeft(const Run& run) { return !run.toSend.empty() || run.nextFile < run.files.size(); }

std::size_t outstanding(const Run& run) {
    std::size_t count = 0;
    for (const auto& connection : run.connections) count += connection->sent.size();
    return count;
}

void send(BatchConnection& connection, std::unique_ptr<Exchange> exchange) {
    exchange->sentBehindAnother = !connection.sent.empty();
    if (connection.sent.empty()) exchange->headerDeadline = transferClock() + transferLimits().idleMilliseconds;
    connection.unsent += requestText(*connection.link, exchange->job.request, ResumeRequest{});
    connection.sent.push_back(std::move(exchange));
}

// Hands out the waiting files to the connections, the least busy first, each up to the depth.
void assignWork(Run& run) {
    for (;;) {
        BatchConnection* least = nullptr;
        for (const auto& connection : run.connections) {
            if (connection->ended || connection->lastAnswer || connection->sent.size() >= run.depth) continue;
            if (!least || connection->sent.size() < least->sent.size()) least = connection.get();
        }
        if (!least) return;
        std::unique_ptr<Exchange> exchange = takeWork(run);
        if (!exchange) return;
        send(*least, std::move(exchange));
    }
}

// Opens further connections while files wait that the open ones cannot take, each given its share
// at once, once the server has answered on the first; a second one the server refuses leaves the
// batch with those it has. False when not even one could be had, the first waiting file having
// failed for it.
bool openConnections(Run& run) {
    while (run.alone.empty() && workLeft(run) && run.connections.size() < run.connectionLimit &&
           (run.connections.empty() || run.serverAnswered)) {
        TransferError code = TRANSFER_OK;
        const bool mayTakeKept = run.connections.empty();
        OwnedConnection link = connectForBatch(run.app, run.progress, mayTakeKept, code);
        if (link) {
            auto connection = std::make_unique<BatchConnection>();
            // A connection kept from the job before has had its answer read to a reusable end.
            connection->fresh = !link->reusable;
            connection->link = std::move(link);
            run.connections.push_back(std::move(connection));
            assignWork(run);
            continue;
        }
        if (code == TRANSFER_STOPPED) {
            run.stopped = true;
            return false;
        }
        if (!run.connections.empty()) {
            run.connectionLimit = run.connections.size();
            return true;
        }
        std::unique_ptr<Exchange> first = takeWork(run);
        if (!first) return true;
        ended(run, first->file, failBatchFileUnconnected(run.app, first->job, code));
        return false;
    }
    return true;
}

void sendPending(Run& run, BatchConnection& connection) {
    while (!connection.unsent.empty() && !connection.ended) {
        const IoResult result =
            sendSome(*connection.link, connection.unsent.data(), static_cast<LONG>(connection.unsent.size()));
        if (result.status == IoStatus::WouldBlock) return;
        if (result.status != IoStatus::Moved) {
            connectionBroke(run, connection);
            return;
        }
        connection.unsent.erase(0, static_cast<std::size_t>(result.bytes));
    }
}

// Waits at most a tenth of a second until a connection can move bytes.
void waitForAny(Run& run) {
    std::vector<SocketWaitEntry> entries;
    LONG milliseconds = WAIT_MILLISECONDS;
    SocketIFace* sockets = nullptr;
    for (const auto& connection : run.connections) {
        if (connection->ended) continue;
        HttpConnection& link = *connection->link;
        sockets = link.sockets;
        ULONG events = SOCKET_WAIT_READ | (connection->unsent.empty() ? 0 : SOCKET_WAIT_WRITE);
        if (link.tls) {
            const LONG session = link.tlsInterface->SessionEvents(link.tls);
            if (session <= 0) milliseconds = 0;
            else events |= static_cast<ULONG>(session);
        }
        entries.push_back(SocketWaitEntry{link.socket, events, 0});
    }
    if (!sockets) {
        Delay(1);
        return;
    }
    sockets->WaitSelect(entries.data(), static_cast<LONG>(entries.size()), milliseconds);
}

// Waits the ticks the rate limit asks for, in short steps so that Stop is taken meanwhile; the
// header deadlines move on by the wait, which is the person's, not the server's.
void waitForTheLimit(Run& run, LONG ticks) {
    constexpr LONG stepTicks = 5;
    const QUAD started = transferClock();
    for (; ticks > 0 && !run.stopped; ticks -= stepTicks) {
        Delay(std::min(ticks, stepTicks));
        tellBatchProgress(run);
    }
    const QUAD waited = transferClock() - started;
    for (const auto& connection : run.connections)
        for (const auto& exchange : connection->sent) {
            if (exchange->headerDeadline >= 0) exchange->headerDeadline += waited;
            exchange->lastArrival += waited;
        }
}

// Reads what each connection has, hands it to its answers, and waits for the rate limit.
void receiveAll(Run& run) {
    LONG limitTicks = 0;
    for (const auto& owned : run.connections) {
        BatchConnection& connection = *owned;
        for (int reads = 0; reads < READS_PER_ROUND && !connection.ended; ++reads) {
            const IoResult received = receiveSome(*connection.link, run.buffer.get(), readSizeUnder(run.app.rateLimit, READ_BYTES));
            if (received.status == IoStatus::WouldBlock) break;
            if (received.status != IoStatus::Moved) {
                connectionBroke(run, connection);
                break;
            }
            limitTicks = std::max(limitTicks, ticksToWaitAfter(run.app.rateLimit, received.bytes, dosClockTicks()));
            connection.readAhead.append(run.buffer.get(), static_cast<std::size_t>(received.bytes));
            const std::size_t used = feedAnswers(run, connection, connection.readAhead.data(), connection.readAhead.size());
            connection.readAhead.erase(0, used);
            if (connection.ended) break;
            // Bytes that no request asked for are a fault of the server's.
            if (connection.sent.empty() && !connection.readAhead.empty()) {
                connection.ended = true;
                break;
            }
            if (connection.sent.empty() && connection.lastAnswer) connection.ended = true;
            if (run.stopped || run.ended) return;
        }
        if (run.stopped || run.ended) return;
    }
    if (limitTicks > 0) waitForTheLimit(run, limitTicks);
}

// Drops the connections given up, once nothing is owed on them.
void dropEnded(Run& run) {
    std::erase_if(run.connections, [](const auto& connection) {
        return connection->ended || (connection->lastAnswer && connection->sent.empty());
    });
}

// The person stopped, or the listener ended the batch: every answer under way is cut off, its
// bytes kept to resume, and reported stopped in the batch's order; after a stop so is the first
// file under way. A request still unanswered is forgotten, as are the files not yet begun.
void cutOff(Run& run) {
    std::vector<std::pair<BatchConnection*, std::unique_ptr<Exchange>>> underWay;
    for (const auto& connection : run.connections) {
        for (auto& exchange : connection->sent) underWay.emplace_back(connection.get(), std::move(exchange));
        connection->sent.clear();
    }
    std::sort(underWay.begin(), underWay.end(), [](const auto& a, const auto& b) { return a.second->file < b.second->file; });
    const bool afterStop = !run.ended;
    bool first = true;
    for (auto& [connection, exchange] : underWay) {
        if (exchange->answerStarted || (afterStop && first)) finish(run, *connection, *exchange, TRANSFER_STOPPED);
        first = false;
    }
}

// Leaves a connection the server keeps, with nothing owed on it, for the next job.
void keepOne(Run& run) {
    for (const auto& connection : run.connections) {
        if (connection->ended || connection->lastAnswer || !connection->sent.empty() || !connection->unsent.empty() ||
            !connection->readAhead.empty() || connection->answered == 0)
            continue;
        run.app.keptConnection = std::move(connection->link);
        return;
    }
}

}  // namespace

void runMultiplexedBatch(TransferContext& app, const std::vector<BatchFile>& files, LONG connections,
                         ProgressCallback progress, BatchListener& listener) {
    Run run{app, files, progress, listener};
    run.connectionLimit = static_cast<std::size_t>(std::clamp<LONG>(connections, 1, MAX_BATCH_CONNECTIONS));
    run.unanswered.assign(files.size(), 0);
    QUAD total = 0;
    for (std::size_t file = 0; file < files.size(); ++file) total += shareOf(run, file);
    const auto gaugeOverTheBatch = [&] {
        app.sizeHint = std::max<QUAD>(total, 1);
        app.resumedFrom = 0;
    };
    gaugeOverTheBatch();
    while (!run.stopped && !run.ended) {
        assignWork(run);
        if (!openConnections(run)) continue;
        if (showFirstUnderWay(run) && !tellBatchProgress(run)) break;
        if (outstanding(run) == 0) {
            if (!run.alone.empty()) {
                const std::size_t file = *run.alone.begin();
                run.alone.erase(run.alone.begin());
                // The file goes on a connection the server keeps, where there is one: a server that
                // takes few connections may not yet have seen the others close.
                keepOne(run);
                run.connections.clear();
                const LONG result = listener.fetchAlone(file, run.gaugeEnded);
                gaugeOverTheBatch();
                ended(run, file, result);
                run.lastShown = run.gaugeEnded;
                continue;
            }
            if (!workLeft(run)) break;
            // Every connection was given up: new ones are made for the rest.
            dropEnded(run);
            continue;
        }
        for (const auto& connection : run.connections) sendPending(run, *connection);
        waitForAny(run);
        receiveAll(run);
        if (run.stopped || run.ended) break;
        for (const auto& connection : run.connections)
            if (!run.stopped && !run.ended) checkDeadlines(run, *connection);
        dropEnded(run);
        tellBatchProgress(run);
    }
    if (run.stopped || run.ended) cutOff(run);
    else keepOne(run);
    app.sizeHint = std::max<QUAD>(total, 1);
}
