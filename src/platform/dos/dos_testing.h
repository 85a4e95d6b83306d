// Test seams of the DOS services: assigns, the virtual clock, the command runner and the console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

// Points the volume or assign NAME: (without the colon; case is ignored) at a host directory.
// SYS: is "/", NIL: the host's /dev/null and PROGDIR: the executable's directory until a test
// says otherwise; an empty directory removes the assign again.
void dosSetAssign(const std::string& name, const std::string& hostDirectory);
// The host path an AmigaDOS or host name resolves to; empty for an unknown volume.
std::string dosHostPath(const std::string& name);

// Makes the host file at hostPath sit on a disk that is full once the file holds bytes: a write
// that would go past them puts what fits in the file, then fails with ERROR_DISK_FULL. Applies to
// files opened for writing from now on; a negative size ends it.
void dosLimitFileSpace(const std::string& hostPath, QUAD bytes);

// Makes MODE_NEWFILE open the host file target (such as "/dev/full") whenever it is asked for the
// host path, so a test can put a program's own file on a full device; an empty target ends it.
void dosDivertNewFile(const std::string& hostPath, const std::string& target);

// With the virtual clock on, DateStamp reads it and Delay advances it without sleeping; GetUpTime
// then counts each such Delay as waited besides the time that really passes.
void dosUseVirtualClock(bool on);
void dosSetVirtualDate(const struct DateStamp& date);
struct DateStamp dosVirtualDate();
// Total ticks that Delay was asked to wait since the virtual clock was last set or switched on.
long long dosVirtualTicksWaited();

// A command runner gets the line handed to SystemTags and its arguments as split by AmigaDOS
// quoting (command first, after the wbrun mapping); it returns the command's return code.
using CommandRunner = std::function<LONG(const std::string& line, const std::vector<std::string>& argv)>;
// Replaces the runner that starts programs; an empty runner restores it.
void dosSetCommandRunner(CommandRunner runner);
// The runner that records each line and runs nothing; dosRecordedCommands() reads them back. Each
// recorded command returns returnCode; an asynchronous one ends at once with it.
void dosRecordCommands(LONG returnCode = 0);
const std::vector<std::string>& dosRecordedCommands();
// Splits a command line by AmigaDOS quoting: blanks separate, "..." quotes, *" and ** escape inside quotes,
// *N is a newline and *E an escape; a star outside quotes is literal.
std::vector<std::string> dosSplitCommandLine(const std::string& line);

// Everything PutStr and writes to Output() have sent to the console since the capture started;
// while capturing, nothing goes to stdout (the window sink still gets it).
void dosCaptureConsole(bool on);
std::string dosTakeConsole();
// Makes the console take stdout for a terminal (true: no console window) or not (false), whatever
// it is; none asks the host again. Also forgets that stdout was found closed.
void dosTreatStdoutAsTerminal(std::optional<bool> isTerminal);
