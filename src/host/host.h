// The host: the only part of Varnholt that touches the operating system. It gives the process's
// own console, file system and command line behind the run-time's interfaces; host_posix.cpp and
// host_windows.cpp are its two implementations, and tests and fuzzers supply in-memory ones.
#pragma once

#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/file_system.h"

namespace varnholt {

TConsoleDevice& HostConsoleDevice();
TFileSystem& HostFileSystem();
// The arguments after the program's name, counted up to the first empty one.
std::vector<std::string> HostArguments(int argc, char** argv);
// The program's file name without its directory, as the failure report names it.
std::string HostModuleName(int argc, char** argv);
// Called once at start: whatever the host must set up so that failures stay reports (signals).
void PrepareHost();
// Whether the process may run on one processor only (its affinity allows no other), where a
// second thread would only take turns with the first.
bool HostHasOneProcessor();
// The processor the calling thread runs on, or -1 where the system does not tell.
int HostCurrentProcessor();
// Moves the calling thread to another processor than `processor`, where its affinity allows
// one, and leaves it free to run anywhere again, as before.
void HostLeaveProcessor(int processor);

}  // namespace varnholt
