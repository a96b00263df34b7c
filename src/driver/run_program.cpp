#include "driver/run_program.h"

#include <new>

#include "driver/convert_psd.h"
#include "driver/long_file_name.h"
#include "runtime/failure.h"
#include "runtime/failure_report.h"

namespace varnholt {

namespace {

// Whatever waits is written first, then the report; a console that fails now gets no second try.
void ReportFailure(TConsole& console, const EFailure& failure, std::string_view moduleName) {
  try {
    console.WritePending();
    WriteFailureReport(console, failure, moduleName);
    console.WritePending();
  } catch (const EFailure&) {
  } catch (const std::bad_alloc&) {
    // Not even the report's first line fits in memory: the exit status alone tells of the failure.
  }
}

int Run(const std::vector<std::string>& arguments, TConsole& console, TFileSystem& fileSystem, const TBandSizes& sizes,
        const THandOverOptions& handOver) {
  console.WriteLine("Varnholt " VARNHOLT_VERSION);
  console.WriteLine("PSD sprite sheets to Filmstrip cursor strips, by the Varnholt developers");
  console.WriteLine("");
  if (arguments.empty()) {
    console.WriteLine("  USAGE: ");
    console.WriteLine("    Varnholt <file.psd|file.psb>");
  } else {
    const std::string& argument = arguments.back();
    // The input stays held, without sharing, until the conversion has returned or failed.
    const std::unique_ptr<TStream> input = OutOfMemoryAt([&] { return fileSystem.OpenInput(argument); });
    const std::string outputPath = OutOfMemoryAt([&] { return DeriveOutputPath(argument, fileSystem); });
    ConvertPsd(*input, outputPath, console, fileSystem, sizes, handOver);
  }
  console.WritePending();
  return 0;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, std::string_view moduleName, TConsole& console,
               TFileSystem& fileSystem, const TBandSizes& sizes, const THandOverOptions& handOver) {
  try {
    // The steps of the run that allocate report a lack of memory at their own place; this
    // catches what is left, such as the message of another failure that did not fit in memory.
    return OutOfMemoryAt([&] { return Run(arguments, console, fileSystem, sizes, handOver); });
  } catch (const EFailure& failure) {
    ReportFailure(console, failure, moduleName);
  }
  return 1;
}

}  // namespace varnholt
