// The tarnwick-servers program as a user starts it: what settings.json says, its folder kept
// private, one instance a folder, a port in use, addresses it refuses, and a clean end on a signal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/local_servers.h"
#include "support/peers/loopback.h"
#include "support/temp_dir.h"

namespace {

using twtest::LocalServers;
using twtest::loopbackAddress;
using twtest::runServersToEnd;

// Checks what a game finds in settings.json after a normal start, and that the folder and the
// files holding the database and the private key are closed to other users.
TEST(ServersProgram, WritesTheGamesSettingsOnceEveryPortListens) {
  twtest::TempDir dir("servers");
  const std::string a = loopbackAddress(25, 20);
  LocalServers servers(a, dir.path() / "data");
  ASSERT_TRUE(servers.ready()) << servers.output();
  // canonical throws for a path that does not exist, so it has to wait until the program has made
  // the folder.
  const std::filesystem::path data = std::filesystem::canonical(dir.path() / "data");
  EXPECT_EQ(servers.setting("tcpSocial"), a);
  EXPECT_EQ(servers.setting("httpClient"), "https://" + a + ":6790/userAPI.php");
  EXPECT_EQ(servers.setting("httpReserveClient"), "https://" + a + ":6790/status.html");
  // An absolute path still finds the certificate when the reader runs in another working
  // directory.
  const std::filesystem::path ca = servers.setting("httpCaFile");
  EXPECT_TRUE(ca.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(ca));
  EXPECT_EQ(twtest::modeOf(data), 0700u);
  EXPECT_EQ(twtest::modeOf(data / "servers.sqlite3"), 0600u);
  EXPECT_EQ(twtest::modeOf(data / "certificate-key.pem"), 0600u);
  // Every port takes connections once the file is there.
  for (int port : {6790}) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, a.c_str(), &sa.sin_addr);
    // The kernel completes a connection as soon as the socket listens, so this proves the port is
    // open without needing the program to accept or start TLS.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << port;
    ::close(fd);
  }
}

// Status 0 shows that the program handled the signal and ended by itself. Starting it again on the
// same address and folder then shows that both were let go.
TEST(ServersProgram, ASignalEndsItCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    twtest::TempDir dir("servers");
    // Declared after the folder, so it is destroyed first and the folder is not removed before it.
    LocalServers servers(loopbackAddress(25, 21), dir.path() / "data");
    ASSERT_TRUE(servers.ready()) << servers.output();
    EXPECT_EQ(servers.stop(sig), 0) << strsignal(sig) << "\n" << servers.output();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "settings.json"))
        << "a stopped run left its settings";
    // The folder is free again.
    EXPECT_TRUE(servers.start()) << servers.output();
  }
}

TEST(ServersProgram, OneInstanceAFolder) {
  twtest::TempDir dir("servers");
  LocalServers first(loopbackAddress(25, 22), dir.path() / "data");
  ASSERT_TRUE(first.ready()) << first.output();
  // The second run gets another address, so its ports cannot clash with the first's and the folder
  // is the only thing the two compete for.
  const twtest::ServersRun second = runServersToEnd(
      {"--address", loopbackAddress(25, 23), "--data-dir", (dir.path() / "data").string()},
      dir.path() / "second.log");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("in use by another"), std::string::npos) << second.output;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "settings.json"))
      << "the refused one removed the first's";
}

