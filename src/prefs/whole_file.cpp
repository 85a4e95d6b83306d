// The program's own small text files, read whole and replaced whole.
#include "prefs/whole_file.h"

#include "platform/dos/dos.h"

namespace {

constexpr char kTempSuffix[] = ".new";

}  // namespace

WholeFileRead readWholeFile(const std::string& name, std::string& text, std::size_t maximumBytes) {
    text.clear();
    FileHandle* file = Open(name.c_str(), MODE_OLDFILE);
    if (!file) return IoErr() == ERROR_OBJECT_NOT_FOUND ? WholeFileRead::Missing : WholeFileRead::Failed;
    FileInfoBlock info;
    bool read = ExamineFH(file, &info) && info.fib_DirEntryType < 0;
    char buffer[4096];
    while (read) {
        const LONG count = Read(file, buffer, sizeof buffer);
        if (count <= 0) {
            read = count == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > maximumBytes) read = false;
    }
    Close(file);
    if (!read) text.clear();
    return read ? WholeFileRead::Read : WholeFileRead::Failed;
}

bool replaceWholeFile(const std::string& name, std::string_view text) {
    const std::string tempName = name + kTempSuffix;
    // A personal configuration or state directory may not exist yet; the program's own directory
    // always does. Its failure is the reason to tell, not the missing file that would follow.
    if (const auto slash = name.rfind('/'); slash != std::string::npos) {
        FileLock* directory = CreateDirTree(name.substr(0, slash).c_str());
        if (!directory) return false;
        UnLock(directory);
    }
    FileHandle* file = Open(tempName.c_str(), MODE_NEWFILE);
    if (!file) return false;
    bool written = text.empty() || Write(file, text.data(), static_cast<LONG>(text.size())) == static_cast<LONG>(text.size());
    written = Close(file) && written;
    if (written && Rename(tempName.c_str(), name.c_str())) return true;
    DeleteFile(tempName.c_str());
    return false;
}
