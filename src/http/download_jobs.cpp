// downloadIndex and downloadFile, with the codes each phase reports on the console and the job's report.
#include "http/download_jobs.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "http/http_connection.h"
#include "http/http_get.h"
#include "http/repository_server.h"
#include "http/transfer_report.h"
#include "repository/mirror_guard.h"
#include "repository/partial_file.h"

namespace {

// The codes a job reports after a phase; the others end it silently.
using CodeSet = std::initializer_list<TransferError>;
const CodeSet openPhaseCodes = {TRANSFER_NO_MEMORY, TRANSFER_NO_SOCKET_LIBRARY, TRANSFER_NO_SOCKET};
const CodeSet connectPhaseCodes = {TRANSFER_NO_MEMORY, TRANSFER_UNKNOWN_HOST, TRANSFER_NO_CONNECTION};
const CodeSet indexTransferCodes = {TRANSFER_NO_MEMORY,   TRANSFER_NO_SOCKET_LIBRARY, TRANSFER_NO_SOCKET,
                                    TRANSFER_UNKNOWN_HOST, TRANSFER_NO_CONNECTION,     TRANSFER_SEND_FAILED,
                                    TRANSFER_RECEIVE_FAILED, TRANSFER_NO_CONTENT,      TRANSFER_BAD_REQUEST,
                                    TRANSFER_FORBIDDEN,    TRANSFER_NOT_FOUND,         TRANSFER_TIMEOUT,
                                    TRANSFER_NO_CONTENT_LENGTH, TRANSFER_FILE_FAILED,  TRANSFER_SERVER_ERROR,
                                    TRANSFER_TOO_MANY_REDIRECTS, TRANSFER_DISK_FULL,   TRANSFER_WRITE_PROTECTED,
                                    TRANSFER_WRITE_FAILED, TRANSFER_REPLACE_FAILED,    TRANSFER_NOT_AN_INDEX};
const CodeSet fileTransferCodes = {TRANSFER_NO_MEMORY,      TRANSFER_SEND_FAILED,      TRANSFER_RECEIVE_FAILED,
                                   TRANSFER_NO_CONTENT,     TRANSFER_BAD_REQUEST,      TRANSFER_FORBIDDEN,
                                   TRANSFER_NOT_FOUND,      TRANSFER_TIMEOUT,          TRANSFER_NO_CONTENT_LENGTH,
                                   TRANSFER_FILE_FAILED,    TRANSFER_SERVER_ERROR,     TRANSFER_TOO_MANY_REDIRECTS,
                                   TRANSFER_DISK_FULL,      TRANSFER_WRITE_PROTECTED,  TRANSFER_WRITE_FAILED,
                                   TRANSFER_REPLACE_FAILED};

void reportFailure(TransferError code, const CodeSet& reported) {
    for (TransferError candidate : reported) {
        if (candidate == code) {
            if (const char* line = transferConsoleLine(code)) PutStr(line);
            return;
        }
    }
}

// Ends a job with its code: the report keeps it, the console gets the line the phase prints.
LONG endJob(AppContext& app, TransferError code, const CodeSet& reported) {
    app.lastTransfer.code = code;
    if (code == TRANSFER_OK) return 1;
    if (code == TRANSFER_STOPPED) return -1;
    reportFailure(code, reported);
    return 0;
}

// Where a job's file goes: the directory part (with its trailing '/' or ':') and the file's name.
struct JobTarget {
    std::string directory;
    std::string name;
    std::string inMirror;  // its path below the mirror, made once the server is reached; empty: the mirror itself