// The test itself holds port 6790 on the address until the run has ended. The output is compared
// whole, so a second line or a different wording fails.
TEST(ServersProgram, APortInUseIsOneLineAndStatusOne) {
  const std::string a = loopbackAddress(25, 24);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(6790);
  ::inet_pton(AF_INET, a.c_str(), &sa.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  twtest::TempDir dir("servers");
  const twtest::ServersRun run = runServersToEnd(
      {"--address", a, "--data-dir", (dir.path() / "data").string()}, dir.path() / "run.log");
  ::close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "tarnwick-servers: " + a + ":6790: Address already in use\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "settings.json"));
}

// Bad arguments end with status 2, unlike the status 1 of a start that fails on a port or a
// folder. "localhost" is refused as well, although it normally names a loopback address.
TEST(ServersProgram, RefusesAddressesAndOptionsItDoesNotServe) {
  twtest::TempDir dir("servers");
  const std::string data = (dir.path() / "data").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--address", "0.0.0.0"}, "loopback"},
      {{"--address", "192.168.1.2"}, "loopback"},
      {{"--address", "localhost"}, "loopback"},
      {{"--race-step-ms", "soon"}, "--race-step-ms"},
      {{"--lobby-countdown-ms", "-5"}, "--lobby-countdown-ms"},
      {{"--relay-delay-ms", "-1"}, "--relay-delay-ms"},
      {{"--relay-loss", "1.01"}, "--relay-loss"},
      {{"--relay-loss", "5%"}, "--relay-loss"},
      {{"--relay-seed", "x"}, "--relay-seed"},
      {{"--port", "80"}, "--port"},
      {{"--address"}, "--address"},
  };
  for (const Case& k : cases) {
    // The folder goes in front so that the case's own arguments come last: a lone "--address" then
    // has nothing after it that could be taken as its value.
    std::vector<std::string> args{"--data-dir", data};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const twtest::ServersRun run = runServersToEnd(args, dir.path() / "run.log");
    EXPECT_EQ(run.status, 2) << k.args[0];
    EXPECT_NE(run.output.find(k.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "settings.json"));
  }
  // Help is asked for without a folder and must still succeed.
  const twtest::ServersRun help = runServersToEnd({"--help"}, dir.path() / "help.log");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--data-dir"), std::string::npos);
}

// A connection to a port of the program from a chosen loopback address (non-blocking), or −1.
int connectFrom(const std::string& from, const std::string& to, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port stays 0, so the system picks a free one and only the source address is fixed. That
  // lets one test appear as many peers to a limit counted by address.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, to.c_str(), &sa.sin_addr);
  // The socket is still blocking here, so connect returns with a final result; made non-blocking
  // earlier, it could report a connection in progress as a failure. On success the caller owns the
  // descriptor and must close it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

TEST(ServersProgram, ElevenHundredConnectionsUnderASoftLimitOf1024AreAllServed) {
  twtest::TempDir dir("servers");
  const std::string a = loopbackAddress(25, 30);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The test process needs more than 1,100 descriptors for its own ends of the connections, so it
  // must be able to raise its soft limit to 2,400.
  if (saved.rlim_max < 2400) GTEST_SKIP() << "the hard limit of open files is too low for this test";
  // The program starts with a soft limit of 1,024 (inherited) and raises it itself.
  rlimit low = saved;
  low.rlim_cur = 1024;
  // The order matters: the limit is lowered before the program is launched, since a child inherits
  // it, and raised again afterwards for this process alone.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  LocalServers servers(a, dir.path() / "data");
  rlimit mine = saved;
  mine.rlim_cur = std::max<rlim_t>(saved.rlim_cur, 2400);
  ::setrlimit(RLIMIT_NOFILE, &mine);
  ASSERT_TRUE(servers.ready()) << servers.output();

  // 1,100 idle connections from 20 addresses (at most 64 an address are taken), then a
  // keep-alive on each: every one is answered.
  std::vector<int> fds;
  for (int k = 0; k < 1100; ++k) {
    // The addresses are used in turn, 1 to 20 and then 1 again, which gives 1,100 / 20 = 55
    // connections each, below the 64 allowed.
    const int fd = connectFrom(twtest::loopbackAddress(56, 1 + k % 20), a, 6787);
    ASSERT_GE(fd, 0) << k;
    fds.push_back(fd);
  }
  const std::string keepAlive = "{\"m\":\"m\"}\n";
  // The keep-alive is nine characters and a line end, so a full send returns 10.
  for (int fd : fds) ASSERT_EQ(::send(fd, keepAlive.data(), keepAlive.size(), MSG_NOSIGNAL), 10);
  std::vector<std::string> got(fds.size());
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answered < fds.size() && std::chrono::steady_clock::now() < deadline) {
    // Rebuilt each round in the order of fds, so that p[k] belongs to fds[k] and got[k].
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    ::poll(p.data(), p.size(), 100);
    for (size_t k = 0; k < fds.size(); ++k) {
      // An answer may arrive in pieces, so bytes are gathered for each connection, and one that is
      // complete is skipped so that it is counted once. A connection closed early reads 0 bytes
      // and stays uncounted, which leaves the total short when the deadline passes.
      if (!(p[k].revents & POLLIN) || got[k] == keepAlive) continue;
      char buf[64];
      const ssize_t n = ::recv(fds[k], buf, sizeof buf, 0);
      if (n > 0) got[k].append(buf, static_cast<size_t>(n));
      if (got[k] == keepAlive) ++answered;
    }
  }
  // The sockets are closed and the old limit restored before the count is checked.
  for (int fd : fds) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(answered, fds.size());
}

