// Resumable downloads: a broken or stopped download keeps its bytes and validator, the next one asks
// for the rest and appends only what continues the file exactly; every pitfall starts over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "http/download_jobs.h"
#include "http/partial_download.h"
#include "http/transfer_report.h"
#include "platform/dos/dos_testing.h"
#include "platform/net/socket_testing.h"
#include "repository/partial_file.h"
#include "repository/repo_tree.h"
#include "script_server.h"
#include "transfer_fixture.h"

namespace {

using After = ScriptedAnswer::After;

std::string archiveBytes() {
    std::mt19937 generator(42);
    std::string bytes(1000, '\0');
    for (char& byte : bytes) byte = static_cast<char>('a' + generator() % 26);
    return bytes;
}

const std::string whole = archiveBytes();

// A 200 for the whole archive that breaks off after cut bytes of the body.
ScriptedAnswer brokenOff(size_t cut, const std::string& validatorLines = "ETag: \"v1\"\r\n") {
    return {"HTTP/1.1 200 OK\r\n" + validatorLines + "Content-Length: 1000\r\n\r\n" + whole.substr(0, cut),
            After::Close};
}

std::string partialAnswer(const std::string& range, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\n" + extra + "Content-Range: " + range +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string wholeAnswer(const std::string& etag = "\"v1\"") {
    return "HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: 1000\r\n\r\n" + whole;
}

std::string headerOf(const std::string& request, const std::string& name) {
    const size_t start = request.find("\r\n" + name + ": ");
    if (start == std::string::npos) return "";
    const size_t value = start + name.size() + 4;
    return request.substr(value, request.find("\r\n", value) - value);
}

class ResumeTest : public TransferTest {
protected:
    TempDir mirror;
    std::string directory() const { return mirror.path() + "util/"; }
    std::vector<std::string> leftovers() const { return listDirectory(directory()); }
};

TEST_F(ResumeTest, ABrokenDownloadKeepsItsBytesAndTheNextAsksForTheRestAndAppendsIt) {
    ScriptServer server({brokenOff(600), {partialAnswer("bytes 600-999/1000", whole.substr(600))}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    EXPECT_EQ(dosTakeConsole(), "util/x.lha: Read error\n");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{partialInfoName("x.lha"), partialFileName("x.lha")}));
    EXPECT_EQ(readFile(directory() + partialFileName("x.lha")), whole.substr(0, 600));

    progressCalls().clear();
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1);
    const std::vector<std::string> requests = server.requests(2);
    EXPECT_EQ(headerOf(requests[0], "Range"), "");
    EXPECT_EQ(headerOf(requests[1], "Range"), "bytes=600-");
    EXPECT_EQ(headerOf(requests[1], "If-Range"), "\"v1\"");
    EXPECT_EQ(readFile(directory() + "x.lha"), whole);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"x.lha"});
    ASSERT_FALSE(progressCalls().empty());
    EXPECT_EQ(progressCalls().front(), std::make_pair(LONG{1000}, LONG{-1})) << "the gauge counts the kept bytes";
    EXPECT_EQ(dosTakeConsole(), "");
}

// A resumed download counts the bytes that arrived in it; the whole file is what the index holds it against.
TEST_F(ResumeTest, AResumedFileIsHeldAgainstTheIndexAsAWholeAndCountsOnlyItsNewBytes) {
    ScriptServer server({brokenOff(600), {partialAnswer("bytes 600-999/1000", whole.substr(600))}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress, true, 1000), 0);
    EXPECT_EQ(app->lastTransfer.bytes, 600);
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress, true, 1000), 1);
    EXPECT_EQ(headerOf(server.requests(2)[1], "Range"), "bytes=600-");
    EXPECT_EQ(app->lastTransfer.bytes, 400);
    EXPECT_EQ(app->lastTransfer.fileBytes, 1000);
    EXPECT_EQ(readFile(directory() + "x.lha"), whole);
    dosTakeConsole();
}

