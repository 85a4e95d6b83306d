// ravelportgui --sync run as a program without any display against nginx on loopback, on a
// generated mirror that drifted from its repository: the files, the lines, the exit statuses, a
// break in the middle of a transfer, and a second run that has nothing to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drifted_repository.h"
#include "program_run.h"
#include "http/partial_download.h"
#include "platform/dos/owned_lock.h"
#include "repository/partial_file.h"
#include "script_server.h"
#include "server_process.h"
#include "socket_peer.h"
#include "tls_servers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the real program with --sync against local servers and compares its exit status, its output
// and the mirror's files with what the generated repository says they should be. A test usually
// calls serve(), which writes the repository and its drifted mirror and starts nginx, takes a
// snapshot of the mirror, runs the program to its end and compares again. Tests about interruption
// or locking hold a RunningProgram while the slow archive is still arriving. The fixture owns the
// temporary directory that the servers, the mirror, the home directory and the trash lie in.
constexpr std::size_t ARCHIVES = 36;

class TempDirectory {
public:
    TempDirectory() {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // string and then is the path itself. When it fails the path is empty.
        std::string pattern = (fs::temp_directory_path() / "ravel-sync-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDirectory() {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Two copies would each remove the same directory, the first while the other was still using
    // it.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The whole answer to "GET path" from 127.0.0.1:port; empty when nothing answers.
std::string plainGet(unsigned short port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive makes the server close the connection after its answer,
        // which is what ends the recv loop below. With a connection kept open the loop would wait
        // for more.
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// The head of the answer to "HEAD path" from 127.0.0.1:port; empty when nothing answers.
std::string plainHead(unsigned short port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HEAD brings the headers without the body, so the ETag of the 1 MiB archive can be read
        // without waiting for the slow folder.
        const std::string request = "HEAD " + path + " HTTP/1.0\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

// nginx serving root, with everything below /share/slow/ sent at 128 KiB a second. Another test's
// server may take the free port first and answer in its place, so the server must name its work
// directory in a header before it counts as started.
ServerProcess startRepositoryServer(const std::string& root, const std::string& workDirectory,
                                    const std::string& moreLocations) {
    // The work directory serves as the mark of this server, since it lies in a temporary directory
    // of this test's own. plainGet returns headers and body together, so a plain search finds the
    // header.
    const std::string token = "X-Ravel-Server: " + workDirectory;
    for (int attempt = 0;; ++attempt) {
        const unsigned short port = freeLoopbackPort();
        // moreLocations lands inside the server block, so it may hold a plain directive such as
        // keepalive_requests as well as a location. "always" makes nginx add the header to error
        // answers too.
        const std::string block = "  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root " + root +
                                  ";\n    add_header X-Ravel-Server " + workDirectory + " always" +
                                  ";\n    location /share/slow/ { limit_rate 128k; }\n" + moreLocations + "  }\n";
        ServerProcess server = startNginx(workDirectory, block, port);
        const bool ours = server.error().empty() && plainGet(port, "/share/FULLINDEX.readme").find(token) != std::string::npos;
        // Up to five attempts, each on a newly chosen port. The fifth server is returned whatever
        // it answered, and the caller looks at its error().
        if (ours || attempt == 4) return server;
    }
}

// Every file below directory with its bytes, the program's own (the index, dot files) too.
std::map<std::string, std::string> everyFileBelow(const std::string& directory) {
    // Directories are recorded as well, with empty text, so a directory that was added or removed
    // makes two snapshots differ even when no file did.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(directory))
        files[fs::relative(item.path(), directory).string()] = item.is_regular_file() ? fileBytes(item.path().string()) : "";
    return files;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ignores the order of the lines but keeps their number, so a line printed twice does not pass for
// one printed once.
std::multiset<std::string> lineSet(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    return std::multiset<std::string>(lines.begin(), lines.end());
}

// True once condition() holds, polling for up to a minute.
template <typename Condition>
bool eventually(Condition condition) {
    // 6000 polls with 10 ms between them make the minute. The condition is tested before the first
    // sleep, so one that already holds costs no time.
    for (int attempt = 0; attempt < 6000; ++attempt) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Shared ground for the tests that run the program: it makes the repository and the server, builds
// command lines and computes the expected output. Expected sizes are read from the served files at
// the moment of the call, so a test that replaces a served file gets the new size from
// downloadedLines and servedBytes.
class SyncTest : public testing::Test {
protected:
    void serve(bool slowArchive = false, const std::string& moreLocations = std::string()) {
        repository = makeDriftedRepository(work.path(), ARCHIVES, slowArchive);
        // The repository must be on disk before the server starts, because startRepositoryServer
        // fetches the index to see that the right server answers.
        server = startRepositoryServer(repository.servedRoot, work.path() + "/nginx", moreLocations);
        ASSERT_TRUE(server.error().empty()) << server.error();
    }
    std::string share(const std::string& path) const { return repository.servedRoot + "/share/" + path; }
    // The desktop's trash of the program's runs.
    std::string trash() const { return work.path() + "/data/Trash"; }
    std::string local(const std::string& path) const { return repository.mirror + path; }
    std::string serverSetting() const { return "127.0.0.1:" + std::to_string(server.port()); }

    std::vector<std::string> syncLine(std::vector<std::string> options) const {
        // The options go last, behind the mirror and the server. A test that needs another mirror
        // or server writes its own argument list instead.
        std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--mirror", repository.mirror, "--server",
                                         serverSetting()};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }
    // Runs in the work directory, which also puts the program's home, configuration and trash
    // below it, away from those of the person running the tests.
    ProgramResult sync(std::vector<std::string> options = {}) const {
        return runProgramToEnd(syncLine(std::move(options)), work.path());
    }

    // The lines a download of these archives and of their readmes prints, with the server's sizes.
    std::multiset<std::string> downloadedLines(const std::vector<std::string>& archives) const {
        std::multiset<std::string> lines;
        for (const std::string& archive : archives)
            for (const std::string& path : {archive, readmePathOf(archive)})
                lines.insert("downloaded " + path + " " + std::to_string(fs::file_size(share(path))));
        return lines;
    }
    // The summary of a run that went through to its end. A run that stopped early has ", N not
    // tried" or ", stopped" behind this text, which tests of that kind add or look for themselves.
    static std::string summary(std::size_t downloaded, std::uintmax_t bytes, int failed, std::size_t deleted) {
        return "summary: " + std::to_string(downloaded) + " downloaded (" + std::to_string(bytes) + " bytes), " +
               std::to_string(failed) + " failed, " + std::to_string(deleted) + " deleted";
    }
    std::uintmax_t servedBytes(const std::vector<std::string>& archives) const {
        std::uintmax_t bytes = 0;
        for (const std::string& archive : archives) bytes += fs::file_size(share(archive)) + fs::file_size(share(readmePathOf(archive)));
        return bytes;
    }

    // Declared first and therefore destroyed last, so the server object is gone before the
    // directory it works in is removed.
    TempDirectory work;
    DriftedRepository repository;
    ServerProcess server;
};

TEST_F(SyncTest, ChangedArchivesAndTheirReadmesAreFetchedAndNothingElseIsTouched) {
    serve();
    // Taken after serve() has made the mirror and before the program runs, so a difference between
    // the two snapshots is the program's doing.
    const auto before = filesBelow(repository.mirror);
    const ProgramResult result = sync();
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    std::multiset<std::string> expected = downloadedLines(repository.changed);
    // Each Changed archive comes with its readme, hence two downloads per archive. New and
    // obsolete files are left alone without their options, so they add no line and the deleted
    // count is 0.
    expected.insert(summary(2 * repository.changed.size(), servedBytes(repository.changed), 0, 0));
    EXPECT_EQ(lineSet(result.out), expected) << result.out;
    // lineSet has dropped the order, so the summary's place as the last line is checked
    // separately.
    EXPECT_EQ(linesOf(result.out).back(), summary(2 * repository.changed.size(), servedBytes(repository.changed), 0, 0));

    const auto after = filesBelow(repository.mirror);
    for (const std::string& archive : repository.changed)
        for (const std::string& path : {archive, readmePathOf(archive)})
            EXPECT_EQ(after.at(path), fileBytes(share(path))) << path;
    for (const std::string& path : repository.equal) EXPECT_EQ(after.at(path), before.at(path)) << path;
    for (const std::string& path : repository.obsolete) EXPECT_EQ(after.at(path), before.at(path)) << path;
    for (const std::string& path : repository.fresh) EXPECT_EQ(after.count(path), 0u) << path;
    // With the checks above, an equal count means that no file was added under a name nobody asked
    // about.
    EXPECT_EQ(after.size(), before.size());
    // stderr is no terminal here: no progress bar.
    EXPECT_EQ(result.err.find('['), std::string::npos) << result.err;

    // A second run finds the sizes in agreement with the index, so it prints nothing but a summary
    // of zeros and leaves each byte as it was.
    const ProgramResult again = sync();
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, summary(0, 0, 0, 0) + "\n");
    EXPECT_EQ(filesBelow(repository.mirror), after);
}

// A readme read from the window before its archive was downloaded lies beside no archive: the
// comparison makes it Changed, but it is no newer on the server for that.
TEST_F(SyncTest, AReadmeBesideAnArchiveNotDownloadedIsNotFetchedAgainByEverySync) {
    serve();
    ASSERT_FALSE(repository.fresh.empty());
    const std::string readme = readmePathOf(repository.fresh.front());
    // The New archive's directory may not exist in the mirror yet, and copy_file does not create
    // it.
    fs::create_directories(fs::path(local(readme)).parent_path());
    fs::copy_file(share(readme), local(readme));
    const ProgramResult first = sync();
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    // The readme's name must not appear in any line, neither as a download nor as a failure, and
    // the second run must be just as quiet.
    EXPECT_EQ(first.out.find(readme), std::string::npos) << first.out;
    const auto after = filesBelow(repository.mirror);
    EXPECT_EQ(after.at(readme), fileBytes(share(readme)));
    const ProgramResult second = sync();
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.out, summary(0, 0, 0, 0) + "\n");
    EXPECT_EQ(filesBelow(repository.mirror), after);
    // Asked for with its archive, both come.
    const ProgramResult withNew = sync({"--download-new"});
    EXPECT_NE(withNew.out.find("downloaded " + repository.fresh.front() + " "), std::string::npos) << withNew.out;
    EXPECT_NE(withNew.out.find("downloaded " + readme + " "), std::string::npos) << withNew.out;
}

TEST_F(SyncTest, NewAndObsoleteOnRequestMakeTheMirrorWhatTheServerHolds) {
    serve();
    const ProgramResult result = sync({"--download-new", "--delete-obsolete"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    // --download-new adds the Fresh archives to the Changed ones, and --delete-obsolete adds one
    // line for each obsolete file. The obsolete list already names archives and readmes
    // separately, so its size is the deleted count without doubling.
    std::vector<std::string> fetched = repository.changed;
    fetched.insert(fetched.end(), repository.fresh.begin(), repository.fresh.end());
    std::multiset<std::string> expected = downloadedLines(fetched);
    for (const std::string& path : repository.obsolete) expected.insert("deleted " + path);
    const std::string total = summary(2 * fetched.size(), servedBytes(fetched), 0, repository.obsolete.size());
    expected.insert(total);
    EXPECT_EQ(lineSet(result.out), expected) << result.out;
    EXPECT_EQ(linesOf(result.out).back(), total);
    // filesBelow leaves the index and its validator record out on both sides, so the two trees can
    // be compared whole although the program keeps files of its own in the mirror.
    EXPECT_EQ(filesBelow(repository.mirror), filesBelow(repository.servedRoot + "/share"));

    const ProgramResult again = sync({"--download-new", "--delete-obsolete"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, summary(0, 0, 0, 0) + "\n");
}

TEST_F(SyncTest, ObsoleteFilesGoToTheTrashWhenceEachComesBackWhole) {
    serve();
    // The obsolete files' bytes have to be remembered here, since after the run they lie in the
    // trash under names the trash has chosen.
    const auto before = filesBelow(repository.mirror);
    const ProgramResult result = sync({"--delete-obsolete"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Each info file names where its file was; the file is what lay there.
    std::set<std::string> restored;
    for (const auto& item : fs::directory_iterator(trash() + "/info")) {
        const std::string info = fileBytes(item.path().string());
        // "\nPath=" is six characters long, so start is the first character of the path, which
        // runs to the end of its line.
        const std::size_t start = info.find("\nPath=") + 6;
        const std::string path = info.substr(start, info.find('\n', start) - start);
        ASSERT_EQ(path.rfind(repository.mirror, 0), 0u) << path;
        const std::string inMirror = path.substr(repository.mirror.size());
        // An info file has the name of the trashed file plus one extension, so the stem of
        // "x.lha.trashinfo" is "x.lha", the name to look for below files/.
        const std::string name = item.path().stem().string();
        EXPECT_EQ(fileBytes(trash() + "/files/" + name), before.at(inMirror)) << inMirror;
        // Moving the file back empties the trash entry by entry. If files/ is empty after the
        // loop, no trashed file was without an info file.
        fs::rename(trash() + "/files/" + name, path);
        restored.insert(inMirror);
    }
    // Compared as sets, because a directory listing comes in no fixed order.
    EXPECT_EQ(restored, std::set<std::string>(repository.obsolete.begin(), repository.obsolete.end()));
    EXPECT_TRUE(fs::is_empty(trash() + "/files"));
    for (const std::string& path : repository.obsolete) EXPECT_EQ(fileBytes(local(path)), before.at(path)) << path;
}

// An index that lists one archive of many is a bad publication, not a clean-up: the sync deletes
// (and downloads) nothing, unless --max-delete allows that many.
TEST_F(SyncTest, ADeletionOfMostOfTheMirrorIsRefusedUnlessMaxDeleteAllowsIt) {
    serve();
    // An Equal archive is kept, so it needs no download and the rest of the mirror's archives
    // become obsolete.
    const std::string listed = repository.equal.front();
    const std::size_t slash = listed.rfind('/');
    std::ofstream(share("FULLINDEX.readme"), std::ios::trunc)
        << listed.substr(0, slash) << " " << listed.substr(slash + 1) << " " << fs::file_size(share(listed)) << " : kept\n";
    const auto before = filesBelow(repository.mirror);
    std::size_t archives = 0;
    // The limit counts archives and not files, so readmes are left out of the number that the
    // message has to show.
    for (const auto& [path, bytes] : before) archives += path.ends_with(".readme") ? 0 : 1;
    const std::size_t obsolete = archives - 1;
    // Adding half the divisor rounds to the nearest whole number: 33 of 34 archives give (3300 +
    // 17) / 34 = 97.
    const std::string percent = std::to_string((obsolete * 100 + archives / 2) / archives);
    const std::string counted = "ravelportgui: not deleting " + std::to_string(obsolete) + " of " +
                                std::to_string(archives) + " archives (" + percent + " % of the mirror): ";
    const std::string allow = "; use --max-delete " + std::to_string(obsolete) + " to allow it\n";

    const ProgramResult refused = sync({"--delete-obsolete"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, counted + "more than half looks like a bad index" + allow);
    EXPECT_EQ(refused.out, summary(0, 0, 0, 0) + "\n");
    // The dry run has to refuse with the same status and the same message, so that a plan never
    // promises a deletion the real run would refuse.
    const ProgramResult planned = sync({"--delete-obsolete", "--dry-run"});
    EXPECT_EQ(planned.exitStatus, 2) << "a dry run says what the sync would do";
    EXPECT_EQ(planned.err, refused.err);
    // One below the number needed is still refused, with a text that names the limit in place of
    // the "more than half" rule. The run further down passes exactly the number needed and goes
    // through, which fixes the limit as inclusive.
    const ProgramResult under = sync({"--delete-obsolete", "--max-delete", std::to_string(obsolete - 1)});
    EXPECT_EQ(under.exitStatus, 2);
    EXPECT_EQ(under.err, counted + "more than --max-delete " + std::to_string(obsolete - 1) + " allows" + allow);
    EXPECT_EQ(filesBelow(repository.mirror), before);
    // Not even an empty trash directory may be left by the refused runs, so the check for the
    // limit has to come before the trash is set up.
    EXPECT_FALSE(fs::exists(trash()));

    // The option is given here in its "=" form, above as two arguments, so both spellings are
    // covered.
    const ProgramResult allowed = sync({"--delete-obsolete", "--max-delete=" + std::to_string(obsolete)});
    EXPECT_EQ(allowed.exitStatus, 0) << allowed.err;
    const auto after = filesBelow(repository.mirror);
    EXPECT_EQ(after, (std::map<std::string, std::string>{{listed, before.at(listed)},
                                                         {readmePathOf(listed), before.at(readmePathOf(listed))}}));
    // Each file of the mirror but two, the listed archive and its readme, must have landed in the
    // trash.
    EXPECT_EQ(std::distance(fs::directory_iterator(trash() + "/files"), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(before.size() - 2));
}

TEST_F(SyncTest, WithoutATrashNothingIsDeletedUnlessNoTrashSaysForGood) {
    serve();
    fs::create_directories(work.path() + "/data");
    // A plain file where the trash directory belongs makes it impossible to create the trash
    // there, whatever rights the test runs with.
    std::ofstream(trash()) << "no directory";
    const auto before = filesBelow(repository.mirror);
    const ProgramResult refused = sync({"--delete-obsolete", "--download-new"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err, "ravelportgui: not deleting: no trash can take the files of " + repository.mirror +
                               " (something that is no trash directory holds the trash's place); use --no-trash to "
                               "delete them for good\n");
    // The refusal comes before the first transfer: although --download-new was given, the Changed
    // and New archives stay as they were.
    EXPECT_EQ(filesBelow(repository.mirror), before) << "nothing downloaded either";

    const ProgramResult forGood = sync({"--delete-obsolete", "--no-trash"});
    EXPECT_EQ(forGood.exitStatus, 0) << forGood.err;
    for (const std::string& path : repository.obsolete) EXPECT_FALSE(fs::exists(local(path))) << path;
    for (const std::string& path : repository.equal) EXPECT_TRUE(fs::exists(local(path))) << path;
    // With --no-trash the file in the trash's place is neither replaced nor removed.
    EXPECT_EQ(fileBytes(trash()), "no directory");
}

TEST_F(SyncTest, NothingOutsideTheMirrorIsDeletedThroughALink) {
    serve();
    // Lies beside the mirror in the work directory, so both links below lead out of the mirror to
    // files that no index names.
    const std::string outside = work.path() + "/outside";
    fs::create_directories(outside + "/deep");
    std::ofstream(outside + "/victim.lha") << "not the mirror's";
    std::ofstream(outside + "/deep/victim.lha") << "not the mirror's either";
    // One link at the top of the mirror, one inside a category.
    const std::string category = repository.equal.front().substr(0, repository.equal.front().find('/'));
    fs::create_directory_symlink(outside, local("escape"));
    fs::create_directory_symlink(outside + "/deep", local(category + "/deep"));
    const ProgramResult result = sync({"--delete-obsolete"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(outside + "/victim.lha"));
    EXPECT_TRUE(fs::exists(outside + "/deep/victim.lha"));
    // The real obsolete files must still go; otherwise a sync that deleted nothing at all would
    // pass this test.
    for (const std::string& path : repository.obsolete) EXPECT_FALSE(fs::exists(local(path))) << path;
}

// An alias of a category inside the mirror shows its files a second time under a path the index
// does not name; deleting them there would empty the category itself.
TEST_F(SyncTest, NoFileIsDeletedThroughALinkThatStaysInsideTheMirror) {
    serve();
    const std::string category = repository.equal.front().substr(0, repository.equal.front().find('/'));
    const std::string alias = category + "-alias";
    // The target is relative and is resolved from the link's own directory, the mirror, so the
    // alias leads to the category next to it.
    fs::create_directory_symlink(category, local(alias));
    const auto before = filesBelow(repository.mirror);
    const ProgramResult plan = sync({"--delete-obsolete", "--dry-run"});
    EXPECT_EQ(plan.out.find("would delete " + alias + "/"), std::string::npos) << plan.out;
    // What is seen through the link is neither deleted nor a failure, so a nightly run stays successful.
    const ProgramResult result = sync({"--delete-obsolete"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;

    // The snapshots do not look through the alias, so an obsolete file of the category appears
    // once, under its real path, and has to be gone from there.
    const auto after = filesBelow(repository.mirror);
    for (const std::string& path : repository.equal) EXPECT_EQ(after.at(path), before.at(path)) << path;
    for (const std::string& path : repository.changed) EXPECT_EQ(after.at(path), fileBytes(share(path))) << path;
    for (const std::string& path : repository.obsolete) EXPECT_EQ(after.count(path), 0u) << path;
    // The lines are checked at their start, because a path seen through the alias may be reported
    // neither as deleted nor as failed.
    for (const std::string& line : linesOf(result.out)) {
        EXPECT_NE(line.rfind("deleted " + alias + "/", 0), 0u) << line;
        EXPECT_NE(line.rfind("failed " + alias + "/", 0), 0u) << line;
    }
}

TEST_F(SyncTest, ADryRunPrintsThePlanAndChangesNoFile) {
    serve();
    // everyFileBelow and not filesBelow, because the latter would hide an index or a validator
    // record that the dry run had left behind.
    const auto before = everyFileBelow(repository.mirror);
    const ProgramResult result = sync({"--download-new", "--delete-obsolete", "--dry-run"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    std::multiset<std::string> expected;
    std::uintmax_t bytes = 0;
    std::vector<std::string> fetched = repository.changed;
    fetched.insert(fetched.end(), repository.fresh.begin(), repository.fresh.end());
    for (const std::string& archive : fetched) {
        expected.insert("would download " + archive + " " + std::to_string(fs::file_size(share(archive))));
        // The index gives no readme a size.
        expected.insert("would download " + readmePathOf(archive));
        // Counts archives alone, in step with the plan: the byte total of a dry run comes from the
        // index, whereas the number of files includes the readmes.
        bytes += fs::file_size(share(archive));
    }
    for (const std::string& path : repository.obsolete) expected.insert("would delete " + path);
    const std::string plan = "summary: " + std::to_string(2 * fetched.size()) +
                             " to download (" + std::to_string(bytes) + " bytes), " +
                             std::to_string(repository.obsolete.size()) + " to delete, dry run";
    expected.insert(plan);
    EXPECT_EQ(lineSet(result.out), expected) << result.out;
    EXPECT_EQ(linesOf(result.out).back(), plan);
    // Not even the index it compared with is left in the mirror.
    EXPECT_EQ(everyFileBelow(repository.mirror), before);

    // After a sync that saved the index, a dry run by a changed one leaves the saved one as it was.
    ASSERT_EQ(sync().exitStatus, 0);
    const auto synced = everyFileBelow(repository.mirror);
    ASSERT_EQ(synced.count("FULLINDEX.readme"), 1u);
    // Only the index gets this entry; no such archive is on the server. The plan lists it all the
    // same, since a dry run goes by the index and does not ask for the files.
    std::ofstream(share("FULLINDEX.readme"), std::ios::app) << "extra/new Added.lha 10 : A new archive\n";
    const ProgramResult again = sync({"--download-new", "--dry-run"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("would download extra/new/Added.lha 10\n"), std::string::npos) << again.out;
    // The saved index must still be the earlier one without the new line, so the dry run may
    // compare with a newer index but not store it.
    EXPECT_EQ(everyFileBelow(repository.mirror), synced);
}

// An index that cannot be saved leaves the next refresh without it when the server is away, so
// the sync says so and does not call itself a success; the files are still compared and fetched.
TEST_F(SyncTest, AnIndexThatCannotBeSavedIsSaidAndMakesTheStatusOne) {
    serve();
    // A directory that holds a file cannot be replaced by renaming a file over it, so saving the
    // index has to fail while the rest of the mirror stays writable.
    fs::create_directory(local("FULLINDEX.readme"));
    std::ofstream(local("FULLINDEX.readme/keep")) << "a file of the person's\n";
    const ProgramResult result = sync();
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("; the index was not saved: "), std::string::npos) << result.err;
    EXPECT_EQ(fileBytes(local("FULLINDEX.readme/keep")), "a file of the person's\n");
    const std::string changed = repository.changed.front();
    EXPECT_EQ(fileBytes(local(changed)), fileBytes(share(changed)));
    // No transfer failed here. The one failure in the summary is the unsaved index, which agrees
    // with exit status 1.
    EXPECT_NE(linesOf(result.out).back().find(", 1 failed, 0 deleted"), std::string::npos) << result.out;
}

// A local file's name is printed as text: it can neither forge a line of the sync's nor send the terminal a command.
TEST_F(SyncTest, NamesAreEscapedInTheLinesOneLineAFile) {
    serve();
    // The first part of an obsolete file's path, so the directory is known to exist in the mirror
    // and the new files lie at the top of a category.
    const std::string category = repository.obsolete.front().substr(0, repository.obsolete.front().find('/'));
    const std::pair<std::string, std::string> names[] = {
        {"x\nsummary: 99 downloaded", "x\\nsummary: 99 downloaded"},
        {"\x1b[31mred.lha", "\\x1b[31mred.lha"},
        {"a\rdownloaded b.lha", "a\\rdownloaded b.lha"},
        {"tab\t.lha", "tab\\t.lha"},
        {"del\x7f.lha", "del\\x7f.lha"},
        {"c1\xc2\x9b.lha", "c1\\u009b.lha"},
        {"bad\xff\xfe.lha", "bad\\xff\\xfe.lha"},
        {"back\\x1b.lha", "back\\\\x1b.lha"},
        {"Blöcke.lha", "Blöcke.lha"},
    };
    // None of these names is in the index, so --delete-obsolete plans to delete each one and has
    // to print its name.
    for (const auto& [name, shown] : names) std::ofstream(local(category + "/" + name)) << "local only";
    const ProgramResult plan = sync({"--delete-obsolete", "--dry-run"});
    EXPECT_EQ(plan.exitStatus, 0) << plan.err;
    const std::multiset<std::string> lines = lineSet(plan.out);
    for (const auto& [name, shown] : names) EXPECT_EQ(lines.count("would delete " + category + "/" + shown), 1u) << shown;
    // Two lines for each Changed archive, one for each obsolete file and one for each new name;
    // the summary makes one more. A line feed printed raw would split a name and raise the count.
    const std::size_t files = 2 * (repository.changed.size()) + repository.obsolete.size() + std::size(names);
    EXPECT_EQ(linesOf(plan.out).size(), files + 1) << plan.out;
    EXPECT_EQ(linesOf(plan.out).back().rfind("summary: ", 0), 0u);
    // Looks for the raw bytes in the whole output, so an escape forgotten anywhere, not just in
    // the lines matched above, is noticed.
    for (const char raw : {'\x1b', '\r', '\t', '\x7f'}) EXPECT_EQ(plan.out.find(raw), std::string::npos) << int(raw);
}

TEST_F(SyncTest, AFailedTransferGetsItsLineAndExitStatusOneAndTheOthersStillArrive) {
    serve();
    ASSERT_GE(repository.changed.size(), 2u);
    const std::string missing = repository.changed.front();
    // The index still lists the archive, so the sync asks for it and the server answers that it is
    // not there. Its readme stays on the server and can still be fetched.
    fs::remove(share(missing));
    const ProgramResult result = sync();
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::multiset<std::string> lines = lineSet(result.out);
    EXPECT_EQ(lines.count("failed " + missing + ": Not found on the server"), 1u) << result.out;
    // The line names the file; the transfer's own console line, which does not, is left out of
    // both outputs.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lines.count("Not found"), 0u) << result.out;
    // The last Changed archive, a different one from the missing first as at least two exist. It
    // shows that the batch went on after the failure.
    const std::string other = repository.changed.back();
    EXPECT_EQ(fileBytes(local(other)), fileBytes(share(other)));
    const std::vector<std::string> all = linesOf(result.out);
    EXPECT_NE(all.back().find(", 1 failed, 0 deleted"), std::string::npos) << all.back();
}

// The path a "would download" or "downloaded" line names, or empty for another line.
std::string downloadLinePath(const std::string& line) {
    // The path runs from the prefix to the next blank, so "downloaded game/x.lha 12" gives
    // "game/x.lha". A planned readme has no size behind it; find then returns npos and substr
    // takes the rest of the line. A path with a blank in it would be cut short.
    for (const std::string prefix : {"would download ", "downloaded "})
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
    return std::string();
}

std::vector<std::string> downloadPaths(const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& line : linesOf(out))
        if (std::string path = downloadLinePath(line); !path.empty()) paths.push_back(path);
    return paths;
}

// However many connections are busy at once, and though the server closes every third of them,
// the lines come in the batch's order, the one a dry run lists, and every file arrives whole.
TEST_F(SyncTest, TheLinesKeepTheBatchsOrderWhateverTheConnections) {
    // nginx closes a connection after three requests, so a run has to open new ones in the middle
    // of the batch, even with a single connection allowed.
    serve(false, "    keepalive_requests 3;\n");
    // A dry run changes nothing, so the order can be read before the loop and used for each number
    // of connections.
    const std::vector<std::string> planned = downloadPaths(sync({"--dry-run"}).out);
    ASSERT_EQ(planned.size(), 2 * repository.changed.size());
    for (const char* connections : {"1", "3", "16"}) {
        SCOPED_TRACE(connections);
        // Each round needs the full amount of work again, so the mirror is dropped and made anew.
        // The served files are written over with the same content below the same root, and the
        // server keeps running.
        fs::remove_all(repository.mirror);
        repository = makeDriftedRepository(work.path(), ARCHIVES, false);
        const ProgramResult result = sync({"--connections", connections});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(downloadPaths(result.out), planned) << result.out;
        // Compared inside EXPECT_TRUE so that a failure names the path and does not print two
        // archives' bytes.
        for (const std::string& path : planned) EXPECT_TRUE(fileBytes(local(path)) == fileBytes(share(path))) << path;
    }
}

std::string groupedDigits(std::uintmax_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, that one included, are a multiple of
        // three: 1234567 gets them at i = 1 with 6 left and at i = 4 with 3 left, giving
        // 1,234,567. The test for i > 0 keeps 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// Each file's checksum by path, which a failed comparison can print.
std::map<std::string, std::size_t> checksums(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::size_t> sums;
    // The sums are compared within one run of the test alone, as std::hash promises the same value
    // only inside one execution of a program.
    for (const auto& [path, bytes] : files) sums[path] = std::hash<std::string>{}(bytes);
    return sums;
}

// What the server holds in place of an archive the index lists.
struct ServedInstead {
    // Describes the replacement for the reader of the table. The function beside it gets the
    // archive's proper bytes and returns what is served in their place; lambdas without captures
    // convert to that plain function pointer.
    const char* what;
    std::string (*bytes)(const std::string& file);
};

// Shorter, wholly different, empty and longer by a single byte: a check that only looked for files
// cut short would let the last one through.
const ServedInstead SERVED_INSTEAD[] = {
    {"100 bytes short", [](const std::string& file) { return file.substr(0, file.size() - 100); }},
    {"a login page", [](const std::string&) { return std::string("<html><body>Please log in</body></html>\n"); }},
    {"nothing", [](const std::string&) { return std::string(); }},
    {"one byte more", [](const std::string& file) { return file + "!"; }},
};

TEST_F(SyncTest, ArchivesOfAnotherSizeThanTheIndexsFailKeepTheirEarlierCopiesAndTheStatusIsOne) {
    serve();
    // Changed archives, whose earlier copies must stay, and one New archive, which must not appear.
    std::vector<std::string> refused(repository.changed.begin(), repository.changed.begin() + 3);
    // Three Changed archives and this one match the table's four entries one to one, which the
    // assertion below holds fast when either side grows.
    refused.push_back(repository.fresh.front());
    ASSERT_EQ(refused.size(), std::size(SERVED_INSTEAD));
    std::map<std::string, std::string> lineOf;
    for (std::size_t i = 0; i < refused.size(); ++i) {
        // Read before the file is overwritten: this is the size the index still states, and the
        // expected line needs both sizes.
        const std::string indexed = fileBytes(share(refused[i]));
        const std::string instead = SERVED_INSTEAD[i].bytes(indexed);
        std::ofstream(share(refused[i]), std::ios::binary | std::ios::trunc) << instead;
        // The message groups its digits in threes and says "byte" for exactly one, so an empty
        // answer reads "0 bytes".
        lineOf[refused[i]] = "failed " + refused[i] + ": Size differs from the index: " + groupedDigits(instead.size()) +
                             (instead.size() == 1 ? " byte" : " bytes") + ", the index says " +
                             groupedDigits(indexed.size());
    }
    const auto before = filesBelow(repository.mirror);
    const ProgramResult result = sync({"--download-new"});
    EXPECT_EQ(result.exitStatus, 1) << result.err;

    std::vector<std::string> fetched = repository.changed;
    fetched.insert(fetched.end(), repository.fresh.begin(), repository.fresh.end());
    std::multiset<std::string> expected = downloadedLines(fetched);
    // The served files have already been replaced, so these totals contain the replacements'
    // sizes. The loop below therefore takes off the present size of each refused file, not the one
    // in the index.
    std::uintmax_t bytes = servedBytes(fetched);
    for (const std::string& path : refused) {
        // Erasing by iterator removes a single line; erasing by value would remove each equal one
        // from the multiset.
        expected.erase(expected.find("downloaded " + path + " " + std::to_string(fs::file_size(share(path)))));
        expected.insert(lineOf[path]);
        bytes -= fs::file_size(share(path));
    }
    const std::string total = summary(2 * fetched.size() - refused.size(), bytes, static_cast<int>(refused.size()), 0);
    expected.insert(total);
    EXPECT_EQ(lineSet(result.out), expected) << result.out;
    EXPECT_EQ(linesOf(result.out).back(), total);

    // The earlier copies as they were and nothing beside them; the readmes, which the index gives
    // no size, and the other archives arrived.
    std::map<std::string, std::string> held = before;
    // Starts from the snapshot and applies just what should have changed: the readme of each
    // fetched archive, and the archive itself unless it was refused. The refused New archive thus
    // stays absent, and a leftover partial file would make the maps differ.
    for (const std::string& path : fetched) {
        held[readmePathOf(path)] = fileBytes(share(readmePathOf(path)));
        if (std::find(refused.begin(), refused.end(), path) == refused.end()) held[path] = fileBytes(share(path));
    }
    EXPECT_EQ(checksums(filesBelow(repository.mirror)), checksums(held));
}

// A download resumed from what an earlier one kept counts the bytes that arrived now, not the file's size.
TEST_F(SyncTest, AResumedDownloadCountsTheBytesThatArrivedInIt) {
    serve(true);
    const std::string slow = "slow/Big.lha";
    const std::string served = fileBytes(share(slow));
    const std::string head = plainHead(server.port(), "/share/" + slow);
    const std::size_t tag = head.find("\r\nETag: ");
    // "\r\nETag: " is eight characters long, so the value begins at tag + 8 and ends before the
    // next line break. The quotes around it belong to the tag and are kept.
    ASSERT_NE(tag, std::string::npos) << head;
    const std::string etag = head.substr(tag + 8, head.find("\r\n", tag + 8) - tag - 8);
    // The rest, a tenth of the whole, arrives in well under a second at the slow folder's rate.
    const std::size_t kept = served.size() - served.size() / 10;
    // Puts in place what an interrupted download would have left: the first bytes of the archive
    // under its partial name and, next, the record of where they came from.
    std::ofstream(local("slow/" + partialFileName("Big.lha")), std::ios::binary) << served.substr(0, kept);
    const OwnedLock slowDirectory(Lock(local("slow").c_str(), ACCESS_READ));
    // The path, the ETag and the full size describe the file as the server holds it now, so that
    // the kept bytes can be taken as the beginning of that same file.
    ASSERT_TRUE(writePartialInfo(slowDirectory.get(), "Big.lha",
                                 PartialInfo{"/share/" + slow, etag, static_cast<QUAD>(served.size())}));

    const ProgramResult result = sync();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(fileBytes(local(slow)), served);
    const std::multiset<std::string> lines = lineSet(result.out);
    // The line counts 104857 bytes, the part sent in this run, while the file on disk has its full
    // size.
    EXPECT_EQ(lines.count("downloaded " + slow + " " + std::to_string(served.size() - kept)), 1u) << result.out;
    std::vector<std::string> fetched = repository.changed;
    // The summary follows the same rule: what the server holds of the Changed files, less the
    // bytes that were there before.
    const std::uintmax_t bytes = servedBytes(fetched) - kept;
    EXPECT_EQ(linesOf(result.out).back(), summary(2 * fetched.size(), bytes, 0, 0));
}

TEST_F(SyncTest, WithoutTheServerNothingIsComparedNothingDeletedAndTheStatusIsTwo) {
    serve();
    const auto before = filesBelow(repository.mirror);
    // A port that refuses connections, so the attempt fails at once and not after a time limit.
    RefusingPort refusing;
    // Both options that change the mirror most are given, so an unreachable server is shown to
    // hold back deletions and downloads alike.
    std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--delete-obsolete", "--download-new",
                                     "--mirror", repository.mirror, "--server",
                                     "127.0.0.1:" + std::to_string(refusing.port())};
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 2);
    // A single line on stderr: the cause is said once and not repeated for each step that could
    // not run.
    EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("ravelportgui: Mirror not compared: Could not connect to 127.0.0.1:", 0), 0u) << result.err;
    EXPECT_EQ(result.out, summary(0, 0, 0, 0) + "\n");
    EXPECT_EQ(filesBelow(repository.mirror), before);

    // With the index of an earlier sync the mirror is compared with it, and still nothing changes.
    ASSERT_EQ(sync().exitStatus, 0);
    const auto synced = everyFileBelow(repository.mirror);
    const ProgramResult away = runProgramToEnd(argv, work.path());
    EXPECT_EQ(away.exitStatus, 2);
    EXPECT_EQ(away.err.rfind("ravelportgui: Compared with the index of ", 0), 0u) << away.err;
    // The message names the age of the index and then the reason for using it. The status stays 2
    // and the tree the same, even though the comparison itself took place.
    EXPECT_NE(away.err.find(": the server could not be reached\n"), std::string::npos) << away.err;
    EXPECT_EQ(everyFileBelow(repository.mirror), synced);
}

// A server that refuses every connection after the index would fail each file at once: the sync
// ends at the first, says so once, counts the others as not tried, and changes nothing.
TEST_F(SyncTest, AServerThatRefusesConnectionsAfterTheIndexEndsTheSyncAtTheFirstFile) {
    // Built without serve(), because a scripted server takes the place of nginx here and the
    // fixture's server is never started.
    repository = makeDriftedRepository(work.path(), ARCHIVES, false);
    // Answers one request with the real index and refuses connections from then on, so the
    // comparison succeeds and the first download fails to connect.
    ScriptServer refusing({{contentLengthResponse(fileBytes(share("FULLINDEX.readme"))), ScriptedAnswer::After::Refuse}});
    const auto before = filesBelow(repository.mirror);
    const std::string address = "127.0.0.1:" + std::to_string(refusing.port());
    std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--mirror", repository.mirror, "--server", address};
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::size_t files = 2 * repository.changed.size();
    // The file that met the refusal counts as failed, and the remaining files - 1 as not tried;
    // together they make up the batch.
    EXPECT_EQ(result.err, "ravelportgui: Stopped at 1 of " + std::to_string(files) +
                              ": the server refused the connection; 0 downloaded, " + std::to_string(files - 1) +
                              " not tried\n");
    const std::vector<std::string> lines = linesOf(result.out);
    // Exactly two lines on stdout, one failure and the summary. A sync that went on trying would
    // print a line for each file.
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0].rfind("failed ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": Could not connect to " + address + " — check the server in Prefs"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], summary(0, 0, 1, 0) + ", " + std::to_string(files - 1) + " not tried");
    EXPECT_EQ(filesBelow(repository.mirror), before);
    // Refused attempts are not counted as connections, so the one that brought the index is the
    // only one.
    EXPECT_EQ(refusing.connectionCount(), 1u) << "the index alone";
}

// The same sync over HTTPS: nginx with TLS, the test CA trusted as the system's store through
// SSL_CERT_FILE; an expired certificate leaves the mirror untouched and says why.
TEST_F(SyncTest, OverHttpsTheChangedArchivesArriveWholeAndAFailedCertificateTouchesNothing) {
    repository = makeDriftedRepository(work.path(), ARCHIVES, false);
    const TestCertificates certificates = makeTestCertificates(work.path() + "/certificates");
    ASSERT_EQ(certificates.error, "");
    const auto secureServer = [&](const char* name, const ServerCertificate& certificate) {
        TlsNginxSettings settings;
        settings.root = repository.servedRoot;
        // Each server gets a directory of its own, because the expired one is still running when
        // the good one starts.
        settings.workDirectory = work.path() + "/nginx-" + name;
        settings.certificate = certificate;
        return std::make_unique<TlsNginx>(settings);
    };
    const auto runOver = [&](const TlsNginx& tls, const std::vector<std::string>& options) {
        std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--mirror", repository.mirror, "--server",
                                         "https://127.0.0.1:" + std::to_string(tls.port())};
        argv.insert(argv.end(), options.begin(), options.end());
        // The child's environment is copied from the test's when the program starts, so the
        // variable has to be set before that. It is removed right after the run, so that later
        // runs do not inherit it.
        setenv("SSL_CERT_FILE", certificates.caFile.c_str(), 1);
        ProgramResult result = runProgramToEnd(argv, work.path());
        unsetenv("SSL_CERT_FILE");
        return result;
    };
    const auto before = filesBelow(repository.mirror);

    const auto expired = secureServer("expired", certificates.expired);
    ASSERT_EQ(expired->error(), "");
    // The sync asks to delete and download, so an index accepted in spite of the certificate would
    // show up as a changed mirror.
    const ProgramResult refused = runOver(*expired, {"--delete-obsolete", "--download-new"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("Mirror not compared: The certificate of https://127.0.0.1:" +
                               std::to_string(expired->port()) + " has expired"),
              std::string::npos)
        << refused.err;
    // The mirror is still in its first state here, which lets the good server's run below use the
    // same snapshot for comparison.
    EXPECT_EQ(filesBelow(repository.mirror), before);

    const auto good = secureServer("good", certificates.good);
    ASSERT_EQ(good->error(), "");
    const ProgramResult result = runOver(*good, {});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::multiset<std::string> expected = downloadedLines(repository.changed);
    expected.insert(summary(2 * repository.changed.size(), servedBytes(repository.changed), 0, 0));
    EXPECT_EQ(lineSet(result.out), expected) << result.out;
    const auto after = filesBelow(repository.mirror);
    for (const std::string& archive : repository.changed)
        for (const std::string& path : {archive, readmePathOf(archive)})
            EXPECT_EQ(after.at(path), fileBytes(share(path))) << path;
    for (const std::string& path : repository.equal) EXPECT_EQ(after.at(path), before.at(path)) << path;
    EXPECT_EQ(after.size(), before.size());
}

// Something in place of the index, and the server's way of sending it.
struct BogusIndex {
    // The name becomes part of the test's name; location is text for nginx's server block and may
    // be empty; text replaces the index file.
    const char* name;
    const char* location;
    const char* text;
};

// GoogleTest finds this through the parameter's namespace and prints the short name in its
// messages in place of the structure's raw bytes.
void PrintTo(const BogusIndex& index, std::ostream* out) { *out << index.name; }

// Here the mirror has no saved index to fall back on, so a bogus answer leaves nothing to compare
// with. The saved-index tests further down cover the other situation.
class SyncBogusIndexTest : public SyncTest, public testing::WithParamInterface<BogusIndex> {};

TEST_P(SyncBogusIndexTest, NothingIsComparedAndNothingDeleted) {
    serve(false, GetParam().location);
    // Overwritten after the server has started, since the start waits for an answer at the index's
    // path. nginx reads the file anew for the program's request.
    std::ofstream(share("FULLINDEX.readme"), std::ios::trunc) << GetParam().text;
    const auto before = filesBelow(repository.mirror);
    const ProgramResult result = sync({"--delete-obsolete", "--download-new"});
    EXPECT_EQ(result.exitStatus, 2) << result.out;
    EXPECT_NE(result.err.find("Mirror not compared"), std::string::npos) << result.err;
    EXPECT_EQ(filesBelow(repository.mirror), before);
}

// Answers that are no index, served as the index was.
class SyncSavedIndexTest : public SyncTest, public testing::WithParamInterface<BogusIndex> {};

TEST_P(SyncSavedIndexTest, AfterAGoodSyncTheSavedIndexIsComparedWithNothingDeletedAndTheStatusIsTwo) {
    serve();
    // A first sync with the true index stores it in the mirror. Without it the run below would
    // report that nothing was compared.
    ASSERT_EQ(sync().exitStatus, 0);
    const auto before = everyFileBelow(repository.mirror);
    ASSERT_EQ(before.count("FULLINDEX.readme"), 1u);
    std::ofstream(share("FULLINDEX.readme"), std::ios::trunc) << GetParam().text;
    const ProgramResult result = sync({"--delete-obsolete", "--download-new"});
    EXPECT_EQ(result.exitStatus, 2) << result.out;
    EXPECT_EQ(result.err.rfind("ravelportgui: Compared with the index of ", 0), 0u) << result.err;
    // Tells a wrong answer apart from an unreachable server, for which the same message ends
    // differently.
    EXPECT_NE(result.err.find(": the server's answer is not an index: "), std::string::npos) << result.err;
    EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.out, summary(0, 0, 0, 0) + "\n");
    // Includes the saved index and its record, so the bogus answer must not have been stored over
    // the good index.
    EXPECT_EQ(everyFileBelow(repository.mirror), before);
}

// "CutOff" begins with a proper archive line and ends in the middle of the next one, without a
// line feed, so one good line is not enough for an answer to count as an index. The test names are
// letters alone, as GoogleTest allows no blanks or punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Answers, SyncSavedIndexTest,
    testing::Values(BogusIndex{"Empty", "", ""},
                    BogusIndex{"LoginPageAsText", "", "<html><body><form>Please log in</form></body></html>\n"},
                    BogusIndex{"NoArchiveListed", "", "; moved to another server\nsee there\n"},
                    BogusIndex{"CutOff", "", "game/puzzle Foo.lha 1000 : Find the foo\ngame/puzzle Ba"}),
    [](const testing::TestParamInfo<BogusIndex>& index) { return std::string(index.param.name); });

// The empty types block takes away nginx's mapping from file extensions, so default_type applies
// and the page is sent as text/html. The second entry arrives with the server's usual type and
// differs from an index by its text alone.
INSTANTIATE_TEST_SUITE_P(
    Indexes, SyncBogusIndexTest,
    testing::Values(BogusIndex{"WebPage", "    location = /share/FULLINDEX.readme { types { } default_type text/html; }\n",
                               "<html><body><h1>Welcome</h1></body></html>\n"},
                    BogusIndex{"NoArchiveListed", "", "; moved to another server\nsee there\n"}),
    [](const testing::TestParamInfo<BogusIndex>& index) { return std::string(index.param.name); });

TEST_F(SyncTest, TheRootAndTheHomeDirectoryAreNoMirror) {
    serve();
    // The program runs with HOME set to this directory, so it is the home directory from the
    // program's point of view.
    fs::create_directories(work.path() + "/home");
    // The third spelling reaches the home directory through ".." and ends in a slash, so comparing
    // the texts of the two paths would not be enough to refuse it.
    for (const std::string& mirror : {std::string("/"), work.path() + "/home", work.path() + "/home/../home/"}) {
        std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--delete-obsolete", "--mirror", mirror,
                                         "--server", serverSetting()};
        const ProgramResult result = runProgramToEnd(argv, work.path());
        EXPECT_EQ(result.exitStatus, 2) << mirror;
        EXPECT_NE(result.err.find("cannot be the mirror directory"), std::string::npos) << result.err;
        // Refused before the sync proper begins, so not even a summary is printed.
        EXPECT_EQ(result.out, "") << mirror;
    }
}

TEST_F(SyncTest, AMirrorGivenRelativeIsTheDirectoryBelowTheOneTheSyncStartedIn) {
    serve();
    // The child changes to the work directory before it starts the program, and the repository's
    // mirror is the directory "mirror" in there.
    std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--mirror", "mirror", "--server", serverSetting()};
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const std::string& path : repository.changed) EXPECT_EQ(fileBytes(local(path)), fileBytes(share(path))) << path;
}

TEST_F(SyncTest, AMirrorThatIsNoDirectoryIsRefused) {
    serve();
    std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--mirror", work.path() + "/nothing",
                                     "--server", serverSetting()};
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("does not exist"), std::string::npos) << result.err;
    // A mistyped mirror must be reported and not created; otherwise the whole repository would
    // look missing there.
    EXPECT_FALSE(fs::exists(work.path() + "/nothing"));
}

// The parameter is the signal to send. Each must end the sync in an orderly way, with its lines
// and summary printed, and not by the signal itself.
class SyncBreakTest : public SyncTest, public testing::WithParamInterface<int> {};

TEST_P(SyncBreakTest, ABreakStopsTheTransferKeepsTheGoodFileAndStillSummarises) {
    // The 1 MiB archive takes about eight seconds at 128 KiB a second, which leaves time to catch
    // the program in the middle of the transfer.
    serve(true);
    const std::string slow = "slow/Big.lha";
    const std::string good = fileBytes(local(slow));
    RunningProgram program(syncLine({"--delete-obsolete"}), work.path());
    const std::string partial = local("slow/" + partialFileName("Big.lha"));
    // A partial file with content proves that bytes are arriving. A signal sent earlier might meet
    // the program before the transfer and test something else.
    ASSERT_TRUE(eventually([&] { return fs::exists(partial) && fs::file_size(partial) > 0; }));
    program.sendSignal(GetParam());
    const ProgramResult result = program.finish();

    // The program has to handle the signal and exit by itself with status 1; a signal number here
    // would mean that it was cut off.
    EXPECT_EQ(result.endSignal, 0) << "ended by signal " << result.endSignal;
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(lineSet(result.out).count("stopped " + slow), 1u) << result.out;
    const std::string last = linesOf(result.out).back();
    EXPECT_EQ(last.rfind("summary: ", 0), 0u) << last;
    EXPECT_NE(last.find(", stopped"), std::string::npos) << last;
    // The earlier copy stays under its own name, because the new bytes went to the partial file
    // beside it.
    EXPECT_EQ(fileBytes(local(slow)), good);
    // A stopped sync deletes nothing.
    for (const std::string& path : repository.obsolete) EXPECT_TRUE(fs::exists(local(path))) << path;
}

// sigabbrev_np gives the signal's name without "SIG", so the tests end in INT, TERM and HUP.
INSTANTIATE_TEST_SUITE_P(InterruptTerminateAndHangUp, SyncBreakTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

TEST_F(SyncTest, AKilledSyncKeepsTheFilesOfEarlierStepsAndHasSaidDownloadedOnlyOfFilesAtTheirNames) {
    serve(true);
    const std::string slow = "slow/Big.lha";
    const std::string partial = local("slow/" + partialFileName("Big.lha"));
    // Counts the Changed archives that already equal their served bytes. None does at the start,
    // as the mirror's copies have half the size. The slow one is left out, since it is the
    // transfer to be interrupted.
    auto atTheirNames = [&] {
        std::size_t placed = 0;
        for (const std::string& archive : repository.changed)
            if (archive != slow && fileBytes(local(archive)) == fileBytes(share(archive))) ++placed;
        return placed;
    };
    RunningProgram program(syncLine({}), work.path());
    // The slow archive is still arriving while archives fetched before it are at their names.
    ASSERT_TRUE(eventually([&] { return fs::exists(partial) && atTheirNames() > 0; }));
    // SIGKILL cannot be caught, so the program gets no chance to tidy up: what lies on disk and in
    // the output file is what it had completed by then.
    program.sendSignal(SIGKILL);
    const ProgramResult result = program.finish();
    EXPECT_EQ(result.endSignal, SIGKILL);
    EXPECT_GT(atTheirNames(), 0u);
    for (const std::string& line : linesOf(result.out)) {
        if (line.rfind("downloaded ", 0) != 0) continue;
        // "downloaded " is eleven characters long and the last blank stands before the size, so
        // the part between them is the path. Each file named in this way must already be whole,
        // which requires the line to be printed after the file got its name.
        const std::string path = line.substr(11, line.rfind(' ') - 11);
        EXPECT_EQ(fileBytes(local(path)), fileBytes(share(path))) << line;
    }
}

// Two runs on one mirror would write the same partial file, and one could put in place a file
// the other was still writing.
TEST_F(SyncTest, ASecondSyncOnTheSameMirrorChangesNothingAndSaysItIsInUse) {
    serve(true);
    const std::string alias = work.path() + "/alias";
    fs::create_directory_symlink(repository.mirror, alias);
    // Keeps running while the others are tried. The slow archive holds it in its transfer for
    // several seconds, and the partial file below shows that it has got that far.
    RunningProgram first(syncLine({"--download-new", "--delete-obsolete"}), work.path());
    const std::string partial = local("slow/" + partialFileName("Big.lha"));
    ASSERT_TRUE(eventually([&] { return fs::exists(partial) && fs::file_size(partial) > 0; }));

    // Through another name of the same directory too.
    for (const std::string& mirror : {repository.mirror, alias}) {
        std::vector<std::string> argv = {RAVELPORT_PROGRAM, "--sync", "--download-new", "--delete-obsolete",
                                         "--mirror", mirror, "--server", serverSetting()};
        const ProgramResult second = runProgramToEnd(argv, work.path());
        EXPECT_EQ(second.exitStatus, 2) << mirror;
        // The message ends the path in a slash even when it was given without one, as the alias
        // is.
        const std::string named = mirror.back() == '/' ? mirror : mirror + "/";
        EXPECT_EQ(second.err, "ravelportgui: The mirror " + named + " is in use by another RavelportGUI\n");
        EXPECT_EQ(second.out, "");
    }

    // The refused runs must not have disturbed the first one: it ends successfully and the mirror
    // then equals the repository.
    const ProgramResult result = first.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    fs::remove(alias);
    EXPECT_EQ(filesBelow(repository.mirror), filesBelow(repository.servedRoot + "/share"));
    const ProgramResult again = sync({"--download-new", "--delete-obsolete"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, summary(0, 0, 0, 0) + "\n");
}

TEST_F(SyncTest, AProgressBarIsDrawnOnStderrOnlyWhenItIsATerminal) {
    serve();
    // The third argument connects stderr to a terminal. stdout still goes to a file, so the bar
    // can be shown to appear on one and not on the other.
    RunningProgram program(syncLine({}), work.path(), true);
    const ProgramResult result = program.finish();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("] "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("100.0%"), std::string::npos) << result.err;
    // A carriage return would be a trace of the bar's redrawing, and would spoil output that is
    // kept in a log.
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('['), std::string::npos) << result.out;
}

// The console lines of the preferences reader go nowhere in a sync, so its problems go to stderr.
TEST_F(SyncTest, SyntaxErrorsOfThePreferencesFileAreSaidOnStderrWithTheirLine) {
    serve();
    // A copy of the program reads the file beside it, which no other test shares.
    const std::string program = work.path() + "/bin/ravelportgui";
    fs::create_directories(work.path() + "/bin");
    // copy_file carries the permissions over, so the copy can be executed.
    fs::copy_file(RAVELPORT_PROGRAM, program);
    std::ofstream(work.path() + "/bin/ravelportgui.prefs")
        << "; RavelportGUI\n; Preferences file\n\nRAVELPORTSERVR=127.0.0.1:1\ncomment=fine\n" << std::string(700, 'x')
        << "=long\n";
    std::vector<std::string> argv = syncLine({});
    // Replaces the program's path alone. The mirror and the server still come from the command
    // line, so the sync succeeds in spite of the bad lines.
    argv.front() = program;
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string file = work.path() + "/bin/ravelportgui.prefs";
    EXPECT_EQ(linesOf(result.err), (std::vector<std::string>{
                                       "ravelportgui: " + file + ", line 4: unknown setting \"RAVELPORTSERVR\"",
                                       "ravelportgui: " + file + ", line 6: the line is longer than 599 characters"}));
    EXPECT_EQ(result.out.find("Syntax error"), std::string::npos) << result.out;
}

// Every redraw of the bar fits one line of the terminal, whatever its width, and the slow
// archive's transfer, once its first second has passed, tells its pace.
TEST_F(SyncTest, TheProgressBarFitsTheTerminalsWidthAndTellsThePace) {
    serve();
    // The narrow terminal gets the quick repository and the wide one the slow archive. The pace is
    // expected in the second alone, where a transfer lasts long enough and the line has room for
    // it.
    for (const auto& [columns, slow] : {std::pair<unsigned short, bool>{50, false}, {120, true}}) {
        SCOPED_TRACE(columns);
        fs::remove_all(repository.mirror);
        repository = makeDriftedRepository(work.path(), ARCHIVES, slow);
        RunningProgram program(syncLine({}), work.path(), true, columns);
        const ProgramResult result = program.finish();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::size_t redraws = 0;
        std::size_t widest = 0;
        bool paceShown = false;
        // The carriage return and erase-line that begin each redraw. The output is cut at these
        // marks, so each piece is one drawing of the bar.
        const std::string clear = "\r\x1b[K";
        for (std::size_t at = result.err.find(clear); at != std::string::npos;) {
            // Searches from one character further on, or it would find the same mark again and the
            // loop would not end.
            const std::size_t next = result.err.find(clear, at + 1);
            const std::size_t start = at + clear.size();
            const std::string redraw = result.err.substr(start, next == std::string::npos ? std::string::npos : next - start);
            at = next;
            // An empty piece is a bar that was only cleared, and a piece with a line feed contains
            // something besides the bar. Neither tells how wide a redraw is.
            if (redraw.empty() || redraw.find('\n') != std::string::npos) continue;
            ++redraws;
            // Measured in bytes, which are never fewer than the characters shown, so the limit
            // checked below holds for the characters too.
            widest = std::max(widest, redraw.size());
            paceShown = paceShown || (redraw.find("/s  ") != std::string::npos && redraw.find(" left  ") != std::string::npos);
        }
        // Guards the width check, which would pass with nothing to measure if no bar had been
        // drawn.
        EXPECT_GT(redraws, 10u) << result.err;
        // One column less than the terminal has, the same width barWidthFor gives: at most 49 for
        // 50 columns.
        EXPECT_LE(widest, columns - 1u) << result.err;
        EXPECT_EQ(paceShown, slow) << result.err;
    }
}

// A oneshot unit has no start timeout unless it names one: without it, a run could last forever.
TEST_F(SyncTest, TheSampleServiceEndsARunThatLastsAllNight) {
    std::ifstream unit(RAVELPORT_CONTRIB "/systemd/ravelportgui-sync.service");
    std::string timeout;
    for (std::string line; std::getline(unit, line);)
        if (line.rfind("TimeoutStartSec=", 0) == 0) timeout = line.substr(16);
    ASSERT_FALSE(timeout.empty()) << "no TimeoutStartSec";
    // To systemd both "infinity" and "0" mean no limit at all, so naming the setting is not
    // enough.
    EXPECT_NE(timeout, "infinity");
    EXPECT_NE(timeout, "0");
}

// The sample service's command line, run as it stands but for the mirror and the server.
TEST_F(SyncTest, TheSampleServiceRunsASyncThatSucceeds) {
    serve();
    std::ifstream unit(RAVELPORT_CONTRIB "/systemd/ravelportgui-sync.service");
    std::string execStart;
    for (std::string line; std::getline(unit, line);)
        if (line.rfind("ExecStart=", 0) == 0) execStart = line.substr(10);
    // Split at blanks without regard to quotes, which suits a command line of plain words. A
    // quoted argument with a blank in it would come apart here.
    std::istringstream words(execStart);
    std::vector<std::string> argv;
    for (std::string word; words >> word;) argv.push_back(word);
    ASSERT_FALSE(argv.empty());
    // The unit names the program without a path. The next line puts the tested build in its place,
    // since execve does not search PATH.
    EXPECT_EQ(argv.front(), "ravelportgui");
    argv.front() = RAVELPORT_PROGRAM;
    for (const std::string& option : {std::string("--mirror"), repository.mirror, std::string("--server"), serverSetting()})
        argv.push_back(option);
    const ProgramResult result = runProgramToEnd(argv, work.path());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // A summary of downloads shows that the unit's options make a real sync: a dry run would read
    // "to download (" at this point.
    EXPECT_NE(linesOf(result.out).back().find(" downloaded ("), std::string::npos) << result.out;
}

}  // namespace
