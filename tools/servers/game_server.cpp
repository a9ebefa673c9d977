/*
 * Runs the lobbies and races that players reach over a line connection, with a UDP channel beside
 * it for frequent status messages. A connection is sent a challenge, answers it with a join, and
 * lands in a quick or custom game; from then on its lines go to lobbyLine or raceLine by the
 * game's phase. A race ends once every racer has a result, and endRace stores it and sends the new
 * balances. Games are found by key, so timers look them up again when they fire. Ending a race or
 * leaving can erase a Game, so its reference must not be used afterwards.
 */
#include "servers/game_server.h"

#include <algorithm>
#include <memory>
#include <cctype>
#include <cstdio>
#include <exception>

#include <nlohmann/json.hpp>

#include "race/map_info.h"
#include "servers/fields.h"
#include "servers/game_race.h"
#include "servers/secrets.h"

namespace tws {

using nlohmann::json;

namespace {

constexpr size_t kMaxPlayers = 4;
constexpr size_t kChatHistoryLines = 100;
// Sent as the seconds left in a quick lobby while no countdown is running.
constexpr int64_t kWaitingForPlayers = 99;
constexpr int kRefusedUnknownOrFull = 1;
constexpr int kRefusedHostGone = 2;
constexpr int kHitKilled = 1;
// A finish may be reported this long after the time since "GO!" (the racer's clock and the
// line's trip), not later.
constexpr double kFinishSlackMs = 1000;

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

void note(const std::string& line) { std::fprintf(stderr, "game server: %s\n", line.c_str()); }

}  // namespace

GameServer::GameServer(Loop& loop, Store& store, const ServerSettings& settings)
    : loop_(loop),
      store_(store),
      sharedString_(settings.config.gameLinkSharedString),
      strict_(settings.strict, "game"),
      countdownMs_(settings.timing.lobbyCountdownMs),
      startDelayMs_(settings.timing.raceStartDelayMs),
      stepMs_(settings.timing.raceStepMs),
      refreshMs_(std::max<int64_t>(1, settings.timing.lobbyRefreshMs)),
      random_(std::random_device{}()),
      relayFaults_(settings.relay) {
  const game::MapInfo catalogue;
  for (const auto& group : catalogue.mapList())
    for (const game::MapEntry& e : group)
      if (e.mapId > 0 && e.mapId != game::MapInfo::kTutorialMap && e.minServerVersion <= settings.config.serverVersion)
        maps_.push_back(e.mapId);
  // Sorted because lobbyLine looks votes up by binary search; without duplicates, each map has the
  // same chance in randomMap.
  std::sort(maps_.begin(), maps_.end());
  maps_.erase(std::unique(maps_.begin(), maps_.end()), maps_.end());
  const eng::Status tables = createRaceTables(store_);
  // A failure here doesn't stop the server: races still run, but endRace then reports them as not
  // stored and sends no balances.
  ready_ = tables.ok;
  if (!ready_) note("the races table could not be made: " + tables.message);
}

GameServer::~GameServer() {
  // The timer and UDP callbacks hold `this`, so they are stopped before the object goes away.
  for (auto& [key, g] : games_) cancelTimers(g);
  for (TimerId t : relayTimers_) loop_.cancel(t);
  for (auto& [id, c] : conns_)
    if (c.udp) loop_.closeUdp(*c.udp);
}

// ---- Connections ---------------------------------------------------------------------------------

void GameServer::onOpen(ConnId conn) {
  Conn& c = conns_[conn];
  c.challenge = newChallenge();
  loop_.send(conn, gamewire::challenge(c.challenge));
}

void GameServer::onLine(ConnId conn, const std::string& raw) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  // An exception costs only the line that caused it; the connection and the other games carry on.
  try {
    std::string_view line = raw;
    if (line.ends_with('\r')) line.remove_suffix(1);  // read all the same
    std::optional<json> message = gamewire::readClientLine(line);
    if (strict_.on())
      for (const std::string& fault : gamewire::lineFaults(raw, message)) strict_.note(fault);
    if (!message) return;
    Conn& c = it->second;
    if (!c.joined) {
      // An empty challenge marks a link that was refused or replaced: whatever it still sends
      // before it closes is ignored.
      if (!c.challenge.empty() && fields::member(*message, "u")) join(conn, c, *message);
      return;
    }
    if (Game* g = gameOf(c)) lobbyLine(conn, c, *g, *message);
  } catch (const std::exception& e) {
    note(std::string("a line was dropped: ") + e.what());
  }
}

