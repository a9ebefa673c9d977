#pragma once
// The local servers' services in-process for fuzzing: the recording loop of the service tests
// over a store in a fresh folder under /dev/shm, with two players stored ("ada" and "bob",
// tokens as the service tests make them).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "servers/fake_loop.h"
#include "servers/server_settings.h"
#include "servers/store.h"
#include "servers/store_seed.h"

namespace twfuzz {

struct ServerFixture {
  std::filesystem::path dir;
  twtest::FakeLoop loop;
  tws::Store store;
  tws::ServerSettings settings;
  int64_t ada = 0, bob = 0;

  explicit ServerFixture(const std::string& name) {
    dir = std::filesystem::path("/dev/shm") / ("tw-fuzz-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    loop.wall = 1798286400000;  // a Saturday noon
    settings.address = "127.0.29.1";
    settings.dataDir = dir;
    settings.timing = {100, 100, 100, 100};
    if (!store.open(dir / "servers.sqlite3").ok) __builtin_trap();
    ada = twtest::seedPlayer(store, "ada");
    bob = twtest::seedPlayer(store, "bob");
  }
};

}  // namespace twfuzz
