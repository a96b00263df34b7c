// Varnholt: converts one PSD sprite sheet into a Filmstrip cursor strip.
#include <cstdlib>
#include <exception>
#include <new>

#include "driver/run_program.h"
#include "host/host.h"

namespace {

// Where memory is so short that not even a failure can be raised (the run-time cannot allocate
// the exception, and its reserve could not be set up at start), the run ends with exit status 1,
// not a signal. A terminate with a failure in flight is a fault of the program: it aborts.
[[noreturn]] void EndWithoutReport() {
  if (std::current_exception() == nullptr) std::_Exit(1);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnholt;
  std::set_terminate(EndWithoutReport);
  PrepareHost();
  TConsole console(HostConsoleDevice());
  try {
    const std::vector<std::string> arguments = HostArguments(argc, argv);
    const std::string moduleName = HostModuleName(argc, argv);
    const THandOverOptions handOver = {.AssembleAlongside = !HostHasOneProcessor(),
                                       .CurrentProcessor = HostCurrentProcessor,
                                       .LeaveProcessor = HostLeaveProcessor};
    return RunProgram(arguments, moduleName, console, HostFileSystem(), TBandSizes{}, handOver);
  } catch (const std::bad_alloc&) {
    // Memory ran short before the run could start: without even the module's name there is no
    // report to write, and the exit status alone tells of the failure.
    return 1;
  }
}
