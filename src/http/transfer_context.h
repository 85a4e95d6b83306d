// TransferContext: what the transfer jobs take of whoever runs them: the settings, the kept
// connection, the running batch, the rate limit and the last job's report.
#pragma once

#include <memory>

#include "http/connection_owner.h"
#include "http/download_batch.h"
#include "http/rate_limit.h"
#include "http/transfer_report.h"
#include "platform/dos/dos.h"
#include "prefs/prefs.h"

struct TransferContext {
    std::unique_ptr<Prefs> prefs;      // the mirror path, the server, certificates, proxy and rate limit
    QUAD sizeHint = 0;                 // expected bytes of the transfer in progress
    QUAD resumedFrom = 0;              // the transfer in progress asked for the rest after these bytes
    TransferReport lastTransfer;       // what the last download job did
    OwnedConnection keptConnection;    // left open by the last job while its server keeps it alive
    RateLimit rateLimit;               // shared by every download, so a batch keeps to the limit as a whole
    DownloadBatch downloadBatch;       // whole files of the running batch, put in place in steps
};
