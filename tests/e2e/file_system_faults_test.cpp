// The program against a file system that misbehaves or is shared: reads that fail, a document
// changed while the run waits, a film written by another run while this one waits for its lock,
// a file created between two opens, a lock that does not conflict, folders reached through links,
// and the console redirected onto the output; and how many threads a run holds as it waits for that
// lock. Where the system must misbehave on purpose, a shim is preloaded into the program
// (tests/shim/io_shim.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>

#include "e2e_support.h"
#include "support/conversion_model.h"

namespace varnholt::fixtures {
namespace {

namespace fs = std::filesystem;

// The shim's settings for one run: preloaded, with the given "NAME=value" entries.
std::vector<std::string> Shim(std::vector<std::string> settings) {
  settings.insert(settings.begin(), std::string("LD_PRELOAD=") + VARNHOLT_IO_SHIM);
  return settings;
}

// Why the shim cannot be preloaded into the program under test; null where it can.
const char* ShimUnavailable() {
  if (ProgramRunsUnderWine()) return "a preloaded shim: POSIX host only";
  if (SanitizerBuild) return "the sanitizer's own interceptors of pread, open and flock come first";
  if (ProgramRunsThroughALauncher())
    return "the shim is built for this machine: a launcher would take it in, or its loader refuse it, not the program";
  return nullptr;
}

TProcessRun Varnholt(const fs::path& directory, const std::string& document, const std::string& answers,
                     std::vector<std::string> environment = {}) {
  TProcessRun run;
  run.Argv = ProgramCommand();
  run.Argv.push_back(document);
  run.Input = answers;
  run.WorkingDirectory = directory.string();
  run.Environment = std::move(environment);
  return run;
}

// A raw sheet of `rows` x 256 whose samples differ from place to place and channel to channel.
TPsdFixture Sheet(uint32_t rows, uint8_t seed) {
  TPsdFixture psd;
  psd.Rows = rows;
  psd.Columns = 256;
  for (uint8_t c = 0; c < 4; ++c) {
    Bytes plane(size_t{rows} * 256);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 3 + i / 256 + c * 61 + seed);
    psd.Planes.push_back(plane);
  }
  return psd;
}

Bytes Film(const Bytes& document) { return ModelConversion(document, {2, 1, 12}).Filmstrip; }

std::string CannotCreate(const fs::path& output) {
  return FailureReport("EFCreateError", "Cannot create file " + ProgramPath(output));
}

const std::string ReadError = FailureReport("EReadError", "Stream read error");

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Whether a run's film is the start of the whole film, shorter than it.
bool IsCutShort(const Bytes& written, const Bytes& film) {
  return written.size() < film.size() && std::equal(written.begin(), written.end(), film.begin());
}

// The bytes of room the file holds on the disk.
int64_t RoomHeld(const fs::path& file) {
  struct stat status = {};
  EXPECT_EQ(stat(file.c_str(), &status), 0);
  return static_cast<int64_t>(status.st_blocks) * 512;
}

// Sets room aside for `bytes` bytes in the file, keeping its size, as fallocate -n does; false
// where the file system cannot.
bool SetRoomAside(const fs::path& file, int64_t bytes) {
  const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return false;
  const bool setAside = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0;
  close(descriptor);
  return setAside;
}

// A run held at a pause of the shim's (VARNHOLT_SHIM_PAUSE_*=folder), on a thread of its own:
// Start returns once the run is paused, with its process number; Go lets it on; Finish waits for
// its end.
class TPausedRun {
 public:
  TPausedRun(const fs::path& folder, TProcessRun run) : Folder(folder) {
    fs::create_directory(Folder);
    Thread = std::thread([this, run = std::move(run)] { Result = RunProcess(run); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(Folder / "paused") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fs::exists(Folder / "paused")) Pid = std::stoi(Text(ReadFileBytes((Folder / "paused").string())));
  }
  ~TPausedRun() {
    if (Thread.joinable()) Finish();
  }
  void Go() const { WriteFileBytes((Folder / "go").string(), {}); }
  const TProcessResult& Finish() {
    Go();
    Thread.join();
    return Result;
  }

  pid_t Pid = -1;  // -1 when the run never reached the pause

 private:
  fs::path Folder;
  std::thread Thread;
  TProcessResult Result;
};

// A read of the document that fails, below the size it had when it was opened, in whatever way:
// with EIO, with EINVAL (as network and FUSE file systems refuse), or finding nothing. A read
// that is interrupted is made again.
TEST(FileSystemFaults, AFailingReadIsAReadErrorThatLeavesTheOutputAsFarAsItGot) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  // A film of 4 MiB: several pieces, and at least four reads of each channel.
  const Bytes document = WritePsd(Sheet(4096, 0));
  WriteFileBytes((scratch.Path / "art.psd").string(), document);
  const fs::path output = scratch.Path / "art.flm";
  const Bytes old = {'o', 'l', 'd'};
  const Bytes film = Film(document);
  const auto readsFailing = [&](const char* fault, int after) {
    return RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                               Shim({std::string("VARNHOLT_SHIM_READ_FAULT=") + fault,
                                     "VARNHOLT_SHIM_READS_FAIL_AFTER=" + std::to_string(after)})));
  };

  for (const char* fault : {"eio", "einval", "empty"}) {
    SCOPED_TRACE(fault);
    // The header's read: no question, and an earlier film stays as it was.
    WriteFileBytes(output.string(), old);
    const TProcessResult header = readsFailing(fault, 0);
    EXPECT_EQ(MaskFailureAddress(header.Output), Banner + ReadError);
    EXPECT_EQ(header.ExitStatus, 1);
    EXPECT_EQ(header.Signal, 0);
    EXPECT_EQ(ReadFileBytes(output.string()), old);

    // The header, three section lengths and the compression code are read; then the channels,
    // from the first read of the first piece on: the file keeps the whole pieces written before.
    size_t kept = 0;
    for (int failing : {5, 6, 9, 13, 20}) {
      SCOPED_TRACE("reads fail after " + std::to_string(failing));
      const TProcessResult run = readsFailing(fault, failing);
      EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + ReadError);
      EXPECT_EQ(run.Errors, "");
      EXPECT_EQ(run.ExitStatus, 1);
      EXPECT_EQ(run.Signal, 0);
      const Bytes written = ReadFileBytes(output.string());
      ASSERT_TRUE(IsCutShort(written, film));
      EXPECT_GE(written.size(), kept);
      kept = written.size();
      // The room set aside for the whole film and left unused is given back: no more blocks than
      // the bytes kept need, a few of the file system's own aside.
      EXPECT_LE(RoomHeld(output), static_cast<int64_t>(written.size()) + (64 << 10));
    }
    EXPECT_GT(kept, 0u);
  }

  // Every read from the first on is interrupted once.
  const TProcessResult interrupted = readsFailing("eintr", 0);
  EXPECT_EQ(interrupted.Output, Banner + AllPrompts);
  EXPECT_EQ(interrupted.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes(output.string()), film);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "art.psd").string()), document);
}

