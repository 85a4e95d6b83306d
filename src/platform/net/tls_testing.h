// Test seams of the TLS library: failing opens, and counters of sessions, opens and trust stores read.
#pragma once

// Switches every seam off and clears the counters.
void tlsTestingReset();

// OpenLibrary("tls.library") and GetInterface(..., "main", ...) fail while these are on.
void tlsTestingFailOpenLibrary(bool on);
void tlsTestingFailGetInterface(bool on);

// Sessions started and not yet ended.
long tlsTestingOpenSessions();
// How often tls.library is open at the moment.
long tlsTestingLibraryOpenCount();
// How often a trust store was read (a context made) since the last reset.
long tlsTestingTrustStoreLoads();
// Handshakes that resumed an earlier session since the last reset.
long tlsTestingResumedHandshakes();
