// The desktop's trash: files moved, never copied, into the trash of the file system that holds them,
// in the freedesktop.org layout that file managers share, so the desktop can list and restore them.
#pragma once

#include "platform/dos/dos.h"

// Finds the trash that takes the files of the locked directory: the desktop's own
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when it lies on the directory's file system,
// else that file system's ($topdir/.Trash/$uid under a sticky, unlinked $topdir/.Trash, else
// $topdir/.Trash-$uid), making what is missing of it. False (IoErr set) when there is none this
// process may use: ERROR_OBJECT_WRONG_TYPE when something else holds a trash's place (a file, a
// link, another user's directory), or why a trash directory could not be made or opened
// (ERROR_WRITE_PROTECTED, ERROR_DISK_WRITE_PROTECTED, ERROR_DISK_FULL ...).
BOOL FindTrash(FileLock* directory);
// Moves the file name (one component, itself and never what a link of that name leads to) of the
// locked directory into the trash FindTrash finds for it: its info file first, then the file by a
// rename, under its own name or, when that is taken in the trash, NAME.2, NAME.3 ... False (IoErr
// set) when the file was not moved and the trash holds nothing of it: as FindTrash, or
// ERROR_OBJECT_NOT_FOUND when the file is not there, ERROR_OBJECT_WRONG_TYPE for a directory,
// ERROR_RENAME_ACROSS_DEVICES when the trash lies on another file system after all, ERROR_DISK_FULL
// when the info file could not be written.
BOOL MoveToTrash(FileLock* directory, CONST_STRPTR name);
