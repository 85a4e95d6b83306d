// The preferences window and its event loop; Save normalises and writes the settings.
#include "ui/prefs_window.h"

#include <optional>
#include <string>
#include <string_view>

#include "ui/dialog_window.h"

namespace {

// Shows the settings of a Prefs record in a window and puts the edited values back on Save.
// openPrefsWindow fills the gadgets from the record, runPrefsWindow turns clicks and keys into
// actions until the person leaves, and closePrefsWindow disposes of the window. The gadgets hold
// the edits in between: the settings in the record change only in save, after every field has
// passed its checks and the mirror directory is there. A failed check shows a requester and leaves
// the window open with the typed text.
constexpr LONG prefsWindowWidth = 400;

Object* makeButton(CONST_STRPTR text, PrefsGadgetId id, CONST_STRPTR hint) {
    return NewObject(BUTTON_CLASS, {{GA_ID, id}, {GA_Text, text}, {GA_RelVerify, true}, {GA_HintInfo, hint}});
}

Object* makeLabel(CONST_STRPTR text) { return NewObject(LABEL_CLASS, {{LABEL_Text, text}}); }

// The pointer GetAttr stores belongs to the gadget, so the text is copied before the gadget can
// change it. No text and an empty text both come back as an empty string.
std::string gadgetText(Object* gadget, ULONG attribute) {
    uintptr_t text = 0;
    GetAttr(attribute, gadget, &text);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// A volume or assign ("Work:ravelport") names its own place; a host path beginning with '/' too.
bool namesItsPlace(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    const std::size_t colon = path.find(':');
    // A colon counts only before the first slash. "Work:ravelport/new" has its colon at 4 and its
    // slash at 14, so it names a volume; in "a/b:c" the slash at 1 comes first, so the colon is
    // part of a name. Without a slash find gives npos, which is greater than any position.
    return colon != std::string::npos && path.find('/') > colon;
}

// The typed path as the place it names: "~" and "~/..." as a shell reads them, and any other
// relative path below the home directory too, since the program's current directory is the
// system volume. None when the home directory is not known.
std::optional<std::string> placedPath(const std::string& typed) {
    if (namesItsPlace(typed)) return typed;
    char home[1024];
    // GetVar gives the length, or -1 when the variable is not there, so the buffer is looked at
    // only once it has been filled. A home that does not begin with '/' is refused, as it would
    // itself need a place.
    if (GetVar("HOME", home, sizeof home, GVF_GLOBAL_ONLY) <= 0 || home[0] != '/') return std::nullopt;
    // With the home "/home/user", "~" becomes "/home/user" and "~/mirror" becomes
    // "/home/user/mirror", the slash coming from the typed text. "~mirror" does not match and is
    // treated as a plain name below the home directory.
    if (typed == "~" || typed.starts_with("~/")) return std::string(home) + typed.substr(1);
    // Nothing is put between the two parts, so this relies on normaliseDirPath ending the
    // directory with its separator.
    return normaliseDirPath(home) + typed;
}

// A negative fib_DirEntryType means a file, a positive one a directory. A path that cannot be
// locked or examined counts as no file.
bool isFile(const std::string& path) {
    FileLock* lock = Lock(path.c_str(), ACCESS_READ);
    if (!lock) return false;
    FileInfoBlock info;
    const bool file = Examine(lock, &info) && info.fib_DirEntryType < 0;
    UnLock(lock);
    return file;
}

// Waits for the answer. EasyRequest numbers the choices from the left starting at 1, with the
// rightmost as 0: "Create|Cancel" gives 1 for Create and 0 for Cancel, and a lone "OK" gives 0.
LONG askOver(PrefsWindow& prefsWindow, const std::string& text, CONST_STRPTR gadgets) {
    EasyStruct request;
    request.es_Title = "RavelportGUI";
    request.es_TextFormat = text.c_str();
    request.es_GadgetFormat = gadgets;
    return EasyRequest(prefsWindow.window, &request);
}

// A directory that is not there yet is made once the person agrees; false while there is none.
bool directoryReady(PrefsWindow& prefsWindow, const std::string& path) {
    // The lock only answers whether the path is there, so it is given back at once.
    if (FileLock* lock = Lock(path.c_str(), ACCESS_READ)) {
        UnLock(lock);
        return true;
    }
    // The trailing slash is taken off to look for a file of that name: "/data/mirror/" is tested
    // as "/data/mirror". Offering to create a directory there would be pointless.
    if (const std::string named = path.substr(0, path.size() - 1); path.ends_with('/') && isFile(named)) {
        askOver(prefsWindow, "The path " + named + " is a file, not a directory", "OK");
        return false;
    }
    if (askOver(prefsWindow, "The directory " + path + " does not exist yet.\nCreate it?", "Create|Cancel") != 1)
        return false;
    // CreateDirTree hands back a lock on the new directory, which has to be released like any
    // other.
    if (FileLock* created = CreateDirTree(path.c_str())) {
        UnLock(created);
        return true;
    }
    askOver(prefsWindow, "Could not create the directory " + path, "OK");
    return false;
}

// False, after a requester that says why, when the file could not keep the value.
bool keepable(PrefsWindow& prefsWindow, PrefsRefusal refusal, std::string_view valueName) {
    if (refusal == PrefsRefusal::None) return true;
    askOver(prefsWindow, prefsRefusalText(refusal, valueName), "OK");
    return false;
}

// The save steps; false when something cannot be saved yet, and the window stays open.
bool save(PrefsWindow& prefsWindow) {
    Prefs& prefs = *prefsWindow.prefs;
    // All four fields are read before any check. The checks then run in the order path, server,
    // certificate file, proxy, and the first refusal ends the save, so the person sees one
    // requester at a time.
    const std::string typed = gadgetText(prefsWindow.pathGadget, GETFILE_Drawer);
    const std::string server = gadgetText(prefsWindow.serverGadget, STRINGA_TextVal);
    const std::string caFile = gadgetText(prefsWindow.caFileGadget, GETFILE_FullFile);
    const std::string proxy = gadgetText(prefsWindow.proxyGadget, STRINGA_TextVal);
    // Stays empty when the path field is empty, which skips both the directory step and the change
    // of the path below.
    std::optional<std::string> directory;
    if (!typed.empty()) {
        // Blanks at the ends of what was typed are refused before it is placed below the home directory.
        if (!keepable(prefsWindow, checkPrefsValue(typed), "path")) return false;
        const std::optional<std::string> placed = placedPath(typed);
        if (!placed) {
            askOver(prefsWindow, "The home directory is not known, so the path " + typed + " has no place: give the whole path",
                    "OK");
            return false;
        }
        directory = normaliseDirPath(*placed);
        // The text was checked as typed, but what gets stored is the placed and normalised path,
        // so that is checked as well.
        if (!keepable(prefsWindow, checkMirrorPath(*directory), "path")) return false;
    }
    if (!server.empty() && !keepable(prefsWindow, checkPrefsValue(server), "server")) return false;
    // The refusal function is optional and an empty field means the default, so in both cases the
    // refusal is empty and the save goes on.
    if (const std::string refusal = prefsWindow.serverRefusal && !server.empty() ? prefsWindow.serverRefusal(server) : "";
        !refusal.empty()) {
        askOver(prefsWindow, refusal, "OK");
        return false;
    }
    if (!caFile.empty() && !keepable(prefsWindow, checkPrefsValue(caFile), "certificate file")) return false;
    if (!proxy.empty() && !keepable(prefsWindow, checkPrefsValue(proxy), "proxy")) return false;
    if (const std::string refusal = prefsWindow.proxyRefusal && !proxy.empty() ? prefsWindow.proxyRefusal(proxy) : "";
        !refusal.empty()) {
        askOver(prefsWindow, refusal, "OK");
        return false;
    }
    // Comes after all the checks because it may create a directory on disk: a refused server or
    // proxy must not leave a new directory behind.
    if (directory && !directoryReady(prefsWindow, *directory)) return false;
    // From here on the save cannot be refused. An empty path field keeps the earlier mirror path,
    // whereas an empty server, certificate file or proxy field removes that setting.
    if (directory) prefs.mirrorPath = directory;
    if (server.empty())
        prefs.server.reset();
    else
        prefs.server = server;
    if (caFile.empty())
        prefs.caFile.reset();
    else
        prefs.caFile = caFile;
    if (proxy.empty())
        prefs.proxy.reset();
    else
        prefs.proxy = proxy;
    // Set before the file is written, so it stays true even if the writing fails.
    prefs.saved = true;
    // The settings are in force either way; the person learns that the next start will not have them.
    if (!writePrefs(prefs)) askOver(prefsWindow, prefsWriteFailureText(IoErr()), "OK");
    return true;
}

// The main Return key and the Enter key of the number pad have different codes.
bool isReturn(UWORD key) { return key == RAWKEY_RETURN || key == RAWKEY_ENTER; }

}  // namespace

// On failure ok is false and whatever was built stays in the record, so closePrefsWindow is due
// after a failed open too.
void openPrefsWindow(PrefsWindow& prefsWindow, Prefs& prefs, Window* owner, const std::string& serverInUse) {
    // This also clears serverRefusal and proxyRefusal, so the caller has to set them after this
    // call and before runPrefsWindow.
    prefsWindow = PrefsWindow{};
    prefsWindow.ok = true;
    prefsWindow.prefs = &prefs;

    // value_or returns a temporary; these named copies keep the c_str pointers in the tag lists
    // valid while the gadgets are made.
    const std::string drawer = prefs.mirrorPath.value_or("");
    const std::string server = prefs.server.value_or("");
    const std::string caFile = prefs.caFile.value_or("");
    const std::string proxy = prefs.proxy.value_or("");
    prefsWindow.pathGadget = NewObject(GETFILE_CLASS, {
        {GA_ID, PREFS_PATH},
        {GA_RelVerify, true},
        {GETFILE_TitleText, "Please select the local Ravelport directory"},
        {GETFILE_DrawersOnly, true},
        {GETFILE_Drawer, drawer.c_str()},
        {GA_HintInfo, "The directory that holds the mirror; ~ stands for your home directory"},
    });
    prefsWindow.serverGadget = NewObject(STRING_CLASS, {
        {GA_ID, PREFS_SERVER},
        {GA_RelVerify, true},
        {STRINGA_TextVal, server.c_str()},
        {STRINGA_Placeholder, serverInUse.c_str()},
        {GA_HintInfo, "The repository server: host, host:port, http://host or https://host; empty for the default"},
    });
    prefsWindow.caFileGadget = NewObject(GETFILE_CLASS, {
        {GA_ID, PREFS_CA_FILE},
        {GA_RelVerify, true},
        {GETFILE_TitleText, "Please select a file of certificates to trust"},
        {GETFILE_DrawersOnly, false},
        {GETFILE_FullFile, caFile.c_str()},
        {GA_HintInfo, "A PEM file of further certificate authorities for an https server; empty for the system's only"},
    });
    prefsWindow.proxyGadget = NewObject(STRING_CLASS, {
        {GA_ID, PREFS_PROXY},
        {GA_RelVerify, true},
        {STRINGA_TextVal, proxy.c_str()},
        {STRINGA_Placeholder, "http_proxy and https_proxy"},
        {GA_HintInfo, "The proxy for every server, http://[user:password@]host:port; empty for http_proxy and https_proxy"},
    });
    Object* buttons = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_EvenSize, true},
        {LAYOUT_HorizAlignment, LALIGN_CENTER},
        {LAYOUT_AddChild, makeButton("_Save", PREFS_SAVE, "Keep these settings and read the mirror again (Return)")},
        {CHILD_WeightedWidth, 0},
        {LAYOUT_AddChild, makeButton("_Cancel", PREFS_CANCEL, "Leave the settings as they were (Escape)")},
        {CHILD_WeightedWidth, 0},
    });
    // The mnemonics P, r, F and x of the labels and S and C of the buttons all differ; a new field
    // needs a letter of its own.
    Object* layout = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
        {LAYOUT_AddChild, prefsWindow.pathGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Ravelport _Path:")},
        {LAYOUT_AddChild, prefsWindow.serverGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Se_rver:")},
        {LAYOUT_AddChild, prefsWindow.caFileGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Certificate _File:")},
        {LAYOUT_AddChild, prefsWindow.proxyGadget},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, makeLabel("Pro_xy:")},
        {LAYOUT_AddChild, buttons},
        {CHILD_WeightedHeight, 0},
    });
    prefsWindow.windowObject = newDialogWindow("Prefs", prefsWindowWidth, layout, owner);
    if (!prefsWindow.windowObject) {
        prefsWindow.ok = false;
        return;
    }
    prefsWindow.window = RA_OpenWindow(prefsWindow.windowObject);
    if (!prefsWindow.window) {
        prefsWindow.ok = false;
        return;
    }
    uintptr_t mask = 0;
    GetAttr(WINDOW_SigMask, prefsWindow.windowObject, &mask);
    prefsWindow.signalMask = static_cast<ULONG>(mask);
}