void GameServer::onClose(ConnId conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  // Must come before the erase: sendLobby looks up each member with conns_.at, which would throw
  // for a member already gone.
  leaveGame(conn);
  if (it->second.udp) loop_.closeUdp(*it->second.udp);
  conns_.erase(it);
  relayFaults_.forget(conn);
}

void GameServer::join(ConnId conn, Conn& c, const json& message) {
  const std::optional<gamewire::Join> j = gamewire::readJoin(message);
  const std::string expected = gamewire::challengeDigest(c.challenge, sharedString_);
  // An empty digest is refused outright, so it can never match an empty answer from the client.
  // The store is asked only after this check passes.
  bool ok = j && j->c && !expected.empty() && sameBytes(*j->c, expected) &&
            (j->m == "a" || j->m == "b" || j->m == "c");
  if (ok) {
    const std::optional<std::string> stored = store_.playerName(j->p);
    ok = stored && lower(*stored) == lower(j->u);
  }
  // The join names a player but carries no secret of that player's (the challenge's string is
  // in every client): it is taken only while that player's social link is signed in with its
  // token, from the address this link comes from.
  if (ok) {
    // With no socialAddress hook set, or an address of 0, the join is refused.
    const std::optional<uint32_t> from = socialAddress ? socialAddress(j->p) : std::nullopt;
    ok = from && *from != 0 && *from == loop_.peerAddress(conn);
  }
  if (!ok) {
    c.challenge.clear();  // nothing more is read from it
    loop_.close(conn);
    return;
  }
  // One link a player: an older one leaves its game and is closed.
  std::vector<ConnId> older;
  for (const auto& [other, oc] : conns_)
    if (other != conn && oc.joined && oc.playerId == j->p) older.push_back(other);
  for (ConnId other : older) {
    leaveGame(other);
    Conn& oc = conns_.at(other);
    // Clearing both keeps the old link from joining again or being found by a later join while its
    // close is under way.
    oc.joined = false;
    oc.challenge.clear();
    loop_.close(other);
  }
  c.joined = true;
  c.playerId = j->p;
  c.name = j->u;  // as the client knows itself: its race finds its own racer by this name
  if (j->a) c.avatar = *j->a;
  // "c" joins a custom game by its id, "a" takes a place in a quick game, and "b" creates a custom
  // game.
  if (j->m == "c") {
    joinCustom(conn, j->g);
    return;
  }
  if (j->m == "a")
    placeQuick(conn);
  else
    createCustom(conn);
}

void GameServer::onDatagram(ConnId conn, const UdpPeer& from, const std::string& bytes) {
  auto it = conns_.find(conn);
  if (it == conns_.end() || !it->second.udp) return;
  Conn& c = it->second;
  // The player's datagrams come from where its line connection comes from; anyone else probing
  // the port first would take the player's channel.
  if (from.addressBe == 0 || from.addressBe != loop_.peerAddress(conn)) return;
  try {
    std::string_view text = bytes;
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::optional<json> message = gamewire::readClientLine(text);
    if (strict_.on())
      for (const std::string& fault : gamewire::datagramFaults(bytes, message)) strict_.note(fault);
    if (!message) return;
    const std::optional<std::string> m = fields::text(*message, "m");
    // Once a probe has fixed the peer, datagrams from another port are dropped, even from the same
    // address.
    if (c.udpPeer && !(*c.udpPeer == from)) return;
    if (m == "s") {
      // The same peer may probe again and gets another echo, so a lost one can be made up for.
      c.udpPeer = from;
      loop_.sendDatagram(*c.udp, from, gamewire::udpProbeEcho() + "\n");
      return;
    }
    // Only status ("g") and power-up ("h") messages are taken here, and only after a probe; hits
    // and finishes have to come over the line connection, which doesn't lose them.
    if (!c.udpPeer || (m != "g" && m != "h")) return;
    if (Game* g = gameOf(c); g && g->phase == Phase::Race) raceLine(conn, *g, std::move(*message));
  } catch (const std::exception& e) {
    note(std::string("a datagram was dropped: ") + e.what());
  }
}