// The index now gives the file another size: the kept start belongs to an older file, the whole
// one is asked for, and the server's old file is refused.
TEST_F(ResumeTest, APartialFileOfAnotherSizeThanTheIndexsIsNotResumedAndNotKept) {
    ScriptServer server({brokenOff(600), {wholeAnswer()}});
    writeFile(directory() + "x.lha", "the earlier file");
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress, true, 1000), 0);
    ASSERT_EQ(leftovers().size(), 3u) << "the start of the file is kept to resume";
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress, true, 1200), 0);
    EXPECT_EQ(headerOf(server.requests(2)[1], "Range"), "");
    EXPECT_EQ(transferFailureText(app->lastTransfer), "Size differs from the index: 1,000 bytes, the index says 1,200");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"x.lha"});
    EXPECT_EQ(readFile(directory() + "x.lha"), "the earlier file");
    dosTakeConsole();
}

TEST_F(ResumeTest, EveryAnswerThatDoesNotContinueTheFileExactlyStartsItOver) {
    const struct {
        std::vector<ScriptedAnswer> second;  // the answers after the broken download
        size_t requests;                     // how many requests the second download makes
        const char* why;
        std::string keptUnder = "ETag: \"v1\"\r\n";  // the validator the broken download was sent with
    } cases[] = {
        {{{wholeAnswer()}}, 1, "a server that ignores Range answers 200"},
        {{{partialAnswer("bytes 0-999/1000", whole)}, {wholeAnswer()}}, 2, "a 206 that starts before N"},
        {{{partialAnswer("bytes 600-1199/1200", whole.substr(600) + std::string(200, 'z'))}, {wholeAnswer()}}, 2,
         "a wrong total"},
        {{{"HTTP/1.1 206 Partial Content\r\nETag: \"v2\"\r\nContent-Range: bytes 600-999/1000\r\nContent-Length: 400\r\n\r\n" +
           whole.substr(600)},
          {wholeAnswer("\"v2\"")}},
         2, "a changed validator"},
        {{{"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\n\r\n"},
          {wholeAnswer()}},
         2, "416"},
        {{{"HTTP/1.1 304 Not Modified\r\n\r\n"}, {wholeAnswer()}}, 2, "304"},
        {{{"HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes 600-999/1000\r\nContent-Length: 300\r\n\r\n" +
           whole.substr(600, 300)},
          {wholeAnswer()}},
         2, "a length that is not the rest"},
        {{{"HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=x\r\nContent-Length: 400\r\n\r\n" +
           whole.substr(600)},
          {wholeAnswer()}},
         2, "no Content-Range"},
        {{{"HTTP/1.1 206 Partial Content\r\nLast-Modified: Sun, 20 Dec 2026 10:00:00 GMT\r\n"
           "Content-Range: bytes 600-999/1000\r\nContent-Length: 400\r\n\r\n" + whole.substr(600)},
          {wholeAnswer()}},
         2, "a validator of another kind, from a server that ignores If-Range"},
        {{{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 600-999/1000\r\nContent-Length: 400\r\n\r\n" +
           whole.substr(600)},
          {wholeAnswer()}},
         2, "no validator"},
        {{{partialAnswer("bytes 600-999/1000", whole.substr(600))}, {wholeAnswer()}},
         2, "an ETag where the partial was kept under its date",
         "Last-Modified: Sun, 20 Dec 2026 10:00:00 GMT\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptedAnswer> answers = {brokenOff(600, c.keptUnder)};
        answers.insert(answers.end(), c.second.begin(), c.second.end());
        ScriptServer server(answers);
        TempDir where;
        writeFile(where.path() + "util/x.lha", "the earlier file");
        auto app = makeApp(where.path(), loopbackServer(server.port()));
        EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0) << c.why;
        EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1) << c.why;
        EXPECT_EQ(readFile(where.path() + "util/x.lha"), whole) << c.why;
        EXPECT_EQ(listDirectory(where.path() + "util"), std::vector<std::string>{"x.lha"}) << c.why;
        const std::vector<std::string> requests = server.requests(1 + c.requests);
        ASSERT_EQ(requests.size(), 1 + c.requests) << c.why;
        EXPECT_EQ(headerOf(requests.back(), "Range"), c.requests == 1 ? "bytes=600-" : "") << c.why;
        dosTakeConsole();
    }
}