    std::string path() const { return directory + name; }
    std::string partialPath() const { return directory + partialFileName(name); }
};

// Why a connection could not be had: the code and the phase whose console lines apply.
struct ConnectFailure {
    TransferError code = TRANSFER_OK;
    const CodeSet* phase = &connectPhaseCodes;
};

void prepareForJob(HttpConnection& connection, AppContext& app, ProgressCallback progress) {
    connection.owner = &app;
    connection.progress = progress;
    connection.redirectsFollowed = 0;
    connection.shownCurrent = 0;
    connection.shownMaximum = -1;
    connection.lastProgressCall = std::chrono::steady_clock::now();
}

// A new connection to the server, opened and connected; null after a failure.
OwnedConnection connectAnew(AppContext& app, const RepositoryServer& server, ProgressCallback progress,
                            ConnectFailure& failure) {
    OwnedConnection connection = newConnection();
    prepareForJob(*connection, app, progress);
    openConnection(*connection);
    if (connection->error != TRANSFER_OK) {
        failure = {connection->error, &openPhaseCodes};
        return nullptr;
    }
    if (connectToHost(*connection, server.host.c_str(), server.port) != 0) {
        failure = {connection->error, &connectPhaseCodes};
        return nullptr;
    }
    return connection;
}

// The connection the last job left open, when it leads to the same server and the server has
// neither closed it nor sent anything since; null otherwise.
OwnedConnection takeKeptConnection(AppContext& app, const RepositoryServer& server, ProgressCallback progress) {
    OwnedConnection kept = std::move(app.keptConnection);
    if (!kept || kept->hostName != server.host || kept->port != server.port || !isConnectionQuiet(*kept))
        return nullptr;
    prepareForJob(*kept, app, progress);
    kept->error = TRANSFER_OK;
    return kept;
}

bool declaresWebPage(const HeaderList& headers) {
    const HeaderField* type = findHeader(headers, HeaderKind::ContentType);
    if (!type) return false;
    const std::string_view mediaType = mediaTypeOf(type->text);
    return equalIgnoringCase(mediaType, "text/html") || equalIgnoringCase(mediaType, "application/xhtml+xml");
}

// Closes a complete partial file once every byte written has left for the file system, and made
// it durable unless a batch does that for all its files at once; the file must hold as many
// bytes as arrived. Any failure is the transfer's.
TransferError closeWholeFile(FileHandle* file, QUAD bytes, bool durableNow, TransferReport& report) {
    FileInfoBlock info;
    const bool durable = (durableNow ? SyncFile(file) : Flush(file)) && ExamineFH(file, &info);
    LONG reason = durable ? 0 : IoErr();
    const bool closed = Close(file);
    if (durable && !closed) reason = IoErr();
    if (reason != 0) {
        report.ioError = reason;
        return fileFailureCode(reason, TRANSFER_WRITE_FAILED);
    }
    return info.fib_Size == bytes ? TRANSFER_OK : TRANSFER_WRITE_FAILED;
}

// Ends the GET: the report is filled, the connection kept for the next job while the server
// keeps it alive, and the partial file put in place of the target only when it is complete and
// durable (by a batch, when one is open), so that a failed or stopped download leaves an earlier
// file as it was. The job's code.
TransferError finishTransfer(AppContext& app, OwnedConnection connection, const JobTarget& target, bool isIndex) {
    TransferReport& report = app.lastTransfer;
    TransferError code = connection->error;
    FileHandle* file = connection->outputFile;
    connection->outputFile = nullptr;
    if (connection->hostName) report.server = serverText(*connection->hostName, connection->port);
    report.bytes = connection->bodyBytes;
    report.httpStatus = connection->httpStatus;
    report.ioError = connection->ioError;
    // A captive portal or a moved site answers with a page, which would make every file Obsolete.
    if (code == TRANSFER_OK && isIndex && declaresWebPage(*connection->headers)) code = TRANSFER_NOT_AN_INDEX;
    if (code == TRANSFER_OK && connection->reusable) app.keptConnection = std::move(connection);
    connection.reset();
    if (!file) return code;
    const std::string partial = target.partialPath();
    DownloadBatch& batch = app.downloadBatch;
    const bool batched = batch.open && !isIndex;
    // A file of the batch fetched again has just been written anew; only its last download counts.
    if (batched) std::erase_if(batch.files, [&](const PendingFile& pending) { return pending.partialPath == partial; });
    if (code == TRANSFER_OK)
        code = closeWholeFile(file, report.bytes, !batched, report);
    else
        Close(file);
    if (code == TRANSFER_OK && batched) {
        batch.files.push_back({partial, target.path()});
        return code;
    }
    if (code == TRANSFER_OK && !Rename(partial.c_str(), target.path().c_str())) {
        report.ioError = IoErr();
        code = TRANSFER_REPLACE_FAILED;
    }
    if (code != TRANSFER_OK) DeleteFile(partial.c_str());
    return code;
}

// Fetches serverPath into the target over the connection the last job kept, or a new one; a kept
// connection that the server closed before it answered is replaced by a new one, once.
LONG runJob(AppContext& app, ProgressCallback progress, const std::string& serverPath, const JobTarget& target,
            bool isIndex, const CodeSet& transferCodes) {
    app.lastTransfer.localPath = target.path();
    const std::optional<RepositoryServer> server = repositoryServer(app.prefs.get());
    if (!server) {
        app.lastTransfer.server = app.prefs && app.prefs->server ? *app.prefs->server : "";
        app.keptConnection.reset();
        return endJob(app, TRANSFER_UNKNOWN_HOST, connectPhaseCodes);
    }
    app.lastTransfer.server = serverText(server->host, server->port);
    ConnectFailure failure;
    OwnedConnection connection = takeKeptConnection(app, *server, progress);
    const bool reused = connection != nullptr;
    if (!connection) connection = connectAnew(app, *server, progress, failure);
    if (!connection) return endJob(app, failure.code, *failure.phase);
    // Nothing is created or written through a link that leads out of the mirror.
    if (!target.inMirror.empty() && !makeDirectoryInsideMirror(app.prefs->mirrorPath->c_str(), target.inMirror))
        return endJob(app, TRANSFER_FILE_FAILED, transferCodes);

    const std::string partial = target.partialPath();
    httpGet(*connection, serverPath.c_str(), partial.c_str(), progress);
    const TransferError first = connection->error;
    if (reused && !connection->answerStarted && (first == TRANSFER_SEND_FAILED || first == TRANSFER_RECEIVE_FAILED)) {
        connection.reset();
        connection = connectAnew(app, *server, progress, failure);
        if (!connection) return endJob(app, failure.code, *failure.phase);
        httpGet(*connection, serverPath.c_str(), partial.c_str(), progress);
    }
    return endJob(app, finishTransfer(app, std::move(connection), target, isIndex), transferCodes);
}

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

}  // namespace

