// tarnwick-servers: the local stand-in servers in one program, for trying the game on one machine.
// One thread, one poll() loop: the social server (TCP 6787), the game server (TCP 6789) and the
// account service with its status page (HTTPS 6790), all on one loopback address, their state in
// DIR/servers.sqlite3. Once every port listens it writes DIR/settings.json, the game's --settings
// file for these servers. SIGINT and SIGTERM end it cleanly; a port in use ends it with one line
// and status 1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/files.h"
#include "servers/private_file.h"
#include "servers/accounts.h"
#include "servers/certificate.h"
#include "servers/game_server.h"
#include "servers/loop.h"
#include "servers/server_settings.h"
#include "servers/social.h"
#include "servers/store.h"

namespace {

// The numbers in parentheses repeat the defaults of ServerTiming and RelayConditions, so a changed
// default has to be changed here too. TW_SERVERS_DEFAULT_DIR is joined in at compile time and has
// to be a string literal.
constexpr const char* kUsage =
    "usage: tarnwick-servers [--data-dir DIR] [--address A] [--lobby-countdown-ms N]\n"
    "                        [--race-start-delay-ms N] [--race-step-ms N] [--lobby-refresh-ms N]\n"
    "                        [--strict] [--shared-string-file FILE]\n"
    "                        [--relay-delay-ms N] [--relay-jitter-ms N] [--relay-loss P] [--relay-seed N]\n"
    "\n"
    "The local stand-in servers of the game, for development on one machine: the account service\n"
    "(HTTPS 6790), the social server (6787) and the game server (6789) on a loopback address.\n"
    "Not a production server: loopback only, no mail is sent, social-network tokens are trusted.\n"
    "\n"
    "  --data-dir DIR   state, certificate and settings.json (default " TW_SERVERS_DEFAULT_DIR
    ")\n"
    "  --address A      a loopback IPv4 address, 127.x.y.z (default 127.0.0.1)\n"
    "  --lobby-countdown-ms N    quick-play countdown from the second player (10000)\n"
    "  --race-start-delay-ms N   from a race's start to \"3\" (2000)\n"
    "  --race-step-ms N          between \"3\", \"2\", \"1\" and \"GO!\" (1000)\n"
    "  --lobby-refresh-ms N      longest time between two lobby updates (3000)\n"
    "  --strict                  name every line, datagram and form out of the protocol's form\n"
    "                            (\"strict: <server> <what>\" on stderr), and count them\n"
    "  --shared-string-file FILE the game link's 51-character challenge string (default: the\n"
    "                            game's own); written into settings.json for the game\n"
    "  --relay-delay-ms N        hold every relayed race line back this long (0), to measure how\n"
    "  --relay-jitter-ms N       remote racers look on a bad network: plus or minus this (0),\n"
    "  --relay-loss P            and drop this share (0 to 1) of the relayed racer statuses (0);\n"
    "  --relay-seed N            the seed of those draws (1)\n"
    "\n"
    "Start the game with --settings DIR/settings.json to play against it.\n";

// Returns the status so that main() can leave with it in one statement: 2 for a bad command line,
// 1 for a start that fails later.
int fail(const std::string& line, int status = 1) {
  std::cerr << "tarnwick-servers: " << line << "\n";
  return status;
}

bool isLoopback(const std::string& address) {
  in_addr a{};
  return ::inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// Takes whole numbers from 0 to 3,600,000 and leaves out untouched on failure. The end check
// refuses "10s", where from_chars() stops at the s, and an empty text gives an error code.
bool parseMs(std::string_view text, int64_t& out) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 3600 * 1000)
    return false;
  out = v;
  return true;
}

// The length of the game link's shared string, as the game checks it.
constexpr size_t kSharedStringBytes = 51;

// Every idle connection and every player's two sockets take a descriptor: the soft limit goes up
// to the hard one.
void raiseFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &lim);
}

bool parseShare(const std::string& text, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod() accepts "nan", and its comparisons are false, so the range test is written as a
  // negation to refuse it. "0.5x" fails because end stops at the x.
  if (text.empty() || end != text.c_str() + text.size() || !(v >= 0 && v <= 1)) return false;
  out = v;
  return true;
}

