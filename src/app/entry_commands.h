// The commands on entries: Download, Readme, Open, Download Changed, Download New and Changed and
// Delete Obsolete. Each reports through the AppContext's Reporter only, so each runs with or
// without a window; each ends with one outcome. Each that writes the mirror holds its exclusive
// lock meanwhile, and changes nothing while another program holds it.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "repository/mirror_guard.h"

struct AppContext;
struct RepoDir;
struct RepoEntry;

// Download: the archive, then its readme unless the person stopped the archive's transfer.
// Nothing for no entry or a directory. -1 when the person stopped it, 0 otherwise.
BYTE downloadSelected(AppContext& app, RepoEntry* entry);
// The readme of the archive alone; -1 when stopped, 0 otherwise.
BYTE downloadSelectedReadme(AppContext& app, RepoEntry* entry);
// Every Changed file below level, in tree order, as one batch: 1 when it ran to its end, -1
// when the person stopped it, 0 when a full or write-protected disk ended it or another program
// was changing the mirror.
LONG downloadChanged(AppContext& app, RepoDir& level);
// Every New and every Changed file below level, in tree order, as one batch; results as above.
LONG downloadNewAndChanged(AppContext& app, RepoDir& level);
// The files a batch takes: every Changed file below level (and every New one with withNew), in
// tree order.
std::vector<RepoEntry*> filesToDownload(RepoDir& level, bool withNew);
// Moves every Obsolete file below level (never a directory) to the trash, or deletes it for good,
// only after a refresh compared the tree with a whole index; stale partial files go for good.
void deleteObsolete(AppContext& app, RepoDir& level, Removal removal = Removal::ToTrash);
// Hands the archive to the opener, fetching it with its readme first when it is New or Changed.
void openSelected(AppContext& app, RepoEntry* entry);
// Hands the archive's readme to the opener, fetching it first when the archive is New or Changed.
void showSelectedReadme(AppContext& app, RepoEntry* entry);
// The opener returns at once; when one of those handed a file by Open or Readme ends without
// having opened it, this reports why. Call it whenever CommandEndSignal() is raised.
void reportEndedOpeners(AppContext& app);
