// Varnholt: converts one PSD sprite sheet into a Filmstrip cursor strip.
#include <new>

#include "driver/run_program.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace varnholt;
  PrepareHost();
  TConsole console(HostConsoleDevice());
  try {
    const std::vector<std::string> arguments = HostArguments(argc, argv);
    const std::string moduleName = HostModuleName(argc, argv);
    return RunProgram(arguments, moduleName, console, HostFileSystem());
  } catch (const std::bad_alloc&) {
    // Memory ran short before the run could start: without even the module's name there is no
    // report to write, and the exit status alone tells of the failure.
    return 1;
  }
}
