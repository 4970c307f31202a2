#include "common/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace kolvex {

bool start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  // A child starts the program and ends at once, so the program becomes
  // init's child, not ours; the child tells through the pipe whether the
  // start succeeded (posix_spawnp reports a failed exec).
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    pid_t pid;
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    [[maybe_unused]] ssize_t n = ::write(report[1], &rc, sizeof rc);
    ::_exit(0);
  }
  ::close(report[1]);
  int rc = -1;
  ssize_t n;
  do {
    n = ::read(report[0], &rc, sizeof rc);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof rc) && rc == 0;
}

}  // namespace kolvex