// ---- Lobbies -------------------------------------------------------------------------------------

GameServer::Game* GameServer::gameOf(const Conn& c) {
  // A connection keeps a key, not a pointer, so a game closed in the meantime gives null rather
  // than a dangling reference.
  auto it = games_.find(c.game);
  return it == games_.end() ? nullptr : &it->second;
}

void GameServer::placeQuick(ConnId conn) {
  Conn& c = conns_.at(conn);
  Game* target = nullptr;
  // Takes the first quick lobby with room; when there is none, a new one is made with two maps to
  // vote on.
  for (auto& [key, g] : games_)
    if (g.quick && g.phase == Phase::Lobby && g.members.size() < kMaxPlayers) {
      target = &g;
      break;
    }
  if (!target) {
    const uint64_t key = nextKey_++;
    target = &games_[key];
    target->key = key;
    target->quick = true;
    target->maps = twoMaps();
  }
  target->members.push_back(conn);
  c.game = target->key;
  c.vote = 0;
  offerUdp(conn);
  // Before sendLobby, so that the update already carries the countdown this player may have
  // started.
  updateCountdown(*target);
  sendLobby(*target);
}

void GameServer::createCustom(ConnId conn) {
  Conn& c = conns_.at(conn);
  const uint64_t key = nextKey_++;
  Game& g = games_[key];
  g.key = key;
  g.quick = false;
  g.id = newGameId();
  g.host = conn;
  g.members.push_back(conn);
  customById_[g.id] = key;
  c.game = key;
  offerUdp(conn);
  loop_.send(conn, gamewire::gameCreated(g.id));
  loop_.send(conn, gamewire::chatHistory(g.chat));
  sendLobby(g);
}

void GameServer::joinCustom(ConnId conn, std::optional<int64_t> id) {
  Conn& c = conns_.at(conn);
  // Looked up first: a closed game is gone from customById_ too, and would otherwise be refused as
  // unknown.
  if (id && hostGone_.count(*id)) {
    loop_.send(conn, gamewire::joinRefused(kRefusedHostGone));
    return;
  }
  auto found = id ? customById_.find(*id) : customById_.end();
  Game* g = found == customById_.end() ? nullptr : &games_.at(found->second);
  if (!g || g->phase != Phase::Lobby || g->members.size() >= kMaxPlayers) {
    loop_.send(conn, gamewire::joinRefused(kRefusedUnknownOrFull));
    return;
  }
  g->members.push_back(conn);
  c.game = g->key;
  offerUdp(conn);
  loop_.send(conn, gamewire::chatHistory(g->chat));
  sendLobby(*g);
}

void GameServer::offerUdp(ConnId conn) {
  Conn& c = conns_.at(conn);
  // One channel serves the connection for its whole life. If none can be opened, no offer is sent;
  // status messages are still accepted on the line connection, since lobbyLine passes race lines
  // on.
  if (!c.udp)
    c.udp = loop_.openUdp([this, conn](const UdpPeer& from, const std::string& bytes) { onDatagram(conn, from, bytes); });
  if (c.udp) loop_.send(conn, gamewire::udpOffer(loop_.udpPort(*c.udp)));
}