LONG downloadIndex(AppContext& app, ProgressCallback progress) {
    app.sizeHint = 100;
    app.lastTransfer = TransferReport{};
    if (!app.prefs || !app.prefs->mirrorPath) return endJob(app, TRANSFER_FILE_FAILED, indexTransferCodes);
    const JobTarget target{*app.prefs->mirrorPath, "FULLINDEX.readme", ""};
    return runJob(app, progress, "share/FULLINDEX.readme", target, true, indexTransferCodes);
}

LONG downloadFile(AppContext& app, const char* dirPath, const char* name, ProgressCallback progress) {
    const std::string_view directory = dirPath ? dirPath : "";
    const std::string_view fileName = name ? name : "";
    app.lastTransfer = TransferReport{};
    // Nothing may be written outside the mirror path, whatever the index says.
    if (!app.prefs || !app.prefs->mirrorPath || !isSafeComponent(fileName) ||
        (!directory.empty() && !isSafeDirectoryPath(directory)))
        return endJob(app, TRANSFER_FILE_FAILED, {TRANSFER_FILE_FAILED});
    std::string serverPath = "share/";
    JobTarget target{*app.prefs->mirrorPath, std::string(fileName), ""};
    if (!directory.empty()) {
        serverPath.append(directory).append("/");
        target.directory.append(directory).append("/");
        target.inMirror = directory;
    }
    serverPath.append(fileName);
    return runJob(app, progress, serverPath, target, false, fileTransferCodes);
}