TEST(FileSystemFaults, ADocumentTruncatedBetweenTwoAnswersIsAReadErrorAndTheFilmIsKept) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "Windows holds the document without sharing: no program can change it";
  TScratchDirectory scratch;
  const Bytes document = WritePsd(Sheet(64, 0));
  const fs::path input = scratch.Path / "art.psd";
  WriteFileBytes(input.string(), document);
  const TProcessResult run = RunProcessWithPause(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n"), 2,
                                                 [&] { fs::resize_file(input, document.size() / 2); });
  EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + ReadError);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Signal, 0);
  // The reads below the size the document was opened with find nothing: the first ends the run,
  // and the film keeps what was written before it.
  const Bytes film = Film(document);
  const Bytes written = ReadFileBytes((scratch.Path / "art.flm").string());
  EXPECT_LT(written.size(), film.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), film.begin()));
}

// A signal from outside that ends the run while the film is written: the film written so far
// stays, the room set aside for the rest of it is given back, and the run ends by that signal, as
// the shell expects. A signal the run was started to ignore (nohup) stays ignored.
TEST(FileSystemFaults, ASignalThatEndsTheRunGivesBackTheRoomSetAsideForTheFilm) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  if (!SetRoomAside(scratch.Path / "probe", 1 << 20)) GTEST_SKIP() << "the file system sets no room aside";
  const Bytes document = WritePsd(Sheet(4096, 0));  // a film of 4 MiB, written in several pieces
  WriteFileBytes((scratch.Path / "art.psd").string(), document);
  const fs::path output = scratch.Path / "art.flm";
  const Bytes film = Film(document);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TPausedRun run(scratch.Path / ("pause-" + std::to_string(signalNumber)),
                   Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                            Shim({"VARNHOLT_SHIM_PAUSE_WRITE=" +
                                  (scratch.Path / ("pause-" + std::to_string(signalNumber))).string()})));
    ASSERT_GT(run.Pid, 0);
    // Between the first two pieces, the whole film's room is held.
    EXPECT_GE(RoomHeld(output), static_cast<int64_t>(film.size()));
    ASSERT_EQ(kill(run.Pid, signalNumber), 0);
    const TProcessResult& result = run.Finish();
    EXPECT_EQ(result.Signal, signalNumber);
    // What waited in the output's 128-byte buffer ends with the process, as it always has.
    EXPECT_EQ(result.Output, (Banner + AllPrompts).substr(0, 128));
    const Bytes written = ReadFileBytes(output.string());
    EXPECT_TRUE(IsCutShort(written, film));
    EXPECT_GT(written.size(), 0u);
    EXPECT_LE(RoomHeld(output), static_cast<int64_t>(written.size()) + (64 << 10));
  }

  const fs::path pause = scratch.Path / "pause-ignored";
  TProcessRun nohup =
      Varnholt(scratch.Path, "art.psd", "2\n1\n12\n", Shim({"VARNHOLT_SHIM_PAUSE_WRITE=" + pause.string()}));
  nohup.IgnoredSignals = {SIGHUP};
  TPausedRun run(pause, nohup);
  ASSERT_GT(run.Pid, 0);
  ASSERT_EQ(kill(run.Pid, SIGHUP), 0);
  const TProcessResult& result = run.Finish();
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes(output.string()), film);
}