void GameServer::leaveGame(ConnId conn) {
  auto it = conns_.find(conn);
  if (it == conns_.end()) return;
  Game* g = gameOf(it->second);
  it->second.game = 0;
  if (!g) return;
  // Removed before anything else, so the messages below skip the leaver and endRace can tell from
  // the member list that a host has gone.
  std::erase(g->members, conn);
  if (g->phase == Phase::Race) {
    racerLeft(*g, conn);  // may end the race and the game
    return;
  }
  // A custom lobby doesn't outlive its host, even with guests still in it.
  if (!g->quick && g->host == conn) {
    closeGame(*g, /*hostLeft=*/true);
    return;
  }
  if (g->members.empty()) {
    closeGame(*g, false);
    return;
  }
  updateCountdown(*g);
  sendLobby(*g);
}

void GameServer::lobbyLine(ConnId conn, Conn& c, Game& g, const json& message) {
  const std::optional<std::string> m = fields::text(message, "m");
  if (!m) return;
  // Chat is handled before the phase check, so it works during a race as well. It goes back to the
  // sender too, and only custom games have it.
  if (*m == "o") {
    const std::optional<std::string> text = fields::text(message, "t");
    if (g.quick || !text) return;
    g.chat.push_back({c.name, *text});
    if (g.chat.size() > kChatHistoryLines) g.chat.erase(g.chat.begin());
    const std::string line = gamewire::chatLine(c.name, *text);
    for (ConnId member : g.members) loop_.send(member, line);
    return;
  }
  if (g.phase == Phase::Race) {
    raceLine(conn, g, message);
    return;
  }
  if (*m == "e") {
    const std::optional<int64_t> v = fields::integer(message, "v");
    if (!v) return;
    // In a quick game each member votes for one of the two maps offered. In a custom game only the
    // host chooses, and 0 leaves the map to chance at the start.
    if (g.quick) {
      if (*v != g.maps[0] && *v != g.maps[1]) return;
      c.vote = *v;
    } else {
      if (conn != g.host || (*v != 0 && !std::binary_search(maps_.begin(), maps_.end(), *v))) return;
      g.hostVote = *v;
    }
    sendLobby(g);
    return;
  }
  if (*m == "f" && !g.quick && conn == g.host && g.members.size() >= 2)
    startRace(g, g.hostVote > 0 ? g.hostVote : randomMap());
}

void GameServer::sendLobby(Game& g) {
  std::vector<gamewire::LobbyEntry> players;
  for (ConnId member : g.members) {
    const Conn& c = conns_.at(member);
    players.push_back({c.name, g.quick ? c.vote : g.hostVote, c.avatar});
  }
  std::string line;
  if (g.quick) {
    int64_t t = kWaitingForPlayers;
    // Rounds up to whole seconds: 2500 ms left shows 3, exactly 2000 shows 2. A countdown already
    // past its end shows 0.
    if (g.countdownEndMs) t = std::max<int64_t>(0, (*g.countdownEndMs - loop_.nowMs() + 999) / 1000);
    line = gamewire::lobbyUpdate(players, g.maps, t);
  } else {
    line = gamewire::lobbyUpdate(players, std::nullopt, std::nullopt);
  }
  for (ConnId member : g.members) loop_.send(member, line);
  // Each update sets the timer again, so the refresh delay counts from the last one sent, whatever
  // caused it.
  armRefresh(g);
}

void GameServer::armRefresh(Game& g) {
  if (g.refreshTimer) loop_.cancel(g.refreshTimer);
  int64_t delay = refreshMs_;
  // While counting down, an update each time the number of seconds shown changes.
  if (g.countdownEndMs) {
    const int64_t left = *g.countdownEndMs - loop_.nowMs();
    // With 2500 ms left the next update comes in 500 ms, when the number shown drops from 3 to 2;
    // with 2000 left it comes in 1000. The ordinary refresh delay applies if shorter.
    if (left > 0) delay = std::min(delay, left % 1000 == 0 ? int64_t{1000} : left % 1000);
  }
  // Only the key is captured, since the game may be gone or racing when the timer fires.
  const uint64_t key = g.key;
  g.refreshTimer = loop_.after(delay, [this, key] {
    auto it = games_.find(key);
    if (it == games_.end() || it->second.phase != Phase::Lobby) return;
    it->second.refreshTimer = 0;
    sendLobby(it->second);
  });
}

