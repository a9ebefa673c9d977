// How the other racer looks on a bad network: two whole games in this process race each other
// through the real tarnwick-servers program, once for each network condition the servers are told
// to make (a delay with jitter on every relayed race line, a share of the relayed statuses lost).
// Both games run on the wall clock (one frame of each every 1/30 s), and each player jumps when its
// racer has almost stopped. Every frame each game's own
// racer is written down at its race time, and where it draws the other racer; afterwards each
// drawn position is compared with where the other game had its own racer at the same race time.
// Prints one table row a condition: the distances' median, 95th percentile and worst in px, and
// how often the drawn racer jumped (a snap onto its reported position, 40 px or more in a frame).
//
//   build/default/tw_remote_racer            (about three minutes; needs a free loopback block)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "../bench_app.h"
#include "avatar/power_up_sets.h"
#include "context/app_context.h"
#include "data/database.h"
#include "engine/testing/harness.h"
#include "race/game_play.h"
#include "race/player.h"
#include "servers/secrets.h"
#include "servers/store.h"
#include "support/local_servers.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Condition {
  int delayMs, jitterMs;
  double loss;
};

struct Sample {
  double raceMs;
  eng::Vec2 at;
};

// A player written straight into the servers' store, with the token the game then signs in with.
struct Account {
  std::string name, token;
  int64_t id = 0;
};

std::optional<Account> seedPlayer(const fs::path& dataDir, const std::string& name) {
  tws::Store store;
  if (!store.open(dataDir / "servers.sqlite3").ok) return std::nullopt;
  Account a{name, "bench-" + name};
  store.db().query("SELECT COALESCE(MAX(id) + 1, 5000000001) FROM players", {},
                   [&](const eng::Row& r) { a.id = eng::asInteger(r[0]).value_or(5000000001); });
  const auto st = store.db().exec(
      "INSERT INTO players(id, name, name_key, token_hash, rating, created_ms) VALUES(?1, ?2, ?3, ?4, 0, 0)",
      {a.id, name, name, eng::Blob{tws::sha256(a.token)}});
  if (!st.ok) {
    std::fprintf(stderr, "tw_remote_racer: can't add %s: %s\n", name.c_str(), st.message.c_str());
    return std::nullopt;
  }
  return a;
}