// Room past the end of the output, whoever set it aside, is given back: an empty file holding room
// (a killed run's, or another tool's) that a film replaces, and the room of a film that a failed
// read ends, even when the system interrupts the emptying of the earlier film and the give-back;
// a give-back that the system refuses is a failed write.
TEST(FileSystemFaults, NoRoomIsHeldPastTheFilmWhenTheRunEnds) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  const fs::path output = scratch.Path / "art.flm";
  if (!SetRoomAside(output, 8 << 20)) GTEST_SKIP() << "the file system sets no room aside";
  const Bytes small = WritePsd(Sheet(2, 0));
  WriteFileBytes((scratch.Path / "art.psd").string(), small);
  const TProcessResult replaced = RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n"));
  EXPECT_EQ(replaced.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes(output.string()), Film(small));
  EXPECT_LE(RoomHeld(output), static_cast<int64_t>(Film(small).size()) + (64 << 10));

  const Bytes large = WritePsd(Sheet(4096, 0));
  WriteFileBytes((scratch.Path / "art.psd").string(), large);
  const fs::path log = scratch.Path / "shim.log";
  const TProcessResult failed =
      RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                          Shim({"VARNHOLT_SHIM_READS_FAIL_AFTER=9", "VARNHOLT_SHIM_TRUNCATE_FAULT=eintr",
                                "VARNHOLT_SHIM_LOG=" + log.string()})));
  EXPECT_EQ(MaskFailureAddress(failed.Output), Banner + AllPrompts + ReadError);
  EXPECT_EQ(failed.ExitStatus, 1);
  const Bytes written = ReadFileBytes(output.string());
  EXPECT_TRUE(IsCutShort(written, Film(large)));
  EXPECT_LE(RoomHeld(output), static_cast<int64_t>(written.size()) + (64 << 10));
  EXPECT_EQ(Text(ReadFileBytes(log.string())), "truncate interrupted\ntruncate interrupted\n");

  // A give-back that the system refuses leaves the room held: the run does not end as if all
  // were well, and the film stays whole.
  fs::remove(output);
  fs::remove(log);
  const TProcessResult refused =
      RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                          Shim({"VARNHOLT_SHIM_TRUNCATE_FAULT=eio", "VARNHOLT_SHIM_LOG=" + log.string()})));
  EXPECT_EQ(MaskFailureAddress(refused.Output),
            Banner + AllPrompts + FailureReport("EWriteError", "Stream write error"));
  EXPECT_EQ(refused.ExitStatus, 1);
  EXPECT_EQ(ReadFileBytes(output.string()), Film(large));
  EXPECT_EQ(Text(ReadFileBytes(log.string())), "truncate failed\n");
}