void runPrefsWindow(PrefsWindow& prefsWindow) {
    // Clears a true left from an earlier showing, which would otherwise make a cancelled one look
    // saved.
    prefsWindow.prefs->saved = false;
    bool done = false;
    while (!done) {
        // One signal can stand for several messages, so the inner loop reads until WMHI_LASTMSG
        // before waiting again.
        Wait(prefsWindow.signalMask);
        UWORD code = 0;
        for (ULONG message = RA_HandleInput(prefsWindow.windowObject, &code); message != WMHI_LASTMSG;
             message = RA_HandleInput(prefsWindow.windowObject, &code)) {
            // The low part of the message is a gadget ID or a key code depending on its class, so
            // it means something only inside the matching case.
            const ULONG detail = message & WMHI_GADGETMASK;
            switch (message & WMHI_CLASSMASK) {
            case WMHI_CLOSEWINDOW:
                done = true;
                break;
            case WMHI_RAWKEY:
                // Return saves and Escape cancels, as in any dialog.
                if (isReturn(static_cast<UWORD>(detail)) && save(prefsWindow)) done = true;
                // Leaving this way needs no undoing, as the edits exist only in the gadgets and
                // saved is still false.
                if (detail == RAWKEY_ESC) done = true;
                break;
            case WMHI_GADGETUP:
                if (detail == PREFS_CANCEL) done = true;
                // The click alone opens nothing: GFILE_REQUEST brings up the requester over this
                // window. The choice lands in the gadget, where save reads it later.
                if (detail == PREFS_PATH)
                    IDoMethod(prefsWindow.pathGadget, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefsWindow.window));
                if (detail == PREFS_CA_FILE)
                    IDoMethod(prefsWindow.caFileGadget, GFILE_REQUEST, reinterpret_cast<uintptr_t>(prefsWindow.window));
                // Return in the server field is Return in the window.
                if ((detail == PREFS_SAVE || detail == PREFS_SERVER) && save(prefsWindow)) done = true;
                break;
            default:
                break;
            }
        }
    }
}

// The gadgets and the window go with the window object, so their pointers are cleared with it. The
// Prefs record is not owned and stays, so the caller can still read saved.
void closePrefsWindow(PrefsWindow& prefsWindow) {
    DisposeObject(prefsWindow.windowObject);
    prefsWindow.windowObject = nullptr;
    prefsWindow.pathGadget = nullptr;
    prefsWindow.serverGadget = nullptr;
    prefsWindow.caFileGadget = nullptr;
    prefsWindow.proxyGadget = nullptr;
    prefsWindow.window = nullptr;
    prefsWindow.signalMask = 0;
}