void GameServer::updateCountdown(Game& g) {
  if (!g.quick || g.phase != Phase::Lobby) return;
  // Starts only when none is running, so a third or fourth player doesn't put the start off.
  if (g.members.size() >= 2 && !g.countdownEndMs) {
    g.countdownEndMs = loop_.nowMs() + countdownMs_;
    const uint64_t key = g.key;
    g.countdownTimer = loop_.after(countdownMs_, [this, key] {
      auto it = games_.find(key);
      if (it == games_.end() || it->second.phase != Phase::Lobby) return;
      Game& game = it->second;
      game.countdownTimer = 0;
      // Votes of 2 to 1 pick the map with two; a tie, including no votes at all, is settled at
      // random.
      int votes[2] = {0, 0};
      for (ConnId member : game.members) {
        const int64_t v = conns_.at(member).vote;
        if (v == game.maps[0]) ++votes[0];
        else if (v == game.maps[1]) ++votes[1];
      }
      const int64_t map = votes[0] != votes[1] ? game.maps[votes[0] > votes[1] ? 0 : 1]
                                               : game.maps[std::uniform_int_distribution<int>(0, 1)(random_)];
      startRace(game, map);
    });
  } else if (g.members.size() < 2 && g.countdownEndMs) {
    if (g.countdownTimer) loop_.cancel(g.countdownTimer);
    g.countdownTimer = 0;
    g.countdownEndMs.reset();
  }
}

// ---- Races ---------------------------------------------------------------------------------------

void GameServer::startRace(Game& g, int64_t mapId) {
  cancelTimers(g);
  g.countdownEndMs.reset();
  g.phase = Phase::Race;
  // A custom game can race again under the same key, so the countdown timers compare this number
  // and do nothing if they belong to an earlier race.
  const uint64_t serial = ++g.raceSerial;
  g.nextResult = 1;
  g.goMs.reset();
  g.racers.clear();
  // The position here, counted from 1, is the racer's number for the whole race. Entries are
  // therefore never removed while it runs; a leaver only loses its connection.
  for (ConnId member : g.members) g.racers.push_back({member, conns_.at(member).playerId});
  const std::string start = gamewire::start(mapId);
  for (ConnId member : g.members) loop_.send(member, start);
  static const char* const kTexts[] = {"3", "2", "1", "GO!"};
  const uint64_t key = g.key;
  for (int k = 0; k < 4; ++k) {
    const std::string line = gamewire::countdown(kTexts[k]);
    const bool go = k == 3;
    // With a start delay of 2000 and a step of 1000, the texts go out after 2000, 3000, 4000 and
    // 5000 ms.
    g.raceTimers.push_back(loop_.after(startDelayMs_ + k * stepMs_, [this, key, serial, line, go] {
      auto it = games_.find(key);
      if (it == games_.end() || it->second.phase != Phase::Race || it->second.raceSerial != serial) return;
      // Finish times are measured against this moment; until it is set, raceLine refuses every
      // finish.
      if (go) it->second.goMs = loop_.nowMs();
      for (const Racer& r : it->second.racers)
        if (r.conn) loop_.send(r.conn, line);
    }));
  }
}

