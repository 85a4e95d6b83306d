// The two download jobs: the repository's index into the mirror, and one repository file into its directory.
#pragma once

#include "http/progress_callback.h"
#include "platform/dos/dos.h"

struct AppContext;

// Fetches "share/FULLINDEX.readme" into the mirror path's "FULLINDEX.readme", setting sizeHint to
// 100. Returns 1 done, 0 failed (with at most one console line), -1 stopped by the user.
LONG downloadIndex(AppContext& app, ProgressCallback progress);
// Fetches "share/<dirPath>/<name>" into "<mirror path><dirPath>/<name>", creating the directory
// first; an empty dirPath is the repository's top level ("share/<name>" into "<mirror path><name>").
// A path that could leave the mirror is refused. Returns 1 done, 0 failed, -1 stopped. Unless
// partialsThere is false (the caller has just seen the directory hold no partial file of the
// program), a partial file of an earlier download is looked for, to be resumed or replaced. A file
// whose size is not indexSize (unless that is -1: the index gives none) is not put in place: 0,
// with TRANSFER_SIZE_DIFFERS, and nothing of it kept.
LONG downloadFile(AppContext& app, const char* dirPath, const char* name, ProgressCallback progress,
                  bool partialsThere = true, QUAD indexSize = -1);
