#include "runtime/failure_report.h"

#include <cstdio>
#include <string>

namespace varnholt {

namespace {

// "Exception <class> in module <module> at <address>." and its line end.
std::string ReportHead(const EFailure& failure, std::string_view moduleName) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(failure.Address));
  std::string head = "Exception ";
  head += failure.ClassName;
  head += " in module ";
  head += moduleName;
  head += " at ";
  head += address;
  head += ".\r\n";
  return head;
}

// What follows the message: a final dot when it has none, its line end and the empty line.
const char* ReportEnd(const std::string& message) {
  return !message.empty() && message.back() != '.' ? ".\r\n\r\n" : "\r\n\r\n";
}

}  // namespace

void WriteFailureReport(TConsole& console, const EFailure& failure, std::string_view moduleName) {
  console.Write(ReportHead(failure, moduleName));
  console.Write(failure.Message);
  console.Write(ReportEnd(failure.Message));
}

}  // namespace varnholt
