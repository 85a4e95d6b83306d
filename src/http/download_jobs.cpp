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
OwnedConnection connectJob(AppContext& app, ProgressCallback progress, LONG& failedResult) {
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
    connection->progress = progress;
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

// Where a job's file goes: the directory part (with its trailing '/' or ':') and the file's name.
struct JobTarget {
    std::string directory;
    std::string name;

    std::string path() const { return directory + name; }
    std::string partialPath() const { return directory + partialFileName(name); }
};

bool declaresWebPage(const HeaderList& headers) {
    const HeaderField* type = findHeader(headers, HeaderKind::ContentType);
    if (!type) return false;
    std::string mediaType = type->text.substr(0, type->text.find(';'));
    while (!mediaType.empty() && (mediaType.back() == ' ' || mediaType.back() == '\t')) mediaType.pop_back();
    for (char& byte : mediaType) {
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    }
    return mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

// Makes a complete partial file durable and closes it: every byte written is on disk, and as
// many as arrived. Any failure is the transfer's.
TransferError closeWholeFile(FileHandle* file, QUAD bytes, TransferReport& report) {
    FileInfoBlock info;
    const bool durable = SyncFile(file) && ExamineFH(file, &info);
    LONG reason = durable ? 0 : IoErr();
    const bool closed = Close(file);
    if (durable && !closed) reason = IoErr();
    if (reason != 0) {
        report.ioError = reason;
        return fileFailureCode(reason, TRANSFER_WRITE_FAILED);
    }
    return info.fib_Size == bytes ? TRANSFER_OK : TRANSFER_WRITE_FAILED;
}

// Runs the GET into the target's partial file and puts that in place of the target only when it
// is complete and durable, so a failed or stopped download leaves an earlier file as it was. The
// TransferError of the job.
TransferError fetchInto(OwnedConnection connection, const char* serverPath, const JobTarget& target, bool isIndex,
                        ProgressCallback progress, TransferReport& report) {
    const std::string partial = target.partialPath();
    httpGet(*connection, serverPath, partial.c_str(), progress);
    TransferError code = connection->error;
    FileHandle* file = connection->outputFile;
    connection->outputFile = nullptr;
    if (connection->hostName) report.server = serverText(*connection->hostName, connection->port);
    report.bytes = connection->bodyBytes;
    report.httpStatus = connection->httpStatus;
    report.ioError = connection->ioError;
    // A captive portal or a moved site answers with a page, which would make every file Obsolete.
    if (code == TRANSFER_OK && isIndex && declaresWebPage(*connection->headers)) code = TRANSFER_NOT_AN_INDEX;
    connection.reset();
    if (!file) return code;
    if (code == TRANSFER_OK)
        code = closeWholeFile(file, report.bytes, report);
    else
        Close(file);
    if (code == TRANSFER_OK && !Rename(partial.c_str(), target.path().c_str())) {
        report.ioError = IoErr();
        code = TRANSFER_REPLACE_FAILED;
    }
    if (code != TRANSFER_OK) DeleteFile(partial.c_str());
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

}  // namespace

LONG downloadIndex(AppContext& app, ProgressCallback progress) {
    app.sizeHint = 100;
    app.lastTransfer = TransferReport{};
    if (!app.prefs || !app.prefs->mirrorPath) return endJob(app, TRANSFER_FILE_FAILED, indexTransferCodes);
    const JobTarget target{*app.prefs->mirrorPath, "FULLINDEX.readme"};
    app.lastTransfer.localPath = target.path();
    LONG failed = 0;
    OwnedConnection connection = connectJob(app, progress, failed);
    if (!connection) return failed;
    const TransferError code =
        fetchInto(std::move(connection), "share/FULLINDEX.readme", target, true, progress, app.lastTransfer);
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
    OwnedConnection connection = connectJob(app, progress, failed);
    if (!connection) return failed;

    std::string serverPath = "share/";
    JobTarget target{mirrorPath, std::string(fileName)};
    if (!directory.empty()) {
        serverPath.append(directory).append("/");
        target.directory.append(directory);
        // Nothing is created or written through a link that leads out of the mirror.
        if (!makeDirectoryInsideMirror(mirrorPath.c_str(), directory)) return endJob(app, TRANSFER_FILE_FAILED, fileTransferCodes);
        target.directory.append("/");
    }
    serverPath.append(fileName);
    const TransferError code =
        fetchInto(std::move(connection), serverPath.c_str(), target, false, progress, app.lastTransfer);
    return endJob(app, code, fileTransferCodes);
}
