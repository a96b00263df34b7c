#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace varnholt::fixtures {

namespace {

// A started run: its end of the three pipes (-1 once closed) and what it has given so far.
struct TChild {
  pid_t Pid = -1;
  int Input = -1;
  int Output = -1;
  int Errors = -1;
  const std::string* Feed = nullptr;
  size_t Fed = 0;
  TProcessResult Result;
};

std::string EntryName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The parent's environment with the run's entries set, each replacing one of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited = *entry;
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || EntryName(change) == EntryName(inherited);
    if (!replaced) entries.push_back(inherited);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

void CloseOnce(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

TChild Start(const TProcessRun& run) {
  // Everything the child needs is made before the fork: after it, the child only calls the system.
  std::vector<char*> args;
  for (const std::string& arg : run.Argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> environment = ChildEnvironment(run.Environment);
  std::vector<char*> variables;
  for (const std::string& entry : environment) variables.push_back(const_cast<char*>(entry.c_str()));
  variables.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const int reset : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(reset, SIG_DFL);
    for (const int ignored : run.IgnoredSignals) signal(ignored, SIG_IGN);
    if (run.NonBlockingInput) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (run.AddressSpaceLimit > 0) {
      rlimit limit{static_cast<rlim_t>(run.AddressSpaceLimit), static_cast<rlim_t>(run.AddressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (run.FileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(run.FileSizeLimit), static_cast<rlim_t>(run.FileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(run.WorkingDirectory.c_str()) != 0) _exit(126);
    execvpe(args[0], args.data(), variables.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);  // a child that ends before it has read everything is no failure here
  TChild started;
  started.Pid = child;
  started.Input = in[1];
  started.Output = out[0];
  started.Errors = err[0];
  started.Feed = &run.Input;
  if (run.Input.empty()) CloseOnce(started.Input);
  return started;
}

// Gives the child as much of its input as the pipe takes now, closing it after the last byte.
void FeedSome(TChild& child) {
  if (child.Input < 0) return;
  const ssize_t wrote = write(child.Input, child.Feed->data() + child.Fed, child.Feed->size() - child.Fed);
  if (wrote > 0) child.Fed += static_cast<size_t>(wrote);
  if ((wrote < 0 && errno != EAGAIN) || child.Fed == child.Feed->size()) CloseOnce(child.Input);
}

// Feeds every child and collects what each writes until all have closed their outputs, then
// waits for each to end.
void Finish(std::vector<TChild>& children) {
  for (;;) {
    std::vector<pollfd> watched;
    std::vector<std::pair<TChild*, int*>> owners;
    for (TChild& child : children) {
      // A child that has closed its outputs reads nothing more: its input is closed too.
      if (child.Output < 0 && child.Errors < 0) CloseOnce(child.Input);
      for (int* descriptor : {&child.Output, &child.Errors, &child.Input}) {
        if (*descriptor < 0) continue;
        watched.push_back({*descriptor, static_cast<short>(descriptor == &child.Input ? POLLOUT : POLLIN), 0});
        owners.emplace_back(&child, descriptor);
      }
    }
    if (watched.empty()) break;
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      auto [child, descriptor] = owners[i];
      if (descriptor == &child->Input) {
        FeedSome(*child);
        continue;
      }
      char buffer[65536];
      const ssize_t got = read(*descriptor, buffer, sizeof buffer);
      if (got > 0) {
        (descriptor == &child->Output ? child->Result.Output : child->Result.Errors)
            .append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        CloseOnce(*descriptor);
      }
    }
  }
  for (TChild& child : children) {
    int status = 0;
    while (waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) child.Result.ExitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) child.Result.Signal = WTERMSIG(status);
  }
}

// Whether some thread of the process sleeps in a pipe read, as Linux shows it in /proc (the
// kernel routine a thread waits in: pipe_read, or anon_pipe_read in newer kernels; for a
// non-blocking pipe, the poll that waits for it). Where that
// cannot be seen (no /proc, the routine hidden as "0", the process ended) it counts as waiting.
bool WaitsOnAPipe(pid_t pid) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator task(fs::path("/proc") / std::to_string(pid) / "task", error);
  if (error) return true;
  for (; !error && task != fs::directory_iterator(); task.increment(error)) {
    std::string status;
    std::string wchan;
    std::getline(std::ifstream(task->path() / "stat"), status);
    std::getline(std::ifstream(task->path() / "wchan"), wchan);
    const size_t name = status.rfind(')');  // the state follows the command name in parentheses
    const char state = name != std::string::npos && name + 2 < status.size() ? status[name + 2] : 'Z';
    if (state == 'Z' || (state == 'S' && (wchan.find("pipe") != std::string::npos ||
                                          wchan.find("poll") != std::string::npos || wchan == "0" || wchan.empty())))
      return true;
  }
  return static_cast<bool>(error);
}

}  // namespace

TProcessResult RunProcess(const TProcessRun& run) {
  std::vector<TChild> children = {Start(run)};
  Finish(children);
  return children.front().Result;
}

TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                          const std::string& workingDirectory, long addressSpaceLimit, long fileSizeLimit) {
  TProcessRun run;
  run.Argv = argv;
  run.Input = input;
  run.WorkingDirectory = workingDirectory;
  run.AddressSpaceLimit = addressSpaceLimit;
  run.FileSizeLimit = fileSizeLimit;
  return RunProcess(run);
}

TProcessResult RunProcessWithPause(const TProcessRun& run, size_t firstBytes, const std::function<void()>& between) {
  std::vector<TChild> children = {Start(run)};
  TChild& child = children.front();
  // The first part is small: the pipe takes it whole.
  if (child.Input >= 0 && write(child.Input, run.Input.data(), firstBytes) == static_cast<ssize_t>(firstBytes))
    child.Fed = firstBytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int unread = 1; child.Input >= 0 && std::chrono::steady_clock::now() < deadline;) {
    if (ioctl(child.Input, FIONREAD, &unread) != 0 || unread == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  between();
  Finish(children);
  return child.Result;
}

std::vector<TProcessResult> RunProcessesTogether(const std::vector<TProcessRun>& runs) {
  std::vector<TChild> children;
  for (const TProcessRun& run : runs) children.push_back(Start(run));
  // A program that has just started is still loading: each is given a moment to reach its read,
  // so that none of them is held up by its start once the input arrives. Under Wine, which talks
  // to its server through pipes, this can pass early: the runs then merely start a little apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (const TChild& child : children)
    while (!WaitsOnAPipe(child.Pid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (TChild& child : children) FeedSome(child);
  Finish(children);
  std::vector<TProcessResult> results;
  for (const TChild& child : children) results.push_back(child.Result);
  return results;
}

}  // namespace varnholt::fixtures
