// Runs a program with pipes on its standard streams, as a user's shell or script would: the signals
// that end a program from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT) have their default action.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnholt::fixtures {

struct TProcessResult {
  std::string Output;  // standard output, byte for byte
  std::string Errors;  // standard error
  int ExitStatus = -1;
  int Signal = 0;  // the signal that ended it, 0 when it exited
};

// One run: the command line (argv[0] included, looked up on PATH), what is fed on standard input
// before it is closed, and what the child gets besides.
struct TProcessRun {
  std::vector<std::string> Argv;
  std::string Input;
  std::string WorkingDirectory = ".";
  long AddressSpaceLimit = 0;            // bytes, as ulimit -v sets it; 0 for none
  long FileSizeLimit = -1;               // bytes, as ulimit -f sets it; -1 for none
  std::vector<std::string> Environment;  // "NAME=value" entries set in the child's environment
  std::vector<int> IgnoredSignals;       // ignored in the child, as nohup ignores SIGHUP
  bool NonBlockingInput = false;         // standard input made non-blocking, as some parents share it
};

TProcessResult RunProcess(const TProcessRun& run);

// Runs program with the arguments (argv[0] included) in the working directory, feeding input on
// standard input and closing it; optional shell-like limits are set in the child first.
TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& workingDirectory = ".", long addressSpaceLimit = 0,
                          long fileSizeLimit = -1);

// Feeds the first `firstBytes` of the run's input, waits until the program has read them all (for
// at most ten seconds), calls `between` and then feeds the rest: a pause point between two
// answers, for changing the world while the program waits.
TProcessResult RunProcessWithPause(const TProcessRun& run, size_t firstBytes, const std::function<void()>& between);

// Starts every run, waits until each is blocked reading its standard input (as far as the system
// shows it, for at most a few seconds), then feeds all of them at once: runs that wait for their
// input meet at the same moment. The results come in the order of the runs.
std::vector<TProcessResult> RunProcessesTogether(const std::vector<TProcessRun>& runs);

}  // namespace varnholt::fixtures