void GameServer::raceLine(ConnId conn, Game& g, json message) {
  auto racer = std::find_if(g.racers.begin(), g.racers.end(), [&](const Racer& r) { return r.conn == conn; });
  if (racer == g.racers.end()) return;
  const int index = static_cast<int>(racer - g.racers.begin()) + 1;
  const std::string m = fields::text(message, "m").value_or("");
  const json* s = fields::member(message, "s");
  if (m == "g" || m == "h") {
    const std::optional<gamewire::Status> st = gamewire::readStatus(s);
    // A status with its own `s` carries a finish time, which counts only in a "j" message.
    if (!st || st->s) return;
    if (m == "h" && !gamewire::isPowerUpUse(fields::member(message, "p"))) return;
  } else if (m == "i") {
    // `s` and `h` may be left out, but not sent broken.
    const json* h = fields::member(message, "h");
    const std::optional<gamewire::Hit> hit = gamewire::readHit(h);
    if ((s && !gamewire::readStatus(s)) || (h && !hit)) return;
    // Hits only between racers of this race.
    const int64_t attacker = hit ? hit->k : 0;
    // Racer numbers start at 1, so the 0 that stands for no hit ends here too; the use of `hit`
    // below relies on that.
    if (attacker < 1 || attacker > static_cast<int64_t>(g.racers.size())) return;
    // The racer who was hit sends the line: if racer 2 names racer 1, racer 2 gets a death and
    // racer 1 a kill. Naming oneself counts as a suicide only, not as a death.
    if (hit->h == kHitKilled) {
      if (attacker == index) {
        ++racer->suicides;
      } else {
        ++racer->deaths;
        ++g.racers[attacker - 1].kills;
      }
    }
  } else if (m == "j") {
    const std::optional<gamewire::Status> finish = gamewire::readStatus(s);
    // The first result stands; a repeated finish is dropped.
    if (!finish || !finish->s || racer->hasResult()) return;
    // A race time (finite, as every number read) is above zero and no later than the time since
    // "GO!" allows.
    const double ms = *finish->s;
    // If "GO!" went out at 10000 and it is now 70000, times up to 61000 ms are accepted.
    if (!g.goMs || ms <= 0 ||
        ms > static_cast<double>(loop_.nowMs() - *g.goMs) + kFinishSlackMs) {
      note("a finish time out of the race was refused");
      return;
    }
    racer->finished = true;
    racer->finishMs = ms;
    racer->resultOrder = g.nextResult++;
  } else if (m == "u") {
    if (!fields::number(message, "x") || !fields::number(message, "y") || !fields::number(message, "p")) return;
  } else {
    return;
  }
  // Set by the server over whatever `i` the client sent, so nobody can speak as another racer.
  message["i"] = index;
  // Text that isn't valid UTF-8 gets replacement characters; the default handler would throw and
  // lose the line.
  const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // A racer doesn't get its own messages back, except the finish, which goes to everyone.
  for (const Racer& r : g.racers)
    if (r.conn && (r.conn != conn || m == "j")) relay(r.conn, line, m == "g" || m == "h");
  if (m == "j") finishIfDone(g);  // may end the game: g is not used after this
}

void GameServer::relay(ConnId to, const std::string& line, bool status) {
  if (!relayFaults_.active()) {
    loop_.send(to, line);
    return;
  }
  const std::optional<int64_t> in = relayFaults_.delivery(to, status, loop_.nowMs());
  // No delivery time means that this message is to be lost.
  if (!in) return;
  // The callback has to know its own timer id, which exists only once `after` has returned, so
  // both share it through this pointer. The destructor cancels whatever is left in relayTimers_.
  auto timer = std::make_shared<TimerId>(0);
  *timer = loop_.after(*in, [this, to, line, timer] {
    relayTimers_.erase(*timer);
    loop_.send(to, line);  // nothing is written once the connection is gone
  });
  relayTimers_.insert(*timer);
}

void GameServer::racerLeft(Game& g, ConnId conn) {
  auto racer = std::find_if(g.racers.begin(), g.racers.end(), [&](const Racer& r) { return r.conn == conn; });
  if (racer == g.racers.end()) return;
  racer->conn = 0;
  // A racer who has already finished keeps that result and place when leaving.
  if (!racer->hasResult()) {
    racer->left = true;
    racer->resultOrder = g.nextResult++;
  }
  const std::string line = gamewire::playerLeft(static_cast<int>(racer - g.racers.begin()) + 1);
  for (const Racer& r : g.racers)
    if (r.conn) loop_.send(r.conn, line);
  finishIfDone(g);
}

void GameServer::finishIfDone(Game& g) {
  if (std::all_of(g.racers.begin(), g.racers.end(), [](const Racer& r) { return r.hasResult(); })) endRace(g);
}

