// How the refresh and the commands reach the person: what is being done, how far it has come
// (with the chance to stop it), and how each action ended.
//
// The refresh and every command (Download, Readme, Open, Download Changed, Download New and
// Changed, Delete Obsolete) call nothing of a window: they report through the AppContext's
// Reporter only, so they run the same under the main window (which shows the reports in its
// status line, gauge and list) and without any window (the command-line sync, which prints them).
//
// Order of the calls for one action: showStatus, showProgress, keepGoing and showPace any number of times while it
// runs, fileOutcome for each file a batch or Delete Obsolete handled, entryChanged for each entry
// whose status it changed, releasingEntries before it releases entries, treeChanged when many
// entries changed, and showOutcome once at its end.
#pragma once

#include "app/outcome.h"
#include "app/transfer_rate.h"
#include "platform/dos/dos.h"

struct RepoEntry;

struct Reporter {
    virtual ~Reporter() = default;

    // What is being done now: "Reading directory...", "Downloading: game/x.lha", "3 of 17: game/x.lha".
    virtual void showStatus(const std::string& text) = 0;
    // done of total bytes of the action under way (total is never 0); true when the person asks
    // to stop it. Called after every read of a transfer, so it must not wait.
    virtual bool showProgress(QUAD done, QUAD total) = 0;
    // Between steps of long work that moves no bytes (the scan of the mirror, the merge of the
    // index), every few thousand entries: false when the person asks to stop it. It must not wait.
    virtual bool keepGoing() { return true; }
    // How fast the action's bytes arrive and how long the rest will take, whenever its words
    // (paceText) change; the status stays and the pace goes beside it until the outcome.
    virtual void showPace(const TransferPace&) {}
    // How the action ended; its words come from outcomeText.
    virtual void showOutcome(const Outcome& outcome) = 0;
    // How one file of a batch or of Delete Obsolete ended (Downloaded, Failed, Stopped, FileDeleted,
    // NotDeleted, with the file's path and, when downloaded, the bytes that arrived), before the action's own.
    virtual void fileOutcome(const Outcome& outcome) = 0;

    // The status of one entry changed (its row takes the status's colour).
    virtual void entryChanged(RepoEntry& entry) = 0;
    // Entries of the tree are about to be released: nothing may go on pointing at them.
    virtual void releasingEntries() = 0;
    // The tree changed as a whole (a refresh, a batch command): show it again.
    virtual void treeChanged() = 0;
};