// Another program takes the output away between two pieces: the name no longer leads to the file
// written, or the file no longer holds what was written. The run must not end as if the film were
// saved.
TEST(FileSystemFaults, AnOutputTakenAwayWhileItIsWrittenIsAWriteError) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  const std::vector<std::pair<const char*, void (*)(const fs::path&)>> takings = {
      {"removed", [](const fs::path& output) { fs::remove(output); }},
      {"renamed", [](const fs::path& output) { fs::rename(output, output.parent_path() / "elsewhere.flm"); }},
      {"replaced",
       [](const fs::path& output) {
         WriteFileBytes((output.parent_path() / "new").string(), {'n', 'e', 'w'});
         fs::rename(output.parent_path() / "new", output);
       }},
      {"cut short", [](const fs::path& output) { fs::resize_file(output, 0); }},
  };
  for (const auto& [taking, takeAway] : takings) {
    SCOPED_TRACE(taking);
    TScratchDirectory scratch;
    const Bytes document = WritePsd(Sheet(4096, 0));
    WriteFileBytes((scratch.Path / "art.psd").string(), document);
    const fs::path pause = scratch.Path / "pause";
    TPausedRun run(
        pause, Varnholt(scratch.Path, "art.psd", "2\n1\n12\n", Shim({"VARNHOLT_SHIM_PAUSE_WRITE=" + pause.string()})));
    ASSERT_GT(run.Pid, 0);
    takeAway(scratch.Path / "art.flm");
    const TProcessResult& result = run.Finish();
    EXPECT_EQ(MaskFailureAddress(result.Output),
              Banner + AllPrompts + FailureReport("EWriteError", "Stream write error"));
    EXPECT_EQ(result.ExitStatus, 1);
    if (std::string(taking) == "replaced") {
      EXPECT_EQ(Text(ReadFileBytes((scratch.Path / "art.flm").string())), "new");
    }
  }
}

// The output is emptied by the last step of opening it: when an earlier step fails, the run
// could not create it, and the earlier film stays as it was.
TEST(FileSystemFaults, AnOutputThatCannotBeOpenedKeepsTheEarlierFilm) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  WriteFileBytes((scratch.Path / "art.psd").string(), WritePsd(Sheet(2, 0)));
  const fs::path output = scratch.Path / "art.flm";
  const Bytes old = {'o', 'l', 'd'};
  WriteFileBytes(output.string(), old);
  const fs::path log = scratch.Path / "shim.log";
  const TProcessResult run =
      RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                          Shim({"VARNHOLT_SHIM_SETFL_FAILS=1", "VARNHOLT_SHIM_LOG=" + log.string()})));
  EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + CannotCreate(output));
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(ReadFileBytes(output.string()), old);
  EXPECT_EQ(Text(ReadFileBytes(log.string())), "setfl failed\n");
}

// A document written while the run waits for its answers, its modification time then set back as
// it was (touch -r, cp -p, rsync -t): the change time, which no program sets, still tells.
TEST(FileSystemFaults, ADocumentWrittenAndItsTimeSetBackIsAReadError) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "Windows holds the document without sharing: no program can change it";
  const std::vector<std::pair<const char*, Bytes (*)(const Bytes&)>> rewrites = {
      {"rewritten at the same size", [](const Bytes&) { return WritePsd(Sheet(64, 1)); }},
      {"cut short", [](const Bytes& document) { return Bytes(document.begin(), document.begin() + 100); }},
  };
  for (const auto& [rewrite, rewriting] : rewrites) {
    SCOPED_TRACE(rewrite);
    const auto rewritten = rewriting;  // a plain variable: the pause's lambda takes it
    TScratchDirectory scratch;
    const Bytes document = WritePsd(Sheet(64, 0));
    const fs::path input = scratch.Path / "art.psd";
    WriteFileBytes(input.string(), document);
    struct stat opened = {};
    ASSERT_EQ(stat(input.c_str(), &opened), 0);
    const TProcessResult run = RunProcessWithPause(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n"), 2, [&] {
      const Bytes bytes = rewritten(document);
      const int file = open(input.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(file, 0);
      ASSERT_EQ(pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
      ASSERT_EQ(ftruncate(file, static_cast<off_t>(bytes.size())), 0);
      const timespec times[2] = {opened.st_atim, opened.st_mtim};
      ASSERT_EQ(futimens(file, times), 0);
      close(file);
    });
    EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + ReadError);
    EXPECT_EQ(run.ExitStatus, 1);
  }
}