void GameServer::endRace(Game& g) {
  cancelTimers(g);
  std::vector<RacerResult> results;
  for (const Racer& r : g.racers)
    results.push_back({r.playerId, r.finished ? std::optional<double>(r.finishMs) : std::nullopt, r.resultOrder,
                       r.kills, r.deaths, r.suicides});
  std::vector<StoredTotals> totals;
  const eng::Status stored = ready_ ? storeRace(store_, g.quick, loop_.wallMs(), results, totals)
                                    : eng::Status::failure("no races table");
  if (stored) {
    // Balances go only to racers still connected, but the hook below gets the ids of all,
    // including those who left.
    for (const StoredTotals& t : totals)
      for (const Racer& r : g.racers)
        if (r.playerId == t.playerId && r.conn)
          loop_.send(r.conn, gamewire::gameStats({t.rating, t.ratingChange, t.coins, t.coinsWon}));
    std::vector<int64_t> ids;
    for (const Racer& r : g.racers) ids.push_back(r.playerId);
    if (onRaceStored) onRaceStored(ids);
  } else {
    note("a race's results were not stored: " + stored.message);
  }
  g.racers.clear();
  // A quick game lasts for one race; a custom one goes on only if its host is still a member.
  if (g.quick || std::find(g.members.begin(), g.members.end(), g.host) == g.members.end()) {
    closeGame(g, /*hostLeft=*/!g.quick);
    return;
  }
  // The host's game waits for the next race; guests come back with a new join.
  for (ConnId member : g.members)
    if (member != g.host) conns_.at(member).game = 0;
  g.members = {g.host};
  g.phase = Phase::Lobby;
  sendLobby(g);
}

void GameServer::closeGame(Game& g, bool hostLeft) {
  cancelTimers(g);
  if (!g.quick) {
    customById_.erase(g.id);
    // Remembered so that a late join by this id is told the host has gone, not that the game is
    // unknown.
    if (hostLeft) hostGone_.insert(g.id);
  }
  for (ConnId member : g.members) {
    // Members are told only in the lobby; when a race has just ended, the game closes without this
    // message.
    if (hostLeft && g.phase == Phase::Lobby) loop_.send(member, gamewire::joinRefused(kRefusedHostGone));
    if (auto it = conns_.find(member); it != conns_.end()) it->second.game = 0;
  }
  // Destroys `g`, so callers must return without touching it again.
  games_.erase(g.key);
}

void GameServer::cancelTimers(Game& g) {
  // Ids are set to 0 after cancelling, so calling this again for the same game does no harm.
  for (TimerId* t : {&g.refreshTimer, &g.countdownTimer})
    if (*t) {
      loop_.cancel(*t);
      *t = 0;
    }
  for (TimerId t : g.raceTimers)
    if (t) loop_.cancel(t);
  g.raceTimers.clear();
}

// ---- Randomness ----------------------------------------------------------------------------------

int64_t GameServer::randomMap() {
  // Without a usable catalogue the answer is map 1; the range below would wrap around at size 0.
  if (maps_.empty()) return 1;
  return maps_[std::uniform_int_distribution<size_t>(0, maps_.size() - 1)(random_)];
}

std::array<int64_t, 2> GameServer::twoMaps() {
  const int64_t first = randomMap();
  int64_t second = randomMap();
  // Draws again until the two differ, at most 64 times. With a single map both choices are the
  // same.
  for (int tries = 0; second == first && maps_.size() > 1 && tries < 64; ++tries) second = randomMap();
  return {first, second};
}

int64_t GameServer::newGameId() {
  // Ids have six to nine digits. Those of games whose host left are not reused, or a new game's
  // players would be refused.
  std::uniform_int_distribution<int64_t> pick(100000, 999999999);
  int64_t id = pick(random_);
  while (customById_.count(id) || hostGone_.count(id)) id = pick(random_);
  return id;
}

std::string GameServer::newChallenge() { return hexOf(randomBytes(24)); }

}  // namespace tws
