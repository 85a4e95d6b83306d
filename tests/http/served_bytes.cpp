// The served-bytes case: a fresh mirror with an earlier file, the job against a scripted server, the checks.
#include "served_bytes.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "http/download_jobs.h"
#include "http/partial_download.h"
#include "http/transfer_limits.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket.h"
#include "platform/net/socket_testing.h"
#include "repository/partial_file.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

int stopAtCall = 0;
int callsSoFar = 0;

LONG stopWhenAsked(TransferContext*, QUAD, QUAD) { return ++callsSoFar == stopAtCall ? 1 : 0; }

// Only the repository server's own lookup is real; a redirect to any other name finds nothing.
void onlyTheServerIsFound() {
    std::vector<LONG> answers(16, HOST_NOT_FOUND);
    answers[0] = 0;
    socketTestingScriptResolver(answers);
}

const std::string& mirrorDirectory() {
    static const TempDir directory;
    static const std::string path = directory.path();
    return path;
}

// A partial file may stay only as a resumable pair beside the file job's target: its bytes, fewer
// than the whole, and the info that says what they are.
std::string findLeftovers(const std::string& directory) {
    std::error_code ignored;
    const std::string util = directory + "util/";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        const std::string name = entry.path().filename().string();
        if (!isPartialFileName(name)) continue;
        if (entry.path().parent_path().string() + "/" != util || !isPartialFileOf(name, "x.lha"))
            return "a stray partial file was left: " + entry.path().string();
    }
    const bool bytesLeft = std::filesystem::exists(util + partialFileName("x.lha"), ignored);
    const std::optional<PartialInfo> info = readPartialInfo(directoryLock(util).get(), "x.lha");
    if (!bytesLeft && !std::filesystem::exists(util + partialInfoName("x.lha"), ignored)) return "";
    if (!bytesLeft || !info) return "a partial file was left without its other half";
    const auto kept = std::filesystem::file_size(util + partialFileName("x.lha"), ignored);
    if (kept == 0 || static_cast<QUAD>(kept) >= info->length) return "a partial file was kept that holds no rest to ask for";
    return "";
}

}  // namespace

std::string replayServedBytes(const uint8_t* data, size_t size) {
    if (size < 2) return "";
    const bool index = (data[0] & 1) != 0;
    stopAtCall = data[0] >> 1;
    callsSoFar = 0;
    const LONG readSize = data[1] & 0x7f;
    const bool resumable = (data[1] & 0x80) != 0;
    const std::string answer(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string& mirror = mirrorDirectory();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(mirror, ignored)) std::filesystem::remove_all(entry, ignored);
    const std::string target = index ? mirror + "FULLINDEX.readme" : mirror + "util/x.lha";
    const std::string earlier = "the earlier file, whole";
    writeFile(target, earlier);
    // The first ten bytes of a 100-byte file under the validator "v1", for the job to resume.
    if (resumable && !index) {
        writeFile(mirror + "util/" + partialFileName("x.lha"), "0123456789");
        writePartialInfo(directoryLock(mirror + "util").get(), "x.lha", PartialInfo{"/share/util/x.lha", "\"v1\"", 100});
    }

    socketTestingReset();
    transferLimits() = TransferLimits{};
    if (readSize > 0) socketTestingSplitReads(std::vector<LONG>(4096, readSize));
    dosCaptureConsole(true);
    dosTakeConsole();

    // A second job follows on the same record, answered well: whatever the first answer left on
    // the connection must not reach it.
    const std::string following = "the following file";
    LONG result = 0;
    LONG followingResult = 0;
    std::string console;
    {
        // One server for every case: a port a case would run the loopback out of ports at the fuzzer's pace.
        static ScriptServer server({});
        // A job that asks again (a refused resume) takes one of the two good answers.
        server.replaceAnswers({{answer, ScriptedAnswer::After::Close},
                               {contentLengthResponse(following), ScriptedAnswer::After::Close},
                               {contentLengthResponse(following)}});
        auto app = makeApp(mirror, loopbackServer(server.port()));
        onlyTheServerIsFound();
        result = index ? downloadIndex(*app, stopWhenAsked) : downloadFile(*app, "util", "x.lha", stopWhenAsked);
        console = dosTakeConsole();
        socketTestingSplitReads({});
        onlyTheServerIsFound();
        followingResult = downloadFile(*app, "util", "y.lha", nullptr);
    }

    if (result < -1 || result > 1) return "the job returned " + std::to_string(result);
    const std::optional<std::string> now = readFile(target);
    if (!now) return "the target is gone";
    if (result != 1 && *now != earlier) return "a failed job changed the earlier file";
    if (result == 1 && *now == earlier && answer.find(earlier) == std::string::npos)
        return "a job that succeeded left the earlier file";
    if (std::string leftover = findLeftovers(mirror); !leftover.empty()) return leftover;
    if (socketTestingOpenSockets() != 0) return "a socket was left open";
    if (socketTestingLibraryOpenCount() != 0) return "the socket library was left open";
    if (!console.empty() && (console.back() != '\n' || console.find('\n') != console.size() - 1))
        return "the console got more than one line: " + console;
    if (result != 0 && !console.empty()) return "a job that did not fail printed " + console;
    if (followingResult != 1 || readFile(mirror + "util/y.lha") != following)
        return "the job that followed did not get its file: " + dosTakeConsole();
    return "";
}
