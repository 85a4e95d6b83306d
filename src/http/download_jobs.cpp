// downloadIndex and downloadFile, with the codes each phase reports on the console and the job's report.
#include "http/download_jobs.h"
#include "http/file_job.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/transfer_context.h"
#include "http/http_connection.h"
#include "http/http_get.h"
#include "http/partial_download.h"
#include "http/repository_server.h"
#include "http/request_path.h"
#include "http/transfer_limits.h"
#include "http/transfer_report.h"
#include "repository/index_check.h"
#include "repository/mirror_guard.h"
#include "repository/partial_file.h"
#include "repository/saved_index.h"

namespace {

// The codes a job reports after a phase; the others end it silently.
using CodeSet = std::initializer_list<TransferError>;
const CodeSet openPhaseCodes = {TRANSFER_NO_MEMORY, TRANSFER_NO_SOCKET_LIBRARY, TRANSFER_NO_SOCKET};
const CodeSet connectPhaseCodes = {TRANSFER_NO_MEMORY, TRANSFER_UNKNOWN_HOST, TRANSFER_NO_CONNECTION,
                                   TRANSFER_TIMEOUT,   TRANSFER_PROXY_REFUSED, TRANSFER_NO_PROXY_CONNECTION};
const CodeSet indexTransferCodes = {TRANSFER_NO_MEMORY,   TRANSFER_NO_SOCKET_LIBRARY, TRANSFER_NO_SOCKET,
                                    TRANSFER_UNKNOWN_HOST, TRANSFER_NO_CONNECTION,     TRANSFER_SEND_FAILED,
                                    TRANSFER_RECEIVE_FAILED, TRANSFER_NO_CONTENT,      TRANSFER_BAD_REQUEST,
                                    TRANSFER_FORBIDDEN,    TRANSFER_NOT_FOUND,         TRANSFER_TIMEOUT,
                                    TRANSFER_NO_CONTENT_LENGTH, TRANSFER_FILE_FAILED,  TRANSFER_SERVER_ERROR,
                                    TRANSFER_TOO_MANY_REDIRECTS, TRANSFER_DISK_FULL,   TRANSFER_WRITE_PROTECTED,
                                    TRANSFER_WRITE_FAILED, TRANSFER_REPLACE_FAILED,    TRANSFER_NOT_AN_INDEX,
                                    TRANSFER_PROXY_REFUSED, TRANSFER_NO_PROXY_CONNECTION,
                                    TRANSFER_REDIRECT_WITHOUT_LOCATION, TRANSFER_REDIRECT_TO_PLAIN_HTTP,
                                    TRANSFER_REDIRECT_NOT_FOLLOWABLE,   TRANSFER_NOT_MODIFIED, TRANSFER_STALLED};
const CodeSet fileTransferCodes = {TRANSFER_NO_MEMORY,      TRANSFER_SEND_FAILED,      TRANSFER_RECEIVE_FAILED,
                                   TRANSFER_NO_CONTENT,     TRANSFER_BAD_REQUEST,      TRANSFER_FORBIDDEN,
                                   TRANSFER_NOT_FOUND,      TRANSFER_TIMEOUT,          TRANSFER_NO_CONTENT_LENGTH,
                                   TRANSFER_FILE_FAILED,    TRANSFER_SERVER_ERROR,     TRANSFER_TOO_MANY_REDIRECTS,
                                   TRANSFER_DISK_FULL,      TRANSFER_WRITE_PROTECTED,  TRANSFER_WRITE_FAILED,
                                   TRANSFER_REPLACE_FAILED, TRANSFER_SIZE_DIFFERS,     TRANSFER_PROXY_REFUSED,
                                   TRANSFER_NO_PROXY_CONNECTION, TRANSFER_NOT_A_README,
                                   TRANSFER_REDIRECT_WITHOUT_LOCATION,
                                   TRANSFER_REDIRECT_TO_PLAIN_HTTP, TRANSFER_REDIRECT_NOT_FOLLOWABLE,
                                   TRANSFER_NOT_MODIFIED, TRANSFER_STALLED};

// A secure connection that cannot be had says why in every phase: when it is made, and after a redirect.
bool isSecureConnectionFailure(TransferError code) {
    return (code >= TRANSFER_NO_TLS_LIBRARY && code <= TRANSFER_CA_FILE_UNREADABLE) ||
           code == TRANSFER_TLS_PROTOCOL_TOO_OLD || code == TRANSFER_NOT_TLS;
}

void putLine(const std::string& line) {
    if (!line.empty()) PutStr(line.c_str());
}

void reportFailure(TransferError code, const CodeSet& reported, const std::string& path) {
    if (isSecureConnectionFailure(code)) {
        putLine(transferConsoleLine(code, path));
        return;
    }
    for (TransferError candidate : reported) {
        if (candidate == code) {
            putLine(transferConsoleLine(code, path));
            return;
        }
    }
}

// The file a console line names: its path below the mirror, as the window names it.
std::string pathInMirrorOf(const TransferContext& app) {
    const std::string& path = app.lastTransfer.localPath;
    const std::string mirror = app.prefs && app.prefs->mirrorPath ? *app.prefs->mirrorPath : std::string();
    return !mirror.empty() && path.starts_with(mirror) ? path.substr(mirror.size()) : path;
}

// Ends a job with its code: the report keeps it, the console gets the line the phase prints.
LONG endJob(TransferContext& app, TransferError code, const CodeSet& reported) {
    app.lastTransfer.code = code;
    if (code == TRANSFER_OK) return 1;
    if (code == TRANSFER_STOPPED) return -1;
    reportFailure(code, reported, pathInMirrorOf(app));
    return 0;
}

void forgetPartial(const JobTarget& target) {
    DeleteFileIn(target.place, target.partialName().c_str());
    if (target.infoMayExist) DeleteFileIn(target.place, target.infoName().c_str());
}

// The size of the target's partial file when it is the program's own (no link, and no other name
// for its bytes); false when there is none, or anything else is there.
bool ownPartialSize(const JobTarget& target, QUAD& size) {
    FileHandle* file = OpenIn(target.place, target.partialName().c_str(), MODE_READWRITE);
    FileInfoBlock info;
    const bool measured = file && ExamineFH(file, &info);
    Close(file);
    size = info.fib_Size;
    return measured;
}

// The size of the plain file at the target's name; 0 when there is none, or a link or anything else is there.
QUAD targetSize(const JobTarget& target) {
    FileLock* lock = LockNoLinkIn(target.place, target.name.c_str(), ACCESS_READ);
    if (!lock) return 0;
    FileInfoBlock info;
    const bool plain = Examine(lock, &info) && info.fib_DirEntryType == ST_FILE;
    UnLock(lock);
    return plain ? info.fib_Size : 0;
}

bool isReadmeName(std::string_view name) {
    constexpr std::string_view suffix = ".readme";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The rest of the target's partial file, when its info file says what its bytes are for this
// request; otherwise whatever is at the partial file's name goes (a link itself, never what it
// leads to), and the whole file is asked for.
ResumeRequest resumeOf(JobTarget& target, const std::string& request) {
    SetIoErr(0);
    const std::optional<PartialInfo> info = readPartialInfo(target.place, target.name);
    QUAD size = 0;
    // The start of a file of another size is the start of no file the index lists.
    const bool indexFile = info && (target.indexSize < 0 || info->length == target.indexSize);
    if (info && info->request == request && indexFile && ownPartialSize(target, size) && size > 0 &&
        size < info->length)
        return ResumeRequest{size, info->validator, info->length};
    // Most downloads find none, and then need not delete it either.
    target.infoMayExist = info || IoErr() != ERROR_OBJECT_NOT_FOUND;
    forgetPartial(target);
    return ResumeRequest{};
}

// A full disk may have taken part of the last write, and the info file needs room of its own:
// the bytes kept end this far below the last good length, on a multiple of it, which frees at
// least one block of any file system.
constexpr QUAD FULL_DISK_GIVEBACK = 64 * 1024;

// What a stopped or broken download leaves to resume: the answer named its whole length and a
// validator, and part of the file has arrived.
struct Resumable {
    std::string request;
    std::string validator;
    QUAD wholeLength = -1;
    QUAD onDisk = 0;

    // The bytes a download that ended with code keeps: all that arrived, or after a full disk
    // what surely reached it whole with room given back.
    QUAD keptLength(TransferError code) const {
        if (code != TRANSFER_DISK_FULL) return onDisk;
        return std::max<QUAD>(onDisk / FULL_DISK_GIVEBACK * FULL_DISK_GIVEBACK - FULL_DISK_GIVEBACK, 0);
    }
    bool worthKeeping(TransferError code) const {
        const bool broken = code == TRANSFER_STOPPED || code == TRANSFER_RECEIVE_FAILED || code == TRANSFER_TIMEOUT ||
                            code == TRANSFER_STALLED || code == TRANSFER_DISK_FULL;
        const QUAD kept = keptLength(code);
        return broken && !validator.empty() && wholeLength > 0 && kept > 0 && kept < wholeLength;
    }
};

// Keeps a stopped or broken download's first length bytes, durable, with the info that lets the
// next download of the entry ask for the rest; false when they cannot be kept.
bool keepForResuming(FileHandle* file, const JobTarget& target, const Resumable& resumable, QUAD length) {
    const bool cut = length == resumable.onDisk || SetFileSize(file, length, OFFSET_BEGINNING) == length;
    const bool durable = cut && SyncFile(file);
    const bool closed = Close(file);
    return durable && closed &&
           writePartialInfo(target.place, target.name,
                            PartialInfo{resumable.request, resumable.validator, resumable.wholeLength});
}

// Why a connection could not be had: the code and the phase whose console lines apply.
struct ConnectFailure {
    TransferError code = TRANSFER_OK;
    const CodeSet* phase = &connectPhaseCodes;
};

bool isSafeComponent(std::string_view component) {
    return !component.empty() && component != "." && component != ".." &&
           component.find(':') == std::string_view::npos && component.find('/') == std::string_view::npos;
}

// Each '/'-separated component of a directory path names a directory inside the mirror.
bool isSafeDirectoryPath(std::string_view path) {
    while (true) {
        const size_t slash = path.find('/');
        if (!isSafeComponent(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

// The server path of a repository file: "share/<directory>/<name>", or "share/<name>" at the top;
// none for a name or directory that could leave the mirror.
std::optional<std::string> serverPathOf(std::string_view directory, std::string_view name) {
    if (!isSafeComponent(name) || (!directory.empty() && !isSafeDirectoryPath(directory))) return std::nullopt;
    std::string path = "share/";
    if (!directory.empty()) path.append(directory).append("/");
    return path.append(name);
}

void prepareForJob(HttpTransfer& transfer, TransferContext& app, ProgressCallback progress) {
    transfer.owner = &app;
    transfer.progress = progress;
    transfer.lastProgressCall = transferClock();
    // A setting that names no rate limits nothing.
    const std::optional<QUAD> rate = app.prefs && app.prefs->rateLimit ? parseRate(*app.prefs->rateLimit) : std::nullopt;
    app.rateLimit.bytesPerSecond = rate.value_or(0);
    transfer.rateLimit = &app.rateLimit;
}

// A new connection to the server, opened and connected for the new transfer, which runs on it;
// null after a failure.
OwnedConnection connectAnew(TransferContext& app, const RepositoryServer& server, ProgressCallback progress,
                            ConnectFailure& failure, HttpTransfer& transfer) {
    OwnedConnection connection = newConnection();
    transfer.connection = connection.get();
    prepareForJob(transfer, app, progress);
    transfer.error = openConnection(*connection);
    if (transfer.error != TRANSFER_OK) {
        failure = {transfer.error, &openPhaseCodes};
        transfer.connection = nullptr;  // the connection goes with this return
        return nullptr;
    }
    connection->secure = server.secure;
    connection->caFile = app.prefs && app.prefs->caFile ? *app.prefs->caFile : std::string();
    connection->proxies = proxyRouteFromEnvironment(app.prefs ? app.prefs->proxy : std::nullopt);
    if (connectToHost(transfer, server.host.c_str(), server.port) != 0) {
        app.lastTransfer.detail = transfer.errorDetail;
        failure = {transfer.error, &connectPhaseCodes};
        app.lastTransfer.proxy = connection->proxyUsed;
        app.lastTransfer.httpStatus = transfer.httpStatus;
        transfer.connection = nullptr;
        return nullptr;
    }
    return connection;
}

// The connection the last job left open, for the new transfer to run on, when it leads to the
// same server and the server has neither closed it nor sent anything since; null otherwise.
OwnedConnection takeKeptConnection(TransferContext& app, const RepositoryServer& server, ProgressCallback progress,
                                   HttpTransfer& transfer) {
    OwnedConnection kept = std::move(app.keptConnection);
    if (!kept || kept->hostName != server.host || kept->port != server.port || kept->secure != server.secure)
        return nullptr;
    if (!isConnectionQuiet(*kept)) return nullptr;
    transfer.connection = kept.get();
    prepareForJob(transfer, app, progress);
    return kept;
}

bool declaresWebPage(const HeaderList& headers) {
    const HeaderField* type = findHeader(headers, HeaderKind::ContentType);
    if (!type) return false;
    const std::string_view mediaType = mediaTypeOf(type->text);
    return equalIgnoringCase(mediaType, "text/html") || equalIgnoringCase(mediaType, "application/xhtml+xml");
}

// A file of a batch this large has its disk start writing it as it is closed, so that the step's
// flush finds it written; a smaller one is left to that flush, since starting its write-out costs
// the task about what writing it costs the disk.
constexpr QUAD WRITE_OUT_HINT_BYTES = 1'000'000;

// Closes a complete partial file once every byte written has left for the file system, and made
// it durable unless a batch does that for all its files at once; the file must hold as many
// bytes as arrived. Any failure is the transfer's.
TransferError closeWholeFile(FileHandle* file, QUAD bytes, bool durableNow, TransferReport& report) {
    FileInfoBlock info;
    const bool written = durableNow                      ? SyncFile(file)
                         : bytes >= WRITE_OUT_HINT_BYTES ? StartSyncFile(file)
                                                         : Flush(file);
    const bool durable = written && ExamineFH(file, &info);
    LONG reason = durable ? 0 : IoErr();
    const bool closed = Close(file);
    if (durable && !closed) reason = IoErr();
    if (reason != 0) {
        report.ioError = reason;
        return fileFailureCode(reason, TRANSFER_WRITE_FAILED);
    }
    return info.fib_Size == bytes ? TRANSFER_OK : TRANSFER_WRITE_FAILED;
}

// Fills the report from the answer and judges it: a web page for an index or a readme, an empty
// readme, a body short of the length the server gave; the code the answer leaves.
TransferError judgeAnswer(TransferReport& report, const FinishedAnswer& answer, const JobTarget& target, bool isIndex,
                          const Resumable& resumable) {
    TransferError code = answer.code;
    report.bytes = answer.bodyBytes;
    report.httpStatus = answer.httpStatus;
    report.ioError = answer.ioError;
    report.detail = answer.detail;
    report.indexSize = target.indexSize;
    // A file refused on its header has the length the answer gave it.
    report.fileBytes = code == TRANSFER_SIZE_DIFFERS ? resumable.wholeLength : resumable.onDisk;
    const HeaderList* headers = answer.headers;
    // A captive portal or a moved site answers with a page, which would make every file Obsolete.
    if (code == TRANSFER_OK && isIndex && headers && declaresWebPage(*headers)) {
        code = TRANSFER_NOT_AN_INDEX;
        report.notIndex = IndexVerdict::WebPage;
    }
    // A readme has no size in the index to be held against: a web page is a login or error page,
    // and an empty answer in place of the text already there is no readme either.
    if (code == TRANSFER_OK && !isIndex && target.indexSize < 0 && isReadmeName(target.name) &&
        ((headers && declaresWebPage(*headers)) || (resumable.onDisk == 0 && targetSize(target) > 0)))
        code = TRANSFER_NOT_A_README;
    // The file must hold the whole length the server gave, also when its start came earlier.
    if (code == TRANSFER_OK && resumable.wholeLength > 0 && resumable.onDisk != resumable.wholeLength)
        code = TRANSFER_RECEIVE_FAILED;
    return code;
}

// Puts a judged answer's file in place of the target only when it is complete and durable (by a
// batch, when one is open), so that a failed or stopped download leaves an earlier file as it
// was; a stopped or broken one keeps its bytes for resuming when it can. The job's code.
TransferError settleFile(TransferContext& app, FileHandle* file, JobTarget& target, bool isIndex,
                         const Resumable& resumable, TransferError code) {
    TransferReport& report = app.lastTransfer;
    // A login page, an empty answer or a file cut short is not the file the index lists.
    if (code == TRANSFER_OK && target.indexSize >= 0 && resumable.onDisk != target.indexSize)
        code = TRANSFER_SIZE_DIFFERS;
    // Whatever holds the partial file's name is in the way, not the target.
    if (!file && code == TRANSFER_FILE_FAILED) report.localPath = target.partialPath();
    if (!file) return code;
    DownloadBatch& batch = app.downloadBatch;
    const bool batched = batch.open && !isIndex;
    // A file of the batch fetched again has just been written anew; only its last download counts.
    if (batched) forgetWaitingFile(batch, target.path());
    if (code != TRANSFER_OK) {
        bool kept = false;
        if (resumable.worthKeeping(code)) {
            target.infoMayExist = true;
            kept = keepForResuming(file, target, resumable, resumable.keptLength(code));
        }
        else
            Close(file);
        if (kept)
            report.keptToResume = resumable.keptLength(code);
        else
            forgetPartial(target);
        return code;
    }
    code = closeWholeFile(file, resumable.onDisk, !batched, report);
    if (target.infoMayExist) DeleteFileIn(target.place, target.infoName().c_str());
    if (code == TRANSFER_OK && batched) {
        addWaitingFile(batch, {target.inMirror, target.directory, target.name, resumable.onDisk});
        return code;
    }
    if (code == TRANSFER_OK && !RenameIn(target.place, target.partialName().c_str(), target.name.c_str())) {
        report.ioError = IoErr();
        code = TRANSFER_REPLACE_FAILED;
    }
    if (code != TRANSFER_OK) DeleteFileIn(target.place, target.partialName().c_str());
    return code;
}

void reportConnection(TransferReport& report, const HttpConnection& connection) {
    if (connection.hostName)
        report.server = serverText(RepositoryServer{*connection.hostName, connection.port, connection.secure});
    report.proxy = connection.proxyUsed;
}

// Ends the GET: the report is filled, the connection kept for the next job while the server
// keeps it alive, and the file settled. The job's code.
TransferError finishTransfer(TransferContext& app, OwnedConnection connection, HttpTransfer& transfer,
                             JobTarget& target, bool isIndex, const std::string& request) {
    reportConnection(app.lastTransfer, *connection);
    app.lastTransfer.redirected = transfer.redirectsFollowed > 0;
    FinishedAnswer answer;
    answer.code = transfer.error;
    answer.file = transfer.outputFile;
    transfer.outputFile = nullptr;
    answer.bodyBytes = transfer.bodyBytes;
    answer.httpStatus = transfer.httpStatus;
    answer.ioError = transfer.ioError;
    answer.detail = transfer.errorDetail;
    answer.headers = &transfer.headers;
    const Resumable resumable{request, isIndex ? std::string() : transfer.validator, transfer.wholeLength,
                              transfer.resumedFrom + transfer.bodyBytes};
    const TransferError code = judgeAnswer(app.lastTransfer, answer, target, isIndex, resumable);
    if (code == TRANSFER_OK && connection->reusable) app.keptConnection = std::move(connection);
    connection.reset();
    return settleFile(app, answer.file, target, isIndex, resumable, code);
}

// Fetches serverPath into the target over the connection the last job kept, or a new one: the rest
// of a partial file when one can be resumed. A kept connection that the server closed before it
// answered is replaced by a new one, once; a refused resume asks for the whole file, once.
// The job's directory inside the mirror, made when missing: a batch checks a directory once for
// each run of its files there, any other job every time. Null when the guard refused it.
FileLock* jobDirectory(TransferContext& app, const std::string& inMirror, OwnedLock& ownDirectory) {
    DownloadBatch& batch = app.downloadBatch;
    if (batch.open && batch.checkedDirectory && batch.checkedPath == inMirror) return batch.checkedDirectory.get();
    OwnedLock directory = makeDirectoryInsideMirror(app.prefs->mirrorPath->c_str(), inMirror);
    if (!directory || !batch.open) {
        ownDirectory = std::move(directory);
        return ownDirectory.get();
    }
    batch.checkedPath = inMirror;
    batch.checkedDirectory = std::move(directory);
    return batch.checkedDirectory.get();
}

LONG runJob(TransferContext& app, ProgressCallback progress, const std::string& serverPath, JobTarget target,
            bool isIndex, const CodeSet& transferCodes) {
    app.lastTransfer.localPath = target.path();
    const std::optional<RepositoryServer> server = repositoryServer(app.prefs.get());
    if (!server) {
        app.lastTransfer.server = app.prefs && app.prefs->server ? *app.prefs->server : "";
        app.keptConnection.reset();
        return endJob(app, TRANSFER_UNKNOWN_HOST, connectPhaseCodes);
    }
    app.lastTransfer.server = serverText(*server);
    const std::string request = encodeRequestPath(serverPath);
    ConnectFailure failure;
    std::optional<HttpTransfer> transfer;
    transfer.emplace();
    OwnedConnection connection =
        takeKeptConnection(app, *server, progress, *transfer);
    bool onKeptConnection = connection != nullptr;
    if (!connection) connection = connectAnew(app, *server, progress, failure, *transfer);
    if (!connection) return endJob(app, failure.code, *failure.phase);
    // Nothing is created or written through a link that leads out of the mirror.
    OwnedLock ownDirectory;
    target.place = jobDirectory(app, target.inMirror, ownDirectory);
    if (!target.place) return endJob(app, TRANSFER_FILE_FAILED, transferCodes);

    const std::string partial = target.partialName();
    ResumeRequest resume = isIndex || !target.infoMayExist ? ResumeRequest{} : resumeOf(target, request);
    for (;;) {
        transfer->resume = resume;
        transfer->expectedLength = target.indexSize;
        app.resumedFrom = resume.offset;  // bytes on disk before any arrive, for the rate
        transfer->outputDirectory = target.place;
        transfer->index = target.index;
        httpGet(*transfer, serverPath.c_str(), partial.c_str(), progress);
        const TransferError code = transfer->error;
        const bool refused = code == TRANSFER_RESUME_REFUSED;
        const bool closedUnanswered = onKeptConnection && !transfer->answerStarted &&
                                      (code == TRANSFER_SEND_FAILED || code == TRANSFER_RECEIVE_FAILED);
        if (!refused && !closedUnanswered) break;
        // The whole file is asked for anew, on a new connection: the refusal's body was not read.
        if (refused) {
            forgetPartial(target);
            resume = ResumeRequest{};
        }
        onKeptConnection = false;
        transfer.emplace();
        connection.reset();
        connection = connectAnew(app, *server, progress, failure, *transfer);
        if (!connection) return endJob(app, failure.code, *failure.phase);
    }
    const TransferError code = finishTransfer(app, std::move(connection), *transfer, target, isIndex, request);
    // A directory that failed a file is checked anew for the next one.
    if (code != TRANSFER_OK && code != TRANSFER_STOPPED && app.downloadBatch.checkedDirectory.get() == target.place)
        app.downloadBatch.checkedDirectory.reset();
    return endJob(app, code, transferCodes);
}

// The target of a repository file in directory below the mirror.
JobTarget fileTarget(const std::string& mirrorPath, std::string_view directory, std::string_view name, bool partialsThere,
                     QUAD indexSize) {
    JobTarget target{mirrorPath, std::string(name), ""};
    if (!directory.empty()) {
        target.directory.append(directory).append("/");
        target.inMirror = directory;
    }
    target.infoMayExist = partialsThere;
    target.indexSize = indexSize;
    return target;
}

}  // namespace

LONG downloadIndex(TransferContext& app, ProgressCallback progress, IndexTransfer& index) {
    app.sizeHint = 100;
    app.lastTransfer = TransferReport{};
    index.notModified = index.tooLarge = false;
    if (index.maxTextBytes == 0) index.maxTextBytes = MAX_INDEX_TEXT_BYTES;
    index.text.clear();
    if (!app.prefs || !app.prefs->mirrorPath) return endJob(app, TRANSFER_FILE_FAILED, indexTransferCodes);
    JobTarget target{*app.prefs->mirrorPath, "FULLINDEX.readme", ""};
    target.index = &index;
    const LONG result = runJob(app, progress, "share/FULLINDEX.readme", target, true, indexTransferCodes);
    if (index.tooLarge) app.lastTransfer.notIndex = IndexVerdict::TooLarge;
    if (result != 1 || index.notModified) return result;
    // Only a text that reads as an index may take the saved one's place.
    app.lastTransfer.notIndex = checkIndexText(index.text.data(), index.text.size());
    if (app.lastTransfer.notIndex == IndexVerdict::Index) return 1;
    index.text = std::string();
    return endJob(app, TRANSFER_NOT_AN_INDEX, indexTransferCodes);
}

LONG keepFetchedIndex(TransferContext& app, const IndexTransfer& index) {
    if (!app.prefs || !app.prefs->mirrorPath) return endJob(app, TRANSFER_FILE_FAILED, indexTransferCodes);
    const std::string& mirrorPath = *app.prefs->mirrorPath;
    if (saveIndex(mirrorPath, index.text, index.etag, index.lastModified)) return 1;
    app.lastTransfer.localPath = mirrorPath + savedIndexName;
    app.lastTransfer.ioError = IoErr();
    return endJob(app, fileFailureCode(app.lastTransfer.ioError, TRANSFER_REPLACE_FAILED), indexTransferCodes);
}

LONG downloadIndex(TransferContext& app, ProgressCallback progress) {
    IndexTransfer index;
    const LONG result = downloadIndex(app, progress, index);
    return result == 1 ? keepFetchedIndex(app, index) : result;
}

LONG downloadFile(TransferContext& app, const char* dirPath, const char* name, ProgressCallback progress,
                  bool partialsThere, QUAD indexSize) {
    const std::string_view directory = dirPath ? dirPath : "";
    const std::string_view fileName = name ? name : "";
    app.lastTransfer = TransferReport{};
    // Nothing may be written outside the mirror path, whatever the index says.
    const std::optional<std::string> serverPath = serverPathOf(directory, fileName);
    if (!app.prefs || !app.prefs->mirrorPath || !serverPath) return endJob(app, TRANSFER_FILE_FAILED, {TRANSFER_FILE_FAILED});
    return runJob(app, progress, *serverPath, fileTarget(*app.prefs->mirrorPath, directory, fileName, partialsThere, indexSize),
                  false, fileTransferCodes);
}

bool prepareBatchFile(TransferContext& app, std::string_view directory, std::string_view name, bool partialsThere,
                      QUAD indexSize, BatchDirectory& place, BatchFileJob& job) {
    const std::optional<std::string> serverPath = serverPathOf(directory, name);
    if (!app.prefs || !app.prefs->mirrorPath || !serverPath) return false;
    job = BatchFileJob{};
    job.target = fileTarget(*app.prefs->mirrorPath, directory, name, partialsThere, indexSize);
    JobTarget& target = job.target;
    job.request = encodeRequestPath(*serverPath);
    // Nothing is created or written through a link that leads out of the mirror.
    if (!place.lock || place.inMirror != target.inMirror) {
        OwnedLock found = makeDirectoryInsideMirror(app.prefs->mirrorPath->c_str(), target.inMirror);
        if (!found) {
            place.lock.reset();
            return false;
        }
        place.inMirror = target.inMirror;
        place.lock = std::make_shared<OwnedLock>(std::move(found));
    }
    job.directory = place.lock;
    target.place = place.lock->get();
    return !partialsThere || resumeOf(target, job.request).offset == 0;
}

LONG finishBatchFile(TransferContext& app, BatchFileJob& job, const FinishedAnswer& answer,
                     const HttpConnection& connection, BatchDirectory& place) {
    app.lastTransfer = TransferReport{};
    app.lastTransfer.localPath = job.target.path();
    reportConnection(app.lastTransfer, connection);
    const Resumable resumable{job.request, answer.validator, answer.wholeLength, answer.bodyBytes};
    TransferError code = judgeAnswer(app.lastTransfer, answer, job.target, false, resumable);
    code = settleFile(app, answer.file, job.target, false, resumable, code);
    // A directory that failed a file is checked anew for the next one.
    if (code != TRANSFER_OK && code != TRANSFER_STOPPED && place.lock == job.directory) place.lock.reset();
    return endJob(app, code, fileTransferCodes);
}

OwnedConnection connectForBatch(TransferContext& app, ProgressCallback progress, bool mayTakeKept, TransferError& code) {
    const std::optional<RepositoryServer> server = repositoryServer(app.prefs.get());
    if (!server) {
        code = TRANSFER_UNKNOWN_HOST;
        return nullptr;
    }
    // The batch's exchanges are records of its own: this transfer only makes the connection.
    HttpTransfer transfer;
    if (mayTakeKept)
        if (OwnedConnection kept = takeKeptConnection(app, *server, progress, transfer)) return kept;
    app.lastTransfer = TransferReport{};
    ConnectFailure failure;
    OwnedConnection connection = connectAnew(app, *server, progress, failure, transfer);
    code = failure.code;
    return connection;
}

LONG failBatchFileUnconnected(TransferContext& app, const BatchFileJob& job, TransferError code) {
    app.lastTransfer.localPath = job.target.path();
    const std::optional<RepositoryServer> server = repositoryServer(app.prefs.get());
    app.lastTransfer.server = server ? serverText(*server) : app.prefs && app.prefs->server ? *app.prefs->server : "";
    const bool opening = code == TRANSFER_NO_SOCKET_LIBRARY || code == TRANSFER_NO_SOCKET_INTERFACE || code == TRANSFER_NO_SOCKET;
    return endJob(app, code, opening ? openPhaseCodes : connectPhaseCodes);
}
