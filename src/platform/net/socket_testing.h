// Test seams of the socket library: failing opens, scripted resolver and connect answers, split reads, a call log.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"

// Switches every seam off and clears the counters and the call log.
void socketTestingReset();

// OpenLibrary("bsdsocket.library") and GetInterface(..., "main", ...) fail while these are on.
void socketTestingFailOpenLibrary(bool on);
void socketTestingFailGetInterface(bool on);
// socket() fails with BSD_EMFILE while this is on.
void socketTestingFailSocket(bool on);

// Each gethostbyname takes the next answer: an h_errno value (null result), or 0 for a real lookup.
// Once the answers are used up every lookup is real.
void socketTestingScriptResolver(std::vector<LONG> hostErrors);
// getaddrinfo answers for name with the addresses of each of the literals, in order, as if a name
// server had them; an empty list forgets the name.
void socketTestingResolveAs(const std::string& name, std::vector<std::string> literals);
// Each connect takes the next answer: a BSD error number (-1 result, the socket untouched), or 0
// for a real connect. Once the answers are used up every connect is real.
void socketTestingScriptConnect(std::vector<LONG> connectErrors);
// Each send takes the next answer: a BSD error number (-1 result, nothing sent), or 0 for a real send.
void socketTestingScriptSend(std::vector<LONG> sendErrors);
// Each recv that would return bytes returns exactly the next size (waiting until that many have
// arrived, fewer only at the end of the stream); once the sizes are used up reads are as they come.
void socketTestingSplitReads(std::vector<LONG> sizes);

// While on, the calls socket, IoctlSocket, connect, shutdown, CloseSocket, DropInterface and
// CloseLibrary append a line each ("shutdown 2", "CloseSocket", ...) to the log.
void socketTestingRecordCalls(bool on);
std::vector<std::string> socketTestingCallLog();

// How often WaitSocket was called since the last reset.
long socketTestingWaitCount();
// Sockets created and not yet closed.
long socketTestingOpenSockets();
// How often bsdsocket.library is open at the moment.
long socketTestingLibraryOpenCount();