TEST_F(ResumeTest, AStopDuringTheRestKeepsWhatArrivedForTheNextDownload) {
    const std::string rest = partialAnswer("bytes 600-999/1000", whole.substr(600));
    ScriptServer server({brokenOff(600), {rest}, {partialAnswer("bytes 700-999/1000", whole.substr(700))}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    socketTestingSplitReads({static_cast<LONG>(rest.size() - 400), 100, 100});
    progressCalls().clear();
    stopAtProgressCall(1);
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), -1);
    EXPECT_EQ(readFile(directory() + partialFileName("x.lha")), whole.substr(0, 700));
    stopAtProgressCall(0);
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1);
    EXPECT_EQ(headerOf(server.requests(3)[2], "Range"), "bytes=700-");
    EXPECT_EQ(readFile(directory() + "x.lha"), whole);
}

TEST_F(ResumeTest, TheValidatorIsAStrongETagElseTheDateAndWithoutOneNothingIsKept) {
    const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
    const struct {
        std::string validatorLines;
        std::string ifRange;  // empty: nothing kept
    } cases[] = {
        {"ETag: \"v1\"\r\nLast-Modified: " + date + "\r\n", "\"v1\""},
        {"Last-Modified: " + date + "\r\n", date},
        {"ETag: W/\"weak\"\r\nLast-Modified: " + date + "\r\n", date},
        {"ETag: W/\"weak\"\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        ScriptServer server({brokenOff(600, c.validatorLines), {wholeAnswer()}});
        TempDir where;
        auto app = makeApp(where.path(), loopbackServer(server.port()));
        EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0) << c.validatorLines;
        EXPECT_EQ(listDirectory(where.path() + "util").size(), c.ifRange.empty() ? 0u : 2u) << c.validatorLines;
        EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1) << c.validatorLines;
        EXPECT_EQ(headerOf(server.requests(2)[1], "If-Range"), c.ifRange) << c.validatorLines;
        EXPECT_EQ(readFile(where.path() + "util/x.lha"), whole);
        dosTakeConsole();
    }
}

TEST_F(ResumeTest, APartialFileOfAnotherRequestOrWithoutItsInfoIsNotResumed) {
    ScriptServer server({{wholeAnswer()}, {wholeAnswer()}});
    writeFile(directory() + partialFileName("x.lha"), whole.substr(0, 600));
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1);
    writeFile(directory() + partialFileName("y.lha"), whole.substr(0, 600));
    ASSERT_TRUE(writePartialInfo(directoryLock(directory()).get(), "y.lha", PartialInfo{"/share/util/other.lha", "\"v1\"", 1000}));
    EXPECT_EQ(downloadFile(*app, "util", "y.lha", recordProgress), 1);
    for (const std::string& request : server.requests(2)) EXPECT_EQ(headerOf(request, "Range"), "");
    EXPECT_EQ(readFile(directory() + "y.lha"), whole);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"x.lha", "y.lha"}));
}