TEST(FileSystemFaults, AFilmWrittenWhileThisRunWaitsForItsLockIsReplacedWhole) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  const fs::path pause = scratch.Path / "pause";
  fs::create_directory(pause);
  const Bytes large = WritePsd(Sheet(1024, 0));  // a film of 1 MiB
  const Bytes small = WritePsd(Sheet(1, 7));     // of 1060 bytes
  WriteFileBytes((scratch.Path / "s.psd").string(), large);
  WriteFileBytes((scratch.Path / "s.psb").string(), small);

  // The small run creates s.flm, new and empty, and is held back before it locks it; the large
  // run then converts whole; the small one goes on.
  TProcessResult held;
  std::thread later([&] {
    held = RunProcess(
        Varnholt(scratch.Path, "s.psb", "2\n1\n12\n", Shim({"VARNHOLT_SHIM_PAUSE_OUTPUT_LOCK=" + pause.string()})));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(pause / "paused") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool paused = fs::exists(pause / "paused");
  const TProcessResult first = RunVarnholt({"s.psd"}, "2\n1\n12\n", scratch.Path);
  WriteFileBytes((pause / "go").string(), {});
  later.join();
  ASSERT_TRUE(paused);
  EXPECT_EQ(first.Output, Banner + AllPrompts);
  EXPECT_EQ(first.ExitStatus, 0);
  EXPECT_EQ(held.Output, Banner + AllPrompts);
  EXPECT_EQ(held.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "s.flm").string()), Film(small));
}

TEST(FileSystemFaults, AFileCreatedBetweenTheOpenAndTheCreateIsConvertedOverWhole) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  TScratchDirectory scratch;
  const Bytes document = WritePsd(Sheet(2, 0));
  WriteFileBytes((scratch.Path / "art.psd").string(), document);
  const fs::path log = scratch.Path / "shim.log";
  const TProcessResult run =
      RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                          Shim({"VARNHOLT_SHIM_CREATE_RACE=1", "VARNHOLT_SHIM_LOG=" + log.string()})));
  EXPECT_EQ(run.Output, Banner + AllPrompts);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "art.flm").string()), Film(document));
  // The other program's file was there: this run met the race, and converted over it.
  EXPECT_EQ(Text(ReadFileBytes(log.string())), "create race\n");
}

TEST(FileSystemFaults, WhereTheLockDoesNotConflictTheHeldInputIsStillNeverOverwritten) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  const std::vector<std::pair<const char*, void (*)(const fs::path&, const fs::path&)>> links = {
      {"symbolic", [](const fs::path& target, const fs::path& link) { fs::create_symlink(target.filename(), link); }},
      {"hard", [](const fs::path& target, const fs::path& link) { fs::create_hard_link(target, link); }},
  };
  for (const auto& [kind, makeLink] : links) {
    SCOPED_TRACE(kind);
    TScratchDirectory scratch;
    const Bytes document = WritePsd(Sheet(2, 0));
    WriteFileBytes((scratch.Path / "art.psd").string(), document);
    makeLink(scratch.Path / "art.psd", scratch.Path / "art.flm");
    const fs::path log = scratch.Path / "shim.log";
    const TProcessResult run =
        RunProcess(Varnholt(scratch.Path, "art.psd", "2\n1\n12\n",
                            Shim({"VARNHOLT_SHIM_NO_FLOCK=1", "VARNHOLT_SHIM_LOG=" + log.string()})));
    EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + CannotCreate(scratch.Path / "art.flm"));
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(ReadFileBytes((scratch.Path / "art.psd").string()), document);
    // The input's lock was not taken: only the guard of the held input's identity refused.
    EXPECT_EQ(Text(ReadFileBytes(log.string())), "no flock\n");
  }
}

