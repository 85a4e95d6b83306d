// The mirror guard: whether a directory, once every link is resolved, lies inside the mirror directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/owned_lock.h"

// True when the locked object is the mirror directory itself or lies below it. The walk climbs
// through the object's real parents (ParentDir), never back along the name it was locked by, so
// a link anywhere on that name is resolved; the mirror lock may itself have come through a link.
bool isInsideMirror(FileLock* mirror, FileLock* object);
// Makes every missing directory of directoryPath ('/' between components) below the mirror, each
// one only in a level already found inside the mirror, and checks each level it reaches, so that
// nothing is created through a link that leads out. True when the whole path is a directory
// inside the mirror; an empty path is the mirror itself.
bool makeDirectoryInsideMirror(CONST_STRPTR mirrorPath, std::string_view directoryPath);
// Deletes the file name in directory when, at that moment, directory lies inside the mirror: the
// directory is locked, checked, and the name deleted relative to that lock, so a link put in its
// place after the check cannot send the delete elsewhere. False with IoErr set when nothing was
// deleted (ERROR_DELETE_PROTECTED when the directory lies outside the mirror,
// ERROR_INVALID_COMPONENT_NAME for a name that is not one component).
bool deleteInsideMirror(CONST_STRPTR mirrorPath, CONST_STRPTR directory, std::string_view name);
// The name of an entry of the current directory: bare, or behind "./" when a ':' would make it
// name a volume such as "sys:".
std::string nameInCurrentDir(std::string_view name);
