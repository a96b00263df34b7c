// The file system as a run sees it: the input opened, the output created, a path's long form.
#pragma once

#include <memory>
#include <string>

#include "runtime/paths.h"
#include "runtime/streams.h"

namespace varnholt {

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  virtual const TPathSyntax& Syntax() const = 0;
  // Opens an existing regular file for reading only, held without sharing until released.
  // Raises EFOpenError, "Cannot open file <path>".
  virtual std::unique_ptr<TStream> OpenInput(const std::string& path) = 0;
  // Creates the output file, or empties it when it exists, for writing without sharing.
  // EFCreateError "Cannot create file <path>" when it cannot be created: a missing directory, a
  // read-only file, a directory, a FIFO, the held input by any name, a file in use, the file
  // that the run's standard input or output is.
  virtual std::unique_ptr<TOutputStream> CreateOutput(const std::string& path) = 0;
  // The absolute form of a path, "." and ".." resolved as the system resolves them when it opens
  // the path; "" when it cannot be formed.
  virtual std::string ExpandPath(const std::string& path) = 0;
  // The stored name of the entry that the last component of the path names; false when there
  // is no such entry or its directory cannot be searched.
  virtual bool FindStoredName(const std::string& path, std::string& storedName) = 0;
};

}  // namespace varnholt
