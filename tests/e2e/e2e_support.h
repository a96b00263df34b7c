// Helpers of the end-to-end tests: the program under test and a scratch directory per test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/console_text.h"
#include "support/process.h"
#include "support/psd_writer.h"

namespace varnholt::fixtures {

// The program under test: the native build, or the path and launcher given in the environment
// (VARNHOLT_PROGRAM, and VARNHOLT_LAUNCHER such as "wine" for the Windows build, or
// "/usr/bin/qemu-arm -L /usr/arm-linux-gnueabihf" for another architecture: words split at spaces).
inline std::vector<std::string> ProgramCommand() {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("VARNHOLT_LAUNCHER"); launcher != nullptr) {
    std::istringstream words(launcher);
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char* program = std::getenv("VARNHOLT_PROGRAM");
  command.emplace_back(program != nullptr && *program != '\0' ? program : VARNHOLT_PROGRAM);
  return command;
}

// The module name that the failure report gives for the program under test.
inline std::string ProgramModuleName() { return std::filesystem::path(ProgramCommand().back()).filename().string(); }

// Whether the program under test is Varnholt.exe run by Wine. Tests of what only POSIX has (FIFOs,
// flock, /dev/full, permission bits) skip themselves then, and tests of what only Windows has
// (short names, typed command lines, sharing modes) run only then:
//   if (ProgramRunsUnderWine()) GTEST_SKIP() << "POSIX only: <what>";
inline bool ProgramRunsUnderWine() {
  const std::vector<std::string> command = ProgramCommand();
  return command.size() > 1 && std::filesystem::path(command.front()).filename() == "wine";
}

// Whether the program under test runs under qemu-user, which reserves 4 GiB of address space at
// its start: no run there can hold to an address-space limit.
inline bool ProgramRunsUnderQemu() {
  return std::filesystem::path(ProgramCommand().front()).filename().string().starts_with("qemu-");
}

// Whether the program under test is started by a launcher (Wine, qemu-user, the loader of another
// architecture) rather than by this machine's kernel and loader: what is preloaded into the run, and
// what happens at its very start, belong to the launcher then.
inline bool ProgramRunsThroughALauncher() { return ProgramCommand().size() > 1; }

// A path of the build machine as Wine's programs see it: on drive Z:, which maps the root.
inline std::string WinePath(const std::filesystem::path& path) {
  std::string windows = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// A path as the program under test names it in its messages: as it stands, or in Wine's form.
inline std::string ProgramPath(const std::filesystem::path& path) {
  return ProgramRunsUnderWine() ? WinePath(path) : path.string();
}

// Runs the program with the arguments in the directory, feeding `input` on standard input.
inline TProcessResult RunVarnholt(const std::vector<std::string>& arguments, const std::string& input,
                                  const std::filesystem::path& directory) {
  std::vector<std::string> argv = ProgramCommand();
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, input, directory.string());
}

// A fresh, empty directory for one test, removed when the test ends.
class TScratchDirectory {
 public:
  TScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnholt-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(Path, ignored);
  }
  std::filesystem::path Path;
};

// The failure report as the program writes it, with "########" where the code address stands.
inline std::string FailureReport(const std::string& className, const std::string& message) {
  return "Exception " + className + " in module " + ProgramModuleName() + " at ########.\r\n" + message + ".\r\n\r\n";
}

// The output with the eight hexadecimal digits of a failure report's code address masked, so that
// a whole run's output can be compared with FailureReport; anything else is left as it stands.
inline std::string MaskFailureAddress(std::string output) {
  const std::string head = "Exception ";
  const size_t report = output.find(head);
  if (report == std::string::npos) return output;
  const size_t at = output.find(" at ", report);
  if (at == std::string::npos || at + 13 > output.size() || output[at + 12] != '.') return output;
  const std::string address = output.substr(at + 4, 8);
  if (address.find_first_not_of("0123456789ABCDEF") != std::string::npos) return output;
  return output.replace(at + 4, 8, "########");
}

// Whether this build, and so the program under test, runs under AddressSanitizer or
// ThreadSanitizer: several times slower, and with shadow memory that maps terabytes of address
// space at the start of every run, so that a run under a tight address-space limit (setrlimit
// RLIMIT_AS) cannot start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SanitizerBuild = true;
#else
inline constexpr bool SanitizerBuild = false;
#endif
#else
inline constexpr bool SanitizerBuild = false;
#endif

// Why a run under an address-space limit (setrlimit RLIMIT_AS) cannot show anything here, or
// nullptr where it can:
//   if (const char* why = WhyNoAddressSpaceLimit()) GTEST_SKIP() << why;
inline const char* WhyNoAddressSpaceLimit() {
  if (SanitizerBuild) return "a sanitizer's shadow memory needs more address space than the limit";
  if (ProgramRunsUnderWine()) return "address space limit: POSIX host only";
  if (ProgramRunsUnderQemu()) return "qemu-user reserves 4 GiB of address space at start, beyond any limit set here";
  return nullptr;
}

}  // namespace varnholt::fixtures
