// What two statuses of a file (fstat, stat) tell the POSIX host: whether they are of one file, and
// whether that file still holds the version a run opened.
#pragma once

#include <sys/stat.h>

namespace varnholt {

// One file: the same inode on the same device. Inode numbers repeat from one file system to the
// next.
inline bool IsSameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

inline bool IsSameTime(const timespec& one, const timespec& other) {
  return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// The file as it was opened: its size, its modification time, which any program may set back
// (touch -r, cp -p, rsync -t), and its change time, which the system alone sets at every write.
inline bool IsSameVersion(const struct stat& opened, const struct stat& now) {
  return now.st_size == opened.st_size && IsSameTime(now.st_mtim, opened.st_mtim) &&
         IsSameTime(now.st_ctim, opened.st_ctim);
}

}  // namespace varnholt
