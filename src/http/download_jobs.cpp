// downloadIndex and downloadFile, with the codes each phase reports on the console and the job's report.
#include "http/download_jobs.h"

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
                                    TRANSFER_TOO_MANY_REDIRECTS};
const CodeSet fileTransferCodes = {TRANSFER_NO_MEMORY,      TRANSFER_SEND_FAILED,      TRANSFER_RECEIVE_FAILED,
                                   TRANSFER_NO_CONTENT,     TRANSFER_BAD_REQUEST,      TRANSFER_FORBIDDEN,
                                   TRANSFER_NOT_FOUND,      TRANSFER_TIMEOUT,          TRANSFER_NO_CONTENT_LENGTH,
                                   TRANSFER_FILE_FAILED,    TRANSFER_SERVER_ERROR,     TRANSFER_TOO_MANY_REDIRECTS};

void reportFailure(TransferError code, const CodeSet& reported) {
    for (TransferError candidate : reported) {
        if (candidate == code) {
            if (const char* line = transferConsoleLine(code)) PutStr(line);
            return;
        }
    }
}

struct ConnectionRelease {
    void operator()(HttpConnection* connection) const {
        closeConnection(*connection);
        delete connection;
    }
};
using OwnedConnection = std::unique_ptr<HttpConnection, ConnectionRelease>;

// Ends a job with its code: the report keeps it, the console gets the line the phase prints.
LONG endJob(AppContext& app, TransferError code, const CodeSet& reported) {
    app.lastTransfer.code = code;
    if (code == TRANSFER_OK) return 1;
    if (code == TRANSFER_STOPPED) return -1;
    reportFailure(code, reported);
    return 0;
}

// Opens and connects a job's connection to the repository server; null after ending the job
// with the failure (its result in failedResult).
OwnedConnection connectJob(AppContext& app, LONG& failedResult) {
    const std::optional<RepositoryServer> server = repositoryServer(app.prefs.get());
    if (server)
        app.lastTransfer.server = serverText(server->host, server->port);
    else if (app.prefs && app.prefs->server)
        app.lastTransfer.server = *app.prefs->server;
    OwnedConnection connection(new HttpConnection);
    openConnection(*connection);
    if (connection->error != TRANSFER_OK) {
        failedResult = endJob(app, connection->error, openPhaseCodes);
        return nullptr;
    }
    connection->owner = &app;
    if (!server) {
        failedResult = endJob(app, TRANSFER_UNKNOWN_HOST, connectPhaseCodes);
        return nullptr;
    }
    if (connectToHost(*connection, server->host.c_str(), server->port) != 0) {
        failedResult = endJob(app, connection->error, connectPhaseCodes);
        return nullptr;
    }
    return connection;
}

// A name beside the target that no download of it uses yet, for the body while it arrives.
std::string partialFileName(const std::string& target) {
    std::string candidate = target + ".part";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        FileLock* existing = Lock(candidate.c_str(), ACCESS_READ);
        if (!existing) break;
        UnLock(existing);
        candidate = target + ".part" + std::to_string(attempt);
    }
    return candidate;
}

// Runs the GET into a partial file and puts it in place of target only when it is complete, so a
// failed or stopped download leaves an earlier file as it was. The TransferError of the transfer.
TransferError fetchInto(OwnedConnection connection, const char* serverPath, const std::string& target,
                        ProgressCallback progress, TransferReport& report) {
    const std::string partial = partialFileName(target);
    httpGet(*connection, serverPath, partial.c_str(), progress);
    TransferError code = connection->error;
    const bool created = connection->outputFile != nullptr;
    if (connection->hostName) report.server = serverText(*connection->hostName, connection->port);
    report.bytes = connection->bodyBytes;
    report.httpStatus = connection->httpStatus;
    report.ioError = connection->ioError;
    connection.reset();
    if (code == TRANSFER_OK && created && !Rename(partial.c_str(), target.c_str())) code = TRANSFER_FILE_FAILED;
    if (code != TRANSFER_OK && created) DeleteFile(partial.c_str());
    return code;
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

void ensureDirectory(const std::string& directory) {
    if (FileLock* lock = Lock(directory.c_str(), ACCESS_READ)) {
        UnLock(lock);
        return;
    }
    if (FileLock* created = CreateDirTree(directory.c_str())) UnLock(created);
}

}  // namespace

LONG downloadIndex(AppContext& app, ProgressCallback progress) {
    app.sizeHint = 100;
    app.lastTransfer = TransferReport{};
    if (!app.prefs || !app.prefs->mirrorPath) return endJob(app, TRANSFER_FILE_FAILED, indexTransferCodes);
    const std::string target = *app.prefs->mirrorPath + "FULLINDEX.readme";
    app.lastTransfer.localPath = target;
    LONG failed = 0;
    OwnedConnection connection = connectJob(app, failed);
    if (!connection) return failed;
    const TransferError code =
        fetchInto(std::move(connection), "share/FULLINDEX.readme", target, progress, app.lastTransfer);
    return endJob(app, code, indexTransferCodes);
}

LONG downloadFile(AppContext& app, const char* dirPath, const char* name, ProgressCallback progress) {
    const std::string_view directory = dirPath ? dirPath : "";
    const std::string_view fileName = name ? name : "";
    app.lastTransfer = TransferReport{};
    // Nothing may be written outside the mirror path, whatever the index says.
    if (!app.prefs || !app.prefs->mirrorPath || !isSafeComponent(fileName) ||
        (!directory.empty() && !isSafeDirectoryPath(directory)))
        return endJob(app, TRANSFER_FILE_FAILED, {TRANSFER_FILE_FAILED});
    const std::string& mirrorPath = *app.prefs->mirrorPath;
    app.lastTransfer.localPath = mirrorPath + (directory.empty() ? "" : std::string(directory) + "/") + std::string(fileName);
    LONG failed = 0;
    OwnedConnection connection = connectJob(app, failed);
    if (!connection) return failed;

    std::string serverPath = "share/";
    std::string target = mirrorPath;
    if (!directory.empty()) {
        serverPath.append(directory).append("/");
        target.append(directory);
        ensureDirectory(target);
        target.append("/");
    }
    serverPath.append(fileName);
    target.append(fileName);
    const TransferError code = fetchInto(std::move(connection), serverPath.c_str(), target, progress, app.lastTransfer);
    return endJob(app, code, fileTransferCodes);
}
