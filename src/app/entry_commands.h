// The commands behind the main window's buttons: Download, Readme, Open, Download Changed, Delete Obsolete.
#pragma once

#include "platform/dos/dos.h"

struct AppContext;
struct RepoDir;

// -1 when the user stopped the transfer, 0 otherwise.
BYTE downloadSelected(AppContext& app);
BYTE downloadSelectedReadme(AppContext& app);
// 1 when the walk reached the end of the level, 0 when a directory path could not be built,
// -1 when the user stopped a transfer.
LONG downloadChanged(AppContext& app, RepoDir& level);
void deleteObsolete(AppContext& app, RepoDir& level);
void openSelected(AppContext& app);
void showSelectedReadme(AppContext& app);