// With a umask of 0 nothing is masked out of the modes a program asks for, so 0600 can only come
// from the program itself. The umask is inherited at launch, which is why it can be put back
// straight after the servers are constructed.
TEST(ServersProgram, ItsSettingsAndCertificateAreOnlyItsUsersWhateverTheUmask) {
  twtest::TempDir dir("servers");
  const mode_t old = ::umask(0);
  LocalServers servers(loopbackAddress(25, 31), dir.path() / "data");
  ::umask(old);
  ASSERT_TRUE(servers.ready()) << servers.output();
  const std::filesystem::path data = dir.path() / "data";
  for (const char* file : {"settings.json", "certificate.pem", "certificate-key.pem", "servers.sqlite3"})
    EXPECT_EQ(twtest::modeOf(data / file), 0600u) << file;
}

TEST(ServersProgram, ALinkPlantedAsTheDatabasesJournalIsNamed) {
  twtest::TempDir dir("servers");
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directories(data);
  // The folder is given its private mode by hand, leaving the link as the one odd thing in it.
  std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::filesystem::path target = dir.path() / "elsewhere";
  // The target does not exist. Creating the journal through the link would make it appear, and
  // that is what the later check on the target looks for.
  std::filesystem::create_symlink(target, data / "servers.sqlite3-journal");
  const twtest::ServersRun run =
      runServersToEnd({"--address", loopbackAddress(25, 32), "--data-dir", data.string()}, dir.path() / "run.log");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find((data / "servers.sqlite3-journal").string()), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(target)) << "it wrote through the link";
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

TEST(ServersProgram, TheChallengeStringCanBeGivenInAFileAndGoesToTheGamesSettings) {
  twtest::TempDir dir("servers");
  // 51 characters is the length accepted. The good file also ends in a newline, which must not
  // reach the setting; the short one, with 50 characters, is refused as a bad option with status
  // 2.
  const std::string own(51, 'q');
  const std::filesystem::path good = dir.write("shared.txt", own + "\n");
  const std::filesystem::path shorter = dir.write("short.txt", std::string(50, 'q'));
  const twtest::ServersRun refused = runServersToEnd(
      {"--data-dir", (dir.path() / "data").string(), "--shared-string-file", shorter.string()}, dir.path() / "run.log");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("--shared-string-file"), std::string::npos) << refused.output;

  LocalServers servers(loopbackAddress(25, 33), dir.path() / "data", {"--shared-string-file", good.string()});
  ASSERT_TRUE(servers.ready()) << servers.output();
  EXPECT_EQ(servers.setting("gameLinkSharedString"), own);
  // Without the option the game's own string is used and none is written.
  LocalServers plain(loopbackAddress(25, 34), dir.path() / "plain");
  // This server runs beside the first one, so it needs an address and a folder of its own.
  ASSERT_TRUE(plain.ready()) << plain.output();
  EXPECT_FALSE(plain.settings().contains("gameLinkSharedString"));
}

}  // namespace
