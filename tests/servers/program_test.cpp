// The tarnwick-servers program as a user starts it: what settings.json says, its folder kept
// private, one instance a folder, a port in use, addresses it refuses, and a clean end on a signal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(ServersProgram, WritesTheGamesSettingsOnceEveryPortListens) {
  twtest::TempDir dir("servers");
  const std::string a = loopbackAddress(25, 20);
  LocalServers servers(a, dir.path() / "data");
  ASSERT_TRUE(servers.ready()) << servers.output();
  const std::filesystem::path data = std::filesystem::canonical(dir.path() / "data");
  EXPECT_EQ(servers.setting("tcpSocial"), a);
  EXPECT_EQ(servers.setting("httpClient"), "https://" + a + ":6790/userAPI.php");
  EXPECT_EQ(servers.setting("httpReserveClient"), "https://" + a + ":6790/status.html");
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
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << port;
    ::close(fd);
  }
}

TEST(ServersProgram, ASignalEndsItCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    twtest::TempDir dir("servers");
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
  const twtest::ServersRun second = runServersToEnd(
      {"--address", loopbackAddress(25, 23), "--data-dir", (dir.path() / "data").string()},
      dir.path() / "second.log");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("in use by another"), std::string::npos) << second.output;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "settings.json"))
      << "the refused one removed the first's";
}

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
    std::vector<std::string> args{"--data-dir", data};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const twtest::ServersRun run = runServersToEnd(args, dir.path() / "run.log");
    EXPECT_EQ(run.status, 2) << k.args[0];
    EXPECT_NE(run.output.find(k.says), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "settings.json"));
  }
  const twtest::ServersRun help = runServersToEnd({"--help"}, dir.path() / "help.log");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--data-dir"), std::string::npos);
}

}  // namespace
