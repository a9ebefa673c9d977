#pragma once
// The real tarnwick-servers program, run by a test: forked and executed with
// `--address A --data-dir DIR` and any extra arguments, its output going to DIR's sibling file
// DIR.log; ready once it has written DIR/settings.json (bounded wait), whose keys the test reads.
// The destructor ends it with SIGTERM and waits for it; restart() does the same and starts it again
// on the same folder. runServersToEnd runs it once to its end (for start-up failures).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace twtest {

struct ServersRun {
  int status = -1;     // the exit status; −1 when it didn't end in time (it was killed)
  std::string output;  // what it wrote to stdout and stderr
};

namespace detail {

// Forks and executes the program with its output appended to `log`; the child's pid, or −1.
inline pid_t startServers(const std::vector<std::string>& args, const std::filesystem::path& log) {
  std::vector<std::string> all{TW_SERVERS_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the child to end, at most `timeoutMs`; its exit status (128 + signal when a signal
// ended it), or −1 when it is still running.
inline int waitServers(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace detail

// Runs the program with these arguments until it ends (killed after `timeoutMs`).
inline ServersRun runServersToEnd(const std::vector<std::string>& args,
                                  const std::filesystem::path& log, int timeoutMs = 20000) {
  std::error_code ec;
  std::filesystem::remove(log, ec);
  ServersRun run;
  pid_t pid = detail::startServers(args, log);
  if (pid < 0) return run;
  run.status = detail::waitServers(pid, timeoutMs);
  if (run.status < 0) {
    ::kill(pid, SIGKILL);
    detail::waitServers(pid, 5000);
  }
  run.output = detail::readAll(log);
  return run;
}

class LocalServers {
 public:
  LocalServers(std::string address, std::filesystem::path dataDir,
               std::vector<std::string> extraArgs = {})
      : address_(std::move(address)), dataDir_(std::move(dataDir)), extra_(std::move(extraArgs)) {
    start();
  }
  ~LocalServers() { stop(); }
  LocalServers(const LocalServers&) = delete;
  LocalServers& operator=(const LocalServers&) = delete;

  // Whether the program is up: settings.json was written and read.
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  const nlohmann::json& settings() const { return settings_; }
  std::string setting(const std::string& key) const {
    return settings_.contains(key) && settings_[key].is_string() ? settings_[key].get<std::string>()
                                                                 : std::string();
  }
  const std::string& address() const { return address_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  std::filesystem::path logFile() const { return dataDir_.string() + ".log"; }
  std::string output() const { return detail::readAll(logFile()); }

  // SIGTERM and a bounded wait; the exit status (−1 when it had to be killed, or never ran).
  int stop(int signal = SIGTERM) {
    ready_ = false;
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = detail::waitServers(pid_, 10000);
    if (status < 0) {
      ::kill(pid_, SIGKILL);
      detail::waitServers(pid_, 5000);
    }
    pid_ = -1;
    return status;
  }

  // Stops it and starts it again on the same folder; true when it is up again.
  bool restart() {
    stop();
    return start();
  }

  // Starts it (after a stop()); true when it is up.
  bool start(int timeoutMs = 20000) {
    const std::filesystem::path file = dataDir_ / "settings.json";
    std::error_code ec;
    std::filesystem::remove(file, ec);
    std::vector<std::string> args{"--address", address_, "--data-dir", dataDir_.string()};
    args.insert(args.end(), extra_.begin(), extra_.end());
    pid_ = detail::startServers(args, logFile());
    if (pid_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(file, ec)) {
        try {
          settings_ = nlohmann::json::parse(detail::readAll(file));
          ready_ = true;
          return true;
        } catch (const nlohmann::json::exception&) {
          // written in one rename, so this is not expected; try again
        }
      }
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {  // it ended before it was up
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::string address_;
  std::filesystem::path dataDir_;
  std::vector<std::string> extra_;
  pid_t pid_ = -1;
  bool ready_ = false;
  nlohmann::json settings_;
};

}  // namespace twtest