TEST(FileSystemFaults, ANewOutputHasEveryPermissionTheUmaskLeaves) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "permission bits: POSIX host only";
  TScratchDirectory scratch;
  WriteFileBytes((scratch.Path / "art.psd").string(), WritePsd(Sheet(2, 0)));
  // Under 0222 the new film is read-only from the start: a file the run created is never refused
  // for its mode.
  for (const mode_t mask : {mode_t{0}, mode_t{002}, mode_t{027}, mode_t{0222}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    fs::remove(scratch.Path / "art.flm");
    const mode_t previous = umask(mask);  // inherited by the run
    const TProcessResult run = RunVarnholt({"art.psd"}, "2\n1\n12\n", scratch.Path);
    umask(previous);
    EXPECT_EQ(run.ExitStatus, 0);
    struct stat status;
    ASSERT_EQ(stat((scratch.Path / "art.flm").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
  }
}

TEST(FileSystemFaults, DotDotAfterALinkedFolderIsTheFolderAboveItsTarget) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "symbolic links: POSIX host only";
  TScratchDirectory scratch;
  fs::create_directories(scratch.Path / "real/art/sheets");
  fs::create_directory_symlink("real/art/sheets", scratch.Path / "s");
  const Bytes there = WritePsd(Sheet(2, 0));
  const Bytes here = WritePsd(Sheet(3, 9));
  const Bytes otherFilm = {'h', 'e', 'r', 'e'};
  WriteFileBytes((scratch.Path / "real/art/doc.psd").string(), there);
  WriteFileBytes((scratch.Path / "doc.psd").string(), here);
  WriteFileBytes((scratch.Path / "doc.flm").string(), otherFilm);
  // A linked file keeps its own name: its film goes beside the link.
  fs::create_symlink("real/art/doc.psd", scratch.Path / "linked.psd");

  const TProcessResult through = RunVarnholt({"s/../doc.psd"}, "2\n1\n12\n", scratch.Path);
  EXPECT_EQ(through.Output, Banner + AllPrompts);
  EXPECT_EQ(through.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "real/art/doc.flm").string()), Film(there));
  EXPECT_EQ(ReadFileBytes((scratch.Path / "doc.flm").string()), otherFilm);

  const TProcessResult linked = RunVarnholt({"linked.psd"}, "2\n1\n12\n", scratch.Path);
  EXPECT_EQ(linked.ExitStatus, 0);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "linked.flm").string()), Film(there));
}

TEST(FileSystemFaults, TheFileOfTheConsoleIsNeverTheOutput) {
  if (ProgramRunsUnderWine()) GTEST_SKIP() << "a POSIX shell's redirections: POSIX host only";
  TScratchDirectory scratch;
  const Bytes document = WritePsd(Sheet(2, 0));
  WriteFileBytes((scratch.Path / "art.psd").string(), document);
  const fs::path output = scratch.Path / "art.flm";
  // The program with its launcher, if any, started by a shell that redirects one of its streams.
  const auto redirected = [](const std::string& script) {
    std::vector<std::string> command = {"/bin/sh", "-c", script, "sh"};
    for (const std::string& word : ProgramCommand()) command.push_back(word);
    return command;
  };

  // Standard output onto the output: the shell empties the file, the run writes its text there.
  TProcessResult run = RunProcess(redirected("exec \"$@\" art.psd > art.flm"), "2\n1\n12\n", scratch.Path.string());
  EXPECT_EQ(run.Output, "");
  EXPECT_EQ(run.ExitStatus, 1);
  const Bytes text = ReadFileBytes(output.string());
  EXPECT_EQ(MaskFailureAddress(std::string(text.begin(), text.end())), Banner + AllPrompts + CannotCreate(output));

  // Standard input from the output: the answers stay where they are.
  const Bytes answers = {'2', '\n', '1', '\n', '1', '2', '\n'};
  WriteFileBytes(output.string(), answers);
  run = RunProcess(redirected("exec \"$@\" art.psd < art.flm"), "", scratch.Path.string());
  EXPECT_EQ(MaskFailureAddress(run.Output), Banner + AllPrompts + CannotCreate(output));
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(ReadFileBytes(output.string()), answers);
  EXPECT_EQ(ReadFileBytes((scratch.Path / "art.psd").string()), document);
}