TEST_F(ResumeTest, AFullDiskKeepsTheBytesThatReachedItWholeAndTheNextDownloadAsksForTheRest) {
    std::mt19937 generator(7);
    std::string big(1'000'000, '\0');
    for (char& byte : big) byte = static_cast<char>('a' + generator() % 26);
    const std::string head = "HTTP/1.1 200 OK\r\nETag: \"big\"\r\nContent-Length: 1000000\r\n\r\n";
    auto rest = [&](QUAD from) {
        return "HTTP/1.1 206 Partial Content\r\nETag: \"big\"\r\nContent-Range: bytes " + std::to_string(from) +
               "-999999/1000000\r\nContent-Length: " + std::to_string(1'000'000 - from) + "\r\n\r\n" +
               big.substr(static_cast<size_t>(from));
    };
    // The third answer ignores the Range the next download sends and gives the whole file.
    ScriptServer server({{head + big.substr(0, 300'000), After::Close}, {rest(300'000)}, {head + big}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    const std::string partial = directory() + partialFileName("x.lha");
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    ASSERT_EQ(readFile(partial), big.substr(0, 300'000));

    // The disk fills at 600,000 bytes while the rest arrives.
    dosLimitFileSpace(partial, 600'000);
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    dosLimitFileSpace(partial, -1);
    EXPECT_EQ(app->lastTransfer.code, TRANSFER_DISK_FULL);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{partialInfoName("x.lha"), partialFileName("x.lha")}));
    const std::optional<std::string> kept = readFile(partial);
    ASSERT_TRUE(kept);
    const QUAD length = static_cast<QUAD>(kept->size());
    EXPECT_GT(length, 300'000);
    EXPECT_LT(length, 600'000);
    EXPECT_EQ(length % (64 * 1024), 0) << "room given back for the info file";
    EXPECT_EQ(*kept, big.substr(0, static_cast<size_t>(length)));
    EXPECT_EQ(app->lastTransfer.keptToResume, length);

    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1);
    EXPECT_EQ(headerOf(server.requests(3).back(), "Range"), "bytes=" + std::to_string(length) + "-");
    EXPECT_EQ(readFile(directory() + "x.lha"), big);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"x.lha"});
    dosTakeConsole();
}

TEST_F(ResumeTest, ALinkAtThePartialFileNameIsRemovedItselfNeverFollowedAndTheFileComesWhole) {
    TempDir outside;
    writeFile(outside.path() + "precious", whole.substr(0, 600));
    writeFile(directory() + "keep", "");
    std::filesystem::create_symlink(outside.path() + "precious", directory() + partialFileName("x.lha"));
    ASSERT_TRUE(writePartialInfo(directoryLock(directory()).get(), "x.lha", PartialInfo{"/share/util/x.lha", "\"v1\"", 1000}));
    ScriptServer server({{wholeAnswer()}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 1);
    EXPECT_EQ(headerOf(server.requests(1)[0], "Range"), "") << "the link's target is not the partial file";
    EXPECT_EQ(readFile(directory() + "x.lha"), whole);
    EXPECT_EQ(readFile(outside.path() + "precious"), whole.substr(0, 600));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"keep", "x.lha"}));
}

// What a case finds at one of the program's own names before its job runs.
enum class Planted {
    HardLink,    // a second name of a file outside the mirror
    SymLink,     // a link to a file outside the mirror
    SecondName,  // the program's partial file, which another name in the mirror shares
    OtherOwner,  // the program's partial file, owned by another user
};

// How the case's jobs run: the whole file in one; a download that breaks off after 600 bytes
// and a second that asks for the rest; a download that asks for the rest at once.
enum class Jobs { Whole, BrokenThenResumed, Resumed };

const std::string resumableInfo = "RavelportGUI partial 1\nrequest /share/util/x.lha\nvalidator \"v1\"\nlength 1000\n";

