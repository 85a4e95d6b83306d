// Fuzz target: any bytes as one prefs line and as a whole prefs file never give a wrong setting,
// and any value the writer accepts is read back as it was written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_testing.h"
#include "prefs/prefs.h"

namespace {

// Puts each input to three uses: as a single line for the parser, as a whole prefs file for the
// reader, and as two values that are written and read back. A broken rule ends in require, whose
// abort is what the fuzzer records as a crash. The prefs directory and the captured console are
// set up once and shared by all inputs of the process, so each input overwrites the prefs file
// before reading it.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The static's initialiser runs on the first call only, so PROGDIR is assigned before the first
// readPrefs and stays the same for later inputs.
const std::string& prefsDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/ravel-prefs-fuzz-XXXXXX";
        std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        dosSetAssign("PROGDIR", made);
        dosCaptureConsole(true);
        return made;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string key, value;
    if (parsePrefsLine(text, key, value)) {
        require(key.size() < kPrefsKeyBufferSize && value.size() < kPrefsValueBufferSize, "key and value fit");
        require(key.empty() || (!isBlank(key.front()) && !isBlank(key.back())), "key trimmed");
        require(value.empty() || (!isBlank(value.front()) && !isBlank(value.back())), "value trimmed");
        // A line may parse with both parts empty; a value with an empty key is what must not
        // happen.
        require(!key.empty() || value.empty(), "no value without a key");
        // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
        require(key.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "key within the line");
        require(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "value within the line");
    } else {
        require(key.empty() && value.empty(), "a refused line fills nothing");
    }

    const std::string file = prefsDirectory() + "/ravelportgui.prefs";
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    Prefs prefs;
    readPrefs(prefs);
    dosTakeConsole();
    if (prefs.mirrorPath) {
        const std::string& path = *prefs.mirrorPath;
        // One looser than the server's limit below: a value of kPrefsValueBufferSize - 1
        // characters that gains a closing '/' is exactly kPrefsValueBufferSize long.
        require(!path.empty() && path.size() <= kPrefsValueBufferSize, "mirror path length");
        require(path.back() == ':' || path.back() == '/', "mirror path ends in ':' or '/'");
        require(path.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "mirror path is one line");
    }
    if (prefs.server) require(!prefs.server->empty() && prefs.server->size() < kPrefsValueBufferSize, "server value");
    if (prefs.mainWindow) require(prefs.mainWindow->width > 0 && prefs.mainWindow->height > 0, "window size");

    // The bytes as a mirror path and as a server: written when the check lets them pass, and
    // then read back exactly.
    Prefs written;
    written.mirrorPath = normaliseDirPath(text);
    written.server = std::string(text);
    // The path is checked in its normalised form, as it is written, and the server as the raw
    // bytes. One refusal is enough to expect writePrefs to fail, and the two branches below test
    // both directions.
    const bool fits = checkPrefsValue(*written.mirrorPath) == PrefsRefusal::None && checkPrefsValue(text) == PrefsRefusal::None;
    if (writePrefs(written)) {
        require(fits, "only what the check lets pass is written");
        Prefs read;
        readPrefs(read);
        dosTakeConsole();
        // An empty server can't be told from an unset one in the file, so it comes back as no
        // value.
        require(read.server == (text.empty() ? std::nullopt : written.server), "server read back as written");
        // The path may be missing after reading only if checkMirrorPath, a separate check from the
        // one before writing, refuses it. A path that comes back altered still fails.
        const bool dropped = !read.mirrorPath && checkMirrorPath(*written.mirrorPath) != PrefsRefusal::None;
        require(read.mirrorPath == written.mirrorPath || dropped, "mirror path read back as written");
    } else {
        require(!fits, "a value that fits is written");
    }
    return 0;
}
