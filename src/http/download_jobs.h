// The two download jobs: the repository's index, and one repository file into its directory.
#pragma once

#include <cstddef>

#include "http/progress_callback.h"
#include "platform/dos/dos.h"

struct TransferContext;
struct IndexTransfer;

// An index this large is no repository's: reading it stops there.
constexpr std::size_t MAX_INDEX_TEXT_BYTES = std::size_t{256} * 1024 * 1024;

// Fetches "share/FULLINDEX.readme" into index's text, gzip-coded where the server can, with its
// validators when they are set, setting sizeHint to 100; writes nothing. Returns 1 done (an index,
// or a 304 that says the saved one is current: notModified), 0 failed (with at most one console
// line; an answer that is no index too), -1 stopped by the user.
LONG downloadIndex(TransferContext& app, ProgressCallback progress, IndexTransfer& index);
// Puts the index text fetched into index in place of the mirror's "FULLINDEX.readme", with its
// validators beside it; 1 done, 0 when it could not be put in place (the earlier file stays, and
// the console has the line of the code in lastTransfer).
LONG keepFetchedIndex(TransferContext& app, const IndexTransfer& index);
// downloadIndex, then keepFetchedIndex for an index that came: the index job of old, unconditional.
LONG downloadIndex(TransferContext& app, ProgressCallback progress);
// Fetches "share/<dirPath>/<name>" into "<mirror path><dirPath>/<name>", creating the directory
// first; an empty dirPath is the repository's top level ("share/<name>" into "<mirror path><name>").
// A path that could leave the mirror is refused. Returns 1 done, 0 failed, -1 stopped. Unless
// partialsThere is false (the caller has just seen the directory hold no partial file of the
// program), a partial file of an earlier download is looked for, to be resumed or replaced. A file
// whose size is not indexSize (unless that is -1: the index gives none) is not put in place: 0,
// with TRANSFER_SIZE_DIFFERS, and nothing of it kept.
LONG downloadFile(TransferContext& app, const char* dirPath, const char* name, ProgressCallback progress,
                  bool partialsThere = true, QUAD indexSize = -1);