// Carries a signal into the poll() loop: onSignal() writes to [1], and main() watches [0].
int signalPipe[2] = {-1, -1};

// A handler may only call async-signal-safe functions, and write() is one. errno is restored
// because the interrupted code may be about to read it. A full pipe loses the byte without harm,
// since the unread bytes already wake the loop.
void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
  tws::ServerSettings settings;
  bool sharedStringGiven = false;
  std::filesystem::path dataDir = TW_SERVERS_DEFAULT_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--strict") {
      settings.strict = true;
      continue;
    }
    // Every option from here on takes a value, so an unknown one in last place ends here as well;
    // hence the wording of the message.
    if (i + 1 >= argc)
      return fail(std::string(arg) + ": unknown option or missing value (see --help)", 2);
    const std::string value = argv[++i];
    struct Timing {
      std::string_view name;
      int64_t* field;
    };
    const Timing timings[] = {{"--lobby-countdown-ms", &settings.timing.lobbyCountdownMs},
                              {"--race-start-delay-ms", &settings.timing.raceStartDelayMs},
                              {"--race-step-ms", &settings.timing.raceStepMs},
                              {"--lobby-refresh-ms", &settings.timing.lobbyRefreshMs},
                              {"--relay-delay-ms", &settings.relay.delayMs},
                              {"--relay-jitter-ms", &settings.relay.jitterMs}};
    bool timing = false;
    for (const Timing& t : timings) {
      if (arg != t.name) continue;
      timing = true;
      if (!parseMs(value, *t.field))
        return fail(std::string(arg) + ": not a number of milliseconds", 2);
    }
    // The continue inside the for loop only skips a table entry; this flag moves on to the next
    // argument.
    if (timing) continue;
    if (arg == "--shared-string-file") {
      std::string text;
      if (std::string err = eng::readRegularFile(value, 4096, text); !err.empty()) return fail(err, 2);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // Line ends were stripped first, so a file of 51 bytes and a newline passes. The message
      // gives the length but not the text.
      if (text.size() != kSharedStringBytes)
        return fail("--shared-string-file: the string is " + std::to_string(kSharedStringBytes) + " bytes", 2);
      settings.config.gameLinkSharedString = text;
      sharedStringGiven = true;
    } else if (arg == "--relay-loss") {
      if (!parseShare(value, settings.relay.loss)) return fail("--relay-loss: not a share from 0 to 1", 2);
    } else if (arg == "--relay-seed") {
      // The seed goes through parseMs() too, so it has the same range, 0 to 3,600,000.
      int64_t seed = 0;
      if (!parseMs(value, seed)) return fail("--relay-seed: not a number", 2);
      settings.relay.seed = static_cast<uint64_t>(seed);
    } else if (arg == "--data-dir") {
      if (value.empty()) return fail("--data-dir: empty", 2);
      dataDir = value;
    } else if (arg == "--address") {
      if (!isLoopback(value))
        return fail("--address " + value + ": only a loopback IPv4 address (127.x.y.z) is served",
                    2);
      settings.address = value;
    } else {
      return fail(std::string(arg) + ": unknown option (see --help)", 2);
    }
  }

  raiseFileLimit();
  std::error_code ec;
  // Made absolute because the certificate path written into settings.json is built from it, and
  // the game may run in another working directory.
  settings.dataDir = std::filesystem::absolute(dataDir, ec);
  if (ec) return fail(dataDir.string() + ": " + ec.message());
  if (std::string why = eng::makePrivateDirectory(settings.dataDir); !why.empty()) return fail(why);

  // One instance a folder: the lock is held for as long as the program runs.
  const std::filesystem::path lockFile = settings.dataDir / "servers.lock";
  // flock() belongs to the open file, so lock has to stay open until main() returns. The kernel
  // drops it when the process ends, even by a crash, so a servers.lock left on disk blocks nobody.
  eng::PrivateFile lock = eng::openPrivateFile(lockFile, O_RDWR);
  if (!lock) return fail(lock.error);
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0)
    return fail(settings.dataDir.string() + " is in use by another tarnwick-servers");
  ::fcntl(lock.fd, F_SETFD, FD_CLOEXEC);
  // What an earlier run left names servers that are not up yet.
  const std::filesystem::path settingsFile = settings.dataDir / "settings.json";
  // Done only with the lock held; earlier, a second start would delete the file of the running
  // instance. A missing file is no error.
  std::filesystem::remove(settingsFile, ec);

  tws::Store store;
  if (eng::Status st = store.open(settings.dataDir / "servers.sqlite3"); !st)
    return fail(st.message);

  std::string why;
  std::unique_ptr<tws::Certificate> cert =
      tws::serverCertificate(settings.dataDir, settings.address, why);
  if (!cert) return fail("certificate: " + why);
  // Declared before the loop, so the context outlives the loop that is handed its raw pointer.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(tws::makeServerContext(*cert),
                                                        SSL_CTX_free);
  if (!tls) return fail("certificate: no TLS context");

  // Both ends are non-blocking: the handler can't hang on a full pipe, and the draining read below
  // ends once the pipe is empty. The pipe has to exist before the handlers are installed.
  if (::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    return fail(std::string("pipe: ") + std::strerror(errno));
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  tws::PollLoop loop(settings.address);
  // Empties the pipe, which would otherwise stay readable, and then asks run() to return. The
  // teardown thus happens in main() and not in the handler.
  loop.watch(signalPipe[0], [&] {
    char buf[64];
    while (::read(signalPipe[0], buf, sizeof buf) > 0) {
    }
    loop.stop();
  });

  // The services, then their ports: each line service made with (loop, store, settings) and put
  // in lineServices with its port.
  std::vector<std::pair<int, tws::LineService*>> lineServices;
  tws::Accounts accounts(loop, store, settings);
  tws::Social social(loop, store, settings);
  if (!social.status()) return fail("social server: " + social.status().message);
  lineServices.emplace_back(tws::kSocialPort, &social);
  tws::GameServer gameServer(loop, store, settings);
  lineServices.emplace_back(tws::kGamePort, &gameServer);
  // These two hooks link the services: a stored race goes to the social server for the daily
  // challenges, and the game server can ask from which address a player is signed in. Both are set
  // before the loop runs.
  gameServer.onRaceStored = [&social](const std::vector<int64_t>& ids) { social.racesStored(ids); };
  gameServer.socialAddress = [&social](int64_t playerId) { return social.signedInFrom(playerId); };

  for (auto [port, service] : lineServices)
    if (std::string err = loop.listenLines(port, *service); !err.empty()) return fail(err);
  if (std::string err = loop.listenHttp(tws::kAccountPort, std::ref(accounts), tls.get());
      !err.empty())
    return fail(err);

  const std::string& a = settings.address;
  const std::string port = std::to_string(tws::kAccountPort);
  nlohmann::json written = {
      {"tcpSocial", a},
      {"httpClient", "https://" + a + ":" + port + "/userAPI.php"},
      {"httpReserveClient", "https://" + a + ":" + port + "/status.html"},
      {"httpCaFile", tws::certificateFile(settings.dataDir).string()},
  };
  if (sharedStringGiven) written["gameLinkSharedString"] = settings.config.gameLinkSharedString;
  // Replaced by a rename, so a script waiting for the file sees it only when complete.
  if (std::string err = tws::replacePrivateFile(settingsFile, written.dump(2) + "\n"); !err.empty())
    return fail(err);
  std::cout << "tarnwick-servers: serving on " << a << "; start the game with --settings "
            << settingsFile.string() << std::endl;

  loop.run();
  if (settings.strict)
    std::cout << "tarnwick-servers: --strict counted "
              << accounts.strictCount() + social.strictCount() + gameServer.strictCount()
              << " out of form" << std::endl;

  std::filesystem::remove(settingsFile, ec);
  std::cout << "tarnwick-servers: stopped" << std::endl;
  return 0;
}