// Neither a fresh download nor a resumed one writes a byte through a hard link or a link at the
// partial file's, the info file's or the index's partial file's name, nor appends to a partial
// file that is not the program's own; what the link leads to keeps its bytes and its other name.
TEST_F(ResumeTest, NoFileIsWrittenThroughWhatHoldsTheProgramsOwnNames) {
    const struct Case {
        const char* what;
        Planted planted;
        bool index;                               // the index job; else the file util/x.lha
        std::string (*name)(std::string_view);    // the name planted on
        bool resumable;                           // a partial file and its info are there to resume
        bool looked;                              // the first job looks for a partial file
        Jobs jobs;
    } cases[] = {
        {"a hard link at the partial name", Planted::HardLink, false, partialFileName, false, true, Jobs::Whole},
        {"a link at the partial name", Planted::SymLink, false, partialFileName, false, true, Jobs::Whole},
        {"a hard link at the partial name, not looked for", Planted::HardLink, false, partialFileName, false, false, Jobs::Whole},
        {"a link at the partial name, not looked for", Planted::SymLink, false, partialFileName, false, false, Jobs::Whole},
        {"a hard link at the partial name its info would resume", Planted::HardLink, false, partialFileName, true, true, Jobs::Whole},
        {"a link at the partial name its info would resume", Planted::SymLink, false, partialFileName, true, true, Jobs::Whole},
        {"a partial file with a second name", Planted::SecondName, false, partialFileName, true, true, Jobs::Whole},
        {"a partial file of another user", Planted::OtherOwner, false, partialFileName, true, true, Jobs::Whole},
        {"a hard link at the info name of a broken download", Planted::HardLink, false, partialInfoName, false, false, Jobs::BrokenThenResumed},
        {"a link at the info name of a broken download", Planted::SymLink, false, partialInfoName, false, false, Jobs::BrokenThenResumed},
        {"a hard link at the info name of a resumed download", Planted::HardLink, false, partialInfoName, true, true, Jobs::Resumed},
        {"a link at the info name of a partial file", Planted::SymLink, false, partialInfoName, true, true, Jobs::Whole},
        {"a hard link at the index's partial name", Planted::HardLink, true, partialFileName, false, true, Jobs::Whole},
        {"a link at the index's partial name", Planted::SymLink, true, partialFileName, false, true, Jobs::Whole},
    };
    for (const Case& c : cases) {
        if (c.planted == Planted::OtherOwner && ::geteuid() != 0) continue;
        TempDir place, outside;
        const std::string directory = c.index ? place.path() : place.path() + "util/";
        const std::string target = c.index ? "FULLINDEX.readme" : "x.lha";
        std::filesystem::create_directories(directory);
        if (c.resumable) {
            writeFile(directory + partialFileName(target), whole.substr(0, 600));
            writeFile(directory + partialInfoName(target), resumableInfo);
        }
        const std::string planted = directory + c.name(target);
        // The file whose bytes must stay as they are, under every name it had; none for a partial
        // file of another user, which is only removed.
        std::string precious = outside.path() + "precious";
        std::filesystem::remove(planted);
        if (c.planted == Planted::HardLink || c.planted == Planted::SymLink) {
            writeFile(precious, c.jobs == Jobs::Resumed ? resumableInfo : whole.substr(0, 600));
            if (c.planted == Planted::HardLink)
                std::filesystem::create_hard_link(precious, planted);
            else
                std::filesystem::create_symlink(precious, planted);
        } else {
            writeFile(planted, whole.substr(0, 600));
            precious = planted;
            if (c.planted == Planted::SecondName) {
                precious = directory + "copy";
                std::filesystem::create_hard_link(planted, precious);
            } else {
                ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0) << c.what;
                precious = outside.path() + "none";
            }
        }
        const std::optional<std::string> before = readFile(precious);

        // The index job takes only a text that reads as an index.
        const std::string index = "util x.lha 1000 : An archive\n";
        const std::string body = c.index ? index : whole;
        std::vector<ScriptedAnswer> answers{{c.index ? contentLengthResponse(index) : wholeAnswer()}};
        if (c.jobs == Jobs::BrokenThenResumed) answers = {brokenOff(600), {partialAnswer("bytes 600-999/1000", whole.substr(600))}};
        if (c.jobs == Jobs::Resumed) answers = {{partialAnswer("bytes 600-999/1000", whole.substr(600))}};
        ScriptServer server(answers);
        auto app = makeApp(place.path(), loopbackServer(server.port()));
        const auto job = [&](bool looked) {
            return c.index ? downloadIndex(*app, recordProgress) : downloadFile(*app, "util", "x.lha", recordProgress, looked);
        };
        if (c.jobs == Jobs::BrokenThenResumed) {
            EXPECT_EQ(job(c.looked), 0) << c.what;
            EXPECT_EQ(readFile(precious), before) << c.what << ": the info file was written through the name";
        }
        EXPECT_EQ(job(c.jobs == Jobs::BrokenThenResumed || c.looked), 1) << c.what;
        const std::vector<std::string> requests = server.requests(answers.size());
        ASSERT_EQ(requests.size(), answers.size()) << c.what;
        EXPECT_EQ(headerOf(requests.back(), "Range"), c.jobs == Jobs::Whole ? "" : "bytes=600-") << c.what;
        EXPECT_EQ(readFile(directory + target), body) << c.what;
        EXPECT_EQ(readFile(precious), before) << c.what;
        if (before) {
            EXPECT_EQ(std::filesystem::hard_link_count(precious), 1u) << c.what;
        }
        std::vector<std::string> left{target};
        if (c.planted == Planted::SecondName) left = {"copy", target};
        EXPECT_EQ(listDirectory(directory), left) << c.what;
        dosTakeConsole();
    }
}