// One whole game, signed in with a stored account, pointed at the servers by their settings file.
struct Game {
  Game(const fs::path& dir, const fs::path& settings, const Account& account, uint64_t seed) : h(twbench::options(dir, seed)) {
    game::LaunchOptions launch;
    launch.settingsFile = settings.string();
    app = std::make_unique<game::App>(h.engine(), launch);
    app->start();
    auto& c = app->context();
    c.database->setPlayerInformation(account.name, account.id, account.token);
    c.playerInfo = c.database->getPlayerInformation();
    name = account.name;
  }
  std::string scene() { return h.engine().scenes().current(); }
  game::GamePlay* race() {
    if (scene() != "gamePlay") return nullptr;
    return dynamic_cast<game::GamePlay*>(h.engine().scenes().get("gamePlay"));
  }
  // A touch on the object: down in this frame, up in the next (nothing here steps a frame of its
  // own, so the game's clock keeps to the wall's).
  void tapObject(const std::string& object) {
    if (touching) return;
    if (auto* o = h.find(object)) {
      const eng::Bounds b = o->contentBounds();
      touching = eng::Vec2{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
      touchedAt = h.runtime().frameCount();  // it ends once a frame has taken it in
      h.engine().postTouch(0, eng::TouchPhase::Began, touching->x, touching->y);
    }
  }

  // One frame: through the menus into quick play, then the race's samples.
  void frame(const std::string& other) {
    if (touching && touchedAt < h.runtime().frameCount()) {
      h.engine().postTouch(0, eng::TouchPhase::Ended, touching->x, touching->y);
      touching.reset();
    }
    const std::string now = scene();
    if (now == "mainMenu" && !askedPlay) {
      askedPlay = true;
      h.engine().scenes().goTo("playMenu");
    } else if (now == "playMenu" && h.now() > quickPlayAt) {
      tapObject("quickPlayButton");
      quickPlayAt = h.now() + 1000;
    }
    h.frames(1);
    game::GamePlay* r = race();
    if (!r || !r->state().started || r->state().stopped) return;
    const double raceMs = h.now() - r->state().startTime;
    if (game::Player* local = r->localRacer()) {
      own.push_back({raceMs, local->position()});
      // The player touches the jump control where the benchmarks' player jumps, so both reach the goal.
      if (twbench::stalled(*local)) tapObject("jumpArea");
    }
    game::Racers& racers = r->racers();
    for (int i = 1; i <= racers.size(); ++i)
      if (game::Player* p = racers.at(i); p && !p->isLocal() && p->getUsername() == other)
        drawn.push_back({raceMs, p->position()});
  }

  eng::Harness h;
  std::unique_ptr<game::App> app;
  std::string name;
  std::optional<eng::Vec2> touching;  // a touch begun and not yet ended
  int64_t touchedAt = 0;
  bool askedPlay = false;
  double quickPlayAt = 0;
  std::vector<Sample> own, drawn;
};

// Where the racer was at race time t by its own game (linear between its frames).
std::optional<eng::Vec2> at(const std::vector<Sample>& track, double t) {
  if (track.empty() || t < track.front().raceMs || t > track.back().raceMs) return std::nullopt;
  auto it = std::lower_bound(track.begin(), track.end(), t, [](const Sample& s, double v) { return s.raceMs < v; });
  if (it == track.begin()) return it->at;
  const Sample& b = *it;
  const Sample& a = *(it - 1);
  const double k = b.raceMs > a.raceMs ? (t - a.raceMs) / (b.raceMs - a.raceMs) : 0;
  return eng::Vec2{a.at.x + (b.at.x - a.at.x) * k, a.at.y + (b.at.y - a.at.y) * k};
}

struct Row {
  size_t samples = 0;
  double p50 = 0, p95 = 0, worst = 0;
  int snaps = 0;
  double seconds = 0;
};

void compare(const Game& viewer, const Game& racer, std::vector<double>& distances, int& snaps) {
  std::optional<eng::Vec2> last;
  for (const Sample& s : viewer.drawn) {
    if (last && std::hypot(s.at.x - last->x, s.at.y - last->y) >= 40) ++snaps;
    last = s.at;
    if (auto truth = at(racer.own, s.raceMs)) distances.push_back(std::hypot(s.at.x - truth->x, s.at.y - truth->y));
  }
}

double percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

std::optional<Row> measure(const std::string& address, const fs::path& dir, const Condition& c, int round) {
  const fs::path data = dir / ("servers-" + std::to_string(round));
  twtest::LocalServers servers(address, data,
                               {"--lobby-countdown-ms", "1500", "--race-start-delay-ms", "500", "--race-step-ms", "300",
                                "--relay-delay-ms", std::to_string(c.delayMs), "--relay-jitter-ms",
                                std::to_string(c.jitterMs), "--relay-loss", std::to_string(c.loss)});
  if (!servers.ready()) {
    std::fprintf(stderr, "tw_remote_racer: the servers did not start:\n%s\n", servers.output().c_str());
    return std::nullopt;
  }
  const auto alpha = seedPlayer(data, "alpha" + std::to_string(round)),
             bravo = seedPlayer(data, "bravo" + std::to_string(round));
  if (!alpha || !bravo) return std::nullopt;
  Game a(dir / ("alpha-" + std::to_string(round)), data / "settings.json", *alpha, 11);
  Game b(dir / ("bravo-" + std::to_string(round)), data / "settings.json", *bravo, 12);
  a.h.engine().scenes().goTo("loadingScene");
  b.h.engine().scenes().goTo("loadingScene");
  const auto start = Clock::now();
  const auto frame = std::chrono::microseconds(1000000 / 30);
  bool raced = false;
  for (int n = 1; Clock::now() - start < std::chrono::seconds(150); ++n) {
    a.frame(b.name);
    b.frame(a.name);
    const bool racing = a.race() || b.race();
    raced = raced || racing;
    if (raced && !racing) break;  // both have left the race
    std::this_thread::sleep_until(start + n * frame);
  }
  if (a.drawn.empty() || b.drawn.empty()) {
    std::fprintf(stderr, "tw_remote_racer: no race was sampled (%s: %s, %s: %s)\n", a.name.c_str(), a.scene().c_str(),
                 b.name.c_str(), b.scene().c_str());
    return std::nullopt;
  }
  std::vector<double> distances;
  Row row;
  compare(a, b, distances, row.snaps);
  compare(b, a, distances, row.snaps);
  row.samples = distances.size();
  row.p50 = percentile(distances, 0.5);
  row.p95 = percentile(distances, 0.95);
  row.worst = distances.empty() ? 0 : distances.back();
  row.seconds = (a.own.back().raceMs + b.own.back().raceMs) / 2000;
  return row;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char pattern[] = "/tmp/tw-remote-racer-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const fs::path dir = made;
  std::random_device device;
  const Condition conditions[] = {{0, 0, 0}, {150, 30, 0.05}, {300, 60, 0.10}};
  std::printf("| network (relayed race lines) | samples | race s | p50 px | p95 px | worst px | jumps of 40 px+ a minute |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  int status = 0;
  for (int k = 0; k < 3; ++k) {
    const Condition& c = conditions[k];
    std::optional<Row> row;
    for (int attempt = 0; attempt < 3 && !row; ++attempt) {  // another loopback block when one is taken
      const std::string address = "127." + std::to_string(2 + device() % 253) + ".34.1";
      row = measure(address, dir, c, k * 3 + attempt + 1);
    }
    if (!row) {
      status = 1;
      continue;
    }
    std::printf("| %d ms ± %d, %.0f %% lost | %zu | %.1f | %.1f | %.1f | %.1f | %.1f |\n", c.delayMs, c.jitterMs,
                c.loss * 100, row->samples, row->seconds, row->p50, row->p95, row->worst,
                row->seconds > 0 ? row->snaps * 60 / (2 * row->seconds) : 0.0);
    std::fflush(stdout);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
