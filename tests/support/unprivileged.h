#pragma once
// Permission tests need a user the kernel holds to file modes, and root isn't one: under root,
// `runUnprivileged` runs its body in a child process that has become the user "nobody" (65534);
// otherwise in a child as the same user. The body's return value is the child's exit status (no
// test assertions in the body: they would not reach the parent); -1 when the child could not run.
#include <sys/types.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace twtest {

constexpr uid_t kUnprivilegedId = 65534;

inline bool runningAsRoot() { return ::geteuid() == 0; }

// The user id the body of runUnprivileged runs as.
inline uid_t unprivilegedUser() { return runningAsRoot() ? kUnprivilegedId : ::geteuid(); }
inline gid_t unprivilegedGroup() { return runningAsRoot() ? kUnprivilegedId : ::getegid(); }

inline int runUnprivileged(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (runningAsRoot()) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)
        ::_exit(125);
    }
    const int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace twtest