TEST_F(ResumeTest, WhatCannotBeRemovedFromThePartialFileNameIsNamedInTheFailure) {
    writeFile(directory() + partialFileName("x.lha") + "/inside", "someone's");
    ScriptServer server({{wholeAnswer()}});
    auto app = makeApp(mirror.path(), loopbackServer(server.port()));
    EXPECT_EQ(downloadFile(*app, "util", "x.lha", recordProgress), 0);
    EXPECT_EQ(transferFailureText(app->lastTransfer), "Could not create " + directory() + partialFileName("x.lha"));
    EXPECT_EQ(readFile(directory() + partialFileName("x.lha") + "/inside"), "someone's");
    dosTakeConsole();
}

TEST_F(ResumeTest, TheInfoFileReadsBackAndRefusesWhatItCannotHold) {
    const OwnedLock place = directoryLock(mirror.path());
    const PartialInfo info{"/share/util/x%20y.lha", "\"abc\"", 123456789012};
    ASSERT_TRUE(writePartialInfo(place.get(), "x y.lha", info));
    EXPECT_EQ(listDirectory(mirror.path()), std::vector<std::string>{partialInfoName("x y.lha")});
    const std::optional<PartialInfo> back = readPartialInfo(place.get(), "x y.lha");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->request, info.request);
    EXPECT_EQ(back->validator, info.validator);
    EXPECT_EQ(back->length, info.length);
    EXPECT_FALSE(writePartialInfo(place.get(), "z.lha", PartialInfo{"/a", "line\nbreak", 10}));
    for (const std::string& text :
         {std::string("RavelportGUI partial 1\nrequest /a\nvalidator v\nlength 10"),
          std::string("RavelportGUI partial 1\nrequest /a\nvalidator v\nlength +10\n"),
          std::string("RavelportGUI partial 1\nrequest /a\nvalidator v\nlength 0\n"),
          std::string("RavelportGUI partial 1\nrequest /a\nlength 10\nvalidator v\n"),
          std::string("RavelportGUI partial 2\nrequest /a\nvalidator v\nlength 10\n"),
          std::string("RavelportGUI partial 1\nrequest /a\nvalidator v\nlength 10\nmore\n"),
          std::string("RavelportGUI partial 1\nrequest /a\nvalidator ") + std::string(20000, 'v') + "\nlength 10\n"}) {
        writeFile(mirror.path() + partialInfoName("x y.lha"), text);
        EXPECT_FALSE(readPartialInfo(place.get(), "x y.lha")) << text.substr(0, 60);
    }
}

TEST_F(ResumeTest, StalePartialFilesOfEntriesNoLongerInTheIndexGo) {
    RepoDir level;
    insertEntry(level, "kept.lha", 10, EntryStatus::Changed, EntryKind::File);
    insertEntry(level, "gone.lha", 10, EntryStatus::Obsolete, EntryKind::File);
    for (const char* name : {"kept.lha", "gone.lha", "never.lha"}) {
        writeFile(directory() + partialFileName(name), "bytes");
        writeFile(directory() + partialInfoName(name), "info");
    }
    writeFile(directory() + "kept.lha", "archive");
    deleteStalePartials(mirror.path(), "util", level);
    EXPECT_EQ(leftovers(), (std::vector<std::string>{partialInfoName("kept.lha"), partialFileName("kept.lha"), "kept.lha"}));
}

}  // namespace