TEST(FileSystemFaults, LackOfMemoryBeforeTheRunStartsIsExitStatusOneNotASignal) {
  if (const char* why = WhyNoAddressSpaceLimit()) GTEST_SKIP() << why;
  if (ProgramRunsThroughALauncher())
    GTEST_SKIP() << "a loader started as a command is what runs short here first: glibc's leaves its allocation "
                    "for thread-local storage unchecked and faults at some limits before the program begins";
  TScratchDirectory scratch;
  // An argument of 100 kB, which the start copies, under limits from where the system cannot even
  // load the program (exit status 127, from the loader) to where the run gets as far as its report.
  // In between lies a band where the copies, or even the raising of the failure, find no memory.
  std::vector<std::string> command = ProgramCommand();
  command.push_back(std::string(100000, 'x'));
  int startFailed = 0;
  int reported = 0;
  for (long kibibytes = 4096; kibibytes <= 8192; kibibytes += 16) {
    SCOPED_TRACE(std::to_string(kibibytes) + " KiB");
    const TProcessResult run = RunProcess(command, "", scratch.Path.string(), kibibytes << 10);
    ASSERT_EQ(run.Signal, 0);
    if (run.ExitStatus == 127) continue;
    ASSERT_EQ(run.ExitStatus, 1);
    (run.Output.empty() ? startFailed : reported) += 1;
  }
  EXPECT_GT(startFailed, 0);
  EXPECT_GT(reported, 0);
}

// The processors this process may run on, in order.
std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> allowed;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return allowed;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor)
    if (CPU_ISSET(processor, &set)) allowed.push_back(processor);
  return allowed;
}

// The threads of the process that works in `directory`, as /proc shows them; 0 where none does.
size_t ThreadsOfTheRunIn(const fs::path& directory) {
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    if (process.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
    if (!fs::equivalent(process.path() / "cwd", directory, error)) continue;
    const fs::directory_iterator tasks(process.path() / "task", error);
    return static_cast<size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
  }
  return 0;
}

// A run that may use two processors assembles its film on a second thread while it writes; one
// pinned to a single processor assembles each piece itself. Seen while the run, its second thread
// started, is held before it locks its output.
TEST(FileSystemFaults, ARunAssemblesOnASecondThreadOnlyWhereItMayUseTwoProcessors) {
  if (const char* why = ShimUnavailable()) GTEST_SKIP() << why;
  const std::vector<int> allowed = AllowedProcessors();
  if (allowed.size() < 2) GTEST_SKIP() << "this process may run on one processor only";
  TScratchDirectory scratch;
  const Bytes document = WritePsd(Sheet(4096, 0));  // a film of 16 pieces: more than the ring holds
  WriteFileBytes((scratch.Path / "art.psd").string(), document);
  const fs::path pause = scratch.Path / "pause";
  for (const size_t processors : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    fs::create_directory(pause);
    std::string list = std::to_string(allowed[0]);
    if (processors == 2) list += "," + std::to_string(allowed[1]);
    TProcessRun pinned =
        Varnholt(scratch.Path, "art.psd", "2\n1\n12\n", Shim({"VARNHOLT_SHIM_PAUSE_OUTPUT_LOCK=" + pause.string()}));
    pinned.Argv.insert(pinned.Argv.begin(), {"taskset", "-c", list});
    TProcessResult run;
    std::thread runner([&] { run = RunProcess(pinned); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(pause / "paused") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t threads = ThreadsOfTheRunIn(scratch.Path);
    WriteFileBytes((pause / "go").string(), {});
    runner.join();
    fs::remove_all(pause);
    EXPECT_EQ(threads, processors);
    EXPECT_EQ(run.Output, Banner + AllPrompts);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(ReadFileBytes((scratch.Path / "art.flm").string()), Film(document));
  }
}

}  // namespace
}  // namespace varnholt::fixtures
