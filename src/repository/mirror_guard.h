// The mirror guard: whether a directory, once every link is resolved, lies inside the mirror directory.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"

// True when the locked object is the mirror directory itself or lies below it. The walk climbs
// through the object's real parents (ParentDir), never back along the name it was locked by, so
// a link anywhere on that name is resolved; the mirror lock may itself have come through a link.
bool isInsideMirror(FileLock* mirror, FileLock* object);
// Makes every missing directory of directoryPath ('/' between components) below the mirror, each
// one only in a level already found inside the mirror, and checks each level it reaches, so that
// nothing is created through a link that leads out. When the whole path is a directory inside the
// mirror, a lock on it (on the mirror itself for an empty path), else null.
OwnedLock makeDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath);
// The same walk, making nothing: a lock on the directory when every level of it exists inside the mirror.
OwnedLock lockDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath);
// How a file leaves the mirror: into the trash of the file system that holds it, or for good.
enum class Removal { ToTrash, ForGood };

// Deletes (with ToTrash: moves to the trash, MoveToTrash) the file name in the directory
// directoryPath below the mirror ('/' between components; empty for the mirror itself), as the
// disk holds it at that moment: each level is locked by its
// own name from the one above and never through a link, and the name deleted relative to the last
// lock. So a directory reached through a link, whether it leads elsewhere inside the mirror or out
// of it, never loses the file the link leads to, and a name that is itself a link loses only the
// link. False with IoErr set when nothing was deleted: ERROR_IS_SOFT_LINK when a level is a link,
// ERROR_OBJECT_WRONG_TYPE when one is no directory, ERROR_INVALID_COMPONENT_NAME for a name or a
// level that is not one component; with ToTrash, also MoveToTrash's codes.
bool deleteInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath, std::string_view name,
                        Removal removal = Removal::ForGood);
// Whether the files of the mirror directory can go to a trash (FindTrash); false with IoErr set when not.
bool mirrorHasTrash(CONST_STRPTR mirrorPath);
