/*
 * Turns race records into one-line JSON text and turns parsed JSON back into typed records. The
 * builders chain their fields through one small string builder, so the order of the calls is the
 * key order, and nested records are encoded first and pasted in as finished values. The readers
 * look at the message's `m` code or at telltale fields, then take what they need; a missing or
 * mistyped required field gives nullopt, so one message can be tried against several readers in
 * turn. Nothing is kept between calls.
 */
#include "net/game_messages.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/crypto/sha512.h"
#include "net/message_fields.h"

namespace game {

// A value within the rounding tolerance below a hundredth is lifted to it, so the result can
// exceed v by about a billionth. NaN and the infinities give 0.
double floorToHundredths(double v) {
  if (!std::isfinite(v)) return 0;
  const double scaled = v * 100;
  // 0.29 * 100 is 28.999999999999996: a product that is a whole number but for rounding counts
  // as that whole number.
  const double nearest = std::round(scaled);
  // The tolerance is measured in hundredths. 10.567 scales to 1056.7, which is 0.3 from the
  // nearest whole number, so it is floored to 1056; -0.123 scales to -12.3 and floors to -13, away
  // from zero.
  const double hundredths = std::fabs(scaled - nearest) < 1e-7 ? nearest : std::floor(scaled);
  return hundredths / 100;
}

namespace gamemsg {

std::string number(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  // Whole values below 1e15 convert to int64_t exactly and print without an exponent; the general
  // format below would write 100000000000000 as 1e+14. The bound also keeps the cast within the
  // integer's range, and negative zero comes out as 0.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
    return std::string(buf, r.ptr);
  }
  // Fourteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 14);
  return std::string(buf, r.ptr);
}

// The indent of -1 keeps the output on one line, and line breaks inside the text are escaped, so a
// text can't end the message early. The replace handler matters because dump throws on invalid
// UTF-8 by default.
std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Appends ,"key":value (the first field without the comma) to an object under construction.
struct Fields {
  // The opening brace is the only content before the first field, so a length above 1 tells `raw`
  // that a comma is due.
  std::string out = "{";
  // Neither key nor value is escaped here: the value must already be in its final written form,
  // and the key must need no escaping.
  Fields& raw(std::string_view key, std::string_view value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += key;
    out += "\":";
    out += value;
    return *this;
  }
  Fields& num(std::string_view key, double v) { return raw(key, number(v)); }
  // Kept apart from `num` because a double would lose digits of large integers: 1234567890123456
  // sent through `number` would become 1.2345678901235e+15.
  Fields& whole(std::string_view key, int64_t v) { return raw(key, std::to_string(v)); }
  Fields& text(std::string_view key, std::string_view v) { return raw(key, gamemsg::quoted(v)); }
  // Returns a closed copy and leaves `out` open.
  std::string done() { return out + "}"; }
};

// A text id keeps its quotes, so the text "42" and the number 42 stay different ids, just as
// `readGameCreated` tells them apart.
std::string gameIdValue(const GameId& g) {
  if (const auto* text = std::get_if<std::string>(&g)) return gamemsg::quoted(*text);
  if (const auto* n = std::get_if<int64_t>(&g)) return std::to_string(*n);
  return "null";
}

// Plain range tests, so the answer doesn't depend on the locale as `isalpha` would.
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string encode(const RacerStatus& s) {
  Fields f;
  f.num("x", s.x).num("y", s.y).num("vX", s.vX).num("vY", s.vY);
  if (s.s) f.num("s", *s.s);
  return f.done();
}

std::string encode(const PowerUpUse& u) { return Fields{}.num("t", u.t).num("x", u.x).num("y", u.y).done(); }

std::string encode(const HitReport& h) { return Fields{}.num("k", h.k).num("p", h.p).num("h", h.h).done(); }

// The ids written are `itemIds`; the item indices in `request.avatar` are not read here, so the
// caller has to map them first. Ids 3, 8, 5 and 2 become [3,8,5,2].
std::string joinRecord(const JoinRequest& request, const std::array<int, 4>& itemIds,
                       const std::optional<std::string>& answer) {
  std::string ids = "[";
  for (size_t k = 0; k < itemIds.size(); ++k) ids += (k ? "," : "") + number(itemIds[k]);
  ids += "]";
  Fields f;
  f.text("u", request.username).whole("p", request.playerId);
  f.raw("a", ids).text("v", request.version).text("m", request.requestType);
  if (!std::holds_alternative<std::monostate>(request.gameId)) f.raw("g", gameIdValue(request.gameId));
  if (answer) f.text("c", *answer);
  return f.done();
}

std::string statusMessage(int index, const RacerStatus& status, int64_t sequence) {
  return Fields{}.text("m", "g").num("i", index).raw("s", encode(status)).whole("t", sequence).done();
}

std::string powerUpMessage(int index, const RacerStatus& status, int64_t sequence, const PowerUpUse& use) {
  return Fields{}
      .text("m", "h")
      .num("i", index)
      .raw("s", encode(status))
      .whole("t", sequence)
      .raw("p", encode(use))
      .done();
}

// Either part may be absent, and its key is then left out rather than written as null.
std::string hitMessage(int index, const std::optional<RacerStatus>& status, const std::optional<HitReport>& hit) {
  Fields f;
  f.text("m", "i").num("i", index);
  if (status) f.raw("s", encode(*status));
  if (hit) f.raw("h", encode(*hit));
  return f.done();
}

// `finishStatus` must carry `s`: nothing checks it here, but `readFinish` refuses a finish without
// it.
std::string finishMessage(int index, const RacerStatus& finishStatus) {
  return Fields{}.text("m", "j").num("i", index).raw("s", encode(finishStatus)).done();
}

std::string pickUpMessage(double x, double y, int index, int powerUp) {
  return Fields{}.text("m", "u").num("i", index).num("x", x).num("y", y).num("p", powerUp).done();
}

std::string reportMessage(int index, int reason) { return Fields{}.text("m", "v").num("i", index).num("r", reason).done(); }

std::string udpConfirm() { return "{\"m\":\"r\"}"; }
std::string udpProbe() { return "{\"m\":\"s\"}"; }

// The letter goes in raw, so the check is what keeps quotes, commas or braces out of the line. The
// letter f with map 3 gives {"m":f,"v":3}, which a strict JSON parser would not accept.
std::optional<std::string> lobbyLine(std::string_view letter, std::optional<int64_t> mapId) {
  if (letter.size() != 1 || !asciiLetter(letter[0])) return std::nullopt;
  Fields f;
  f.raw("m", letter);
  if (mapId) f.whole("v", *mapId);
  return f.done();
}

// An empty name is refused too, since it would leave the key `n` with no value.
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!asciiLetter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Only the name needs the check; the text passes through `quoted` and may hold anything.
std::optional<std::string> chatLine(std::string_view name, std::string_view text) {
  if (!plainName(name)) return std::nullopt;
  return Fields{}.text("m", "o").raw("n", name).text("t", text).done();
}

std::string challengeAnswer(std::string_view challenge, bool digestMethod, std::string_view sharedString) {
  if (!digestMethod) return std::string(challenge);
  // The length test comes first because size() - 2 would wrap round on a shorter challenge. A
  // five-byte challenge [abc] leaves abc to be hashed; one of two bytes or fewer leaves just the
  // shared string.
  std::string input(challenge.size() >= 2 ? challenge.substr(1, challenge.size() - 2) : std::string_view{});
  input.append(sharedString.data(), sharedString.size());
  return eng::sha512Hex(input);
}

// ---- Reading -------------------------------------------------------------------------------

namespace {

// The range is checked before the cast, so a number too large for int counts as missing instead of
// turning into another value.
std::optional<int> smallInt(const nlohmann::json& message, std::string_view key) {
  auto v = fields::integer(message, key);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

bool hasCode(const nlohmann::json& message, std::string_view m) {
  auto c = code(message);
  return c && *c == m;
}

}  // namespace

std::optional<std::string> code(const nlohmann::json& message) { return fields::text(message, "m"); }

std::optional<JoinChallenge> readJoinChallenge(const nlohmann::json& message) {
  if (!hasCode(message, "t")) return std::nullopt;
  auto c = fields::text(message, "c");
  if (!c) return std::nullopt;
  auto v = fields::number(message, "v");
  // A missing `v` leaves `digestMethod` false, and `challengeAnswer` then returns the challenge as
  // it came.
  return JoinChallenge{*c, v && *v == 1};
}

std::optional<UdpOffer> readUdpOffer(const nlohmann::json& message) {
  if (!hasCode(message, "q")) return std::nullopt;
  auto p = fields::integer(message, "p");
  if (!p || *p < 1 || *p > 65535) return std::nullopt;
  return UdpOffer{static_cast<int>(*p)};
}

std::optional<LobbyUpdate> readLobbyUpdate(const nlohmann::json& message) {
  // Lobby updates carry no code, so a message with an `m` of whatever type is left to the other
  // readers.
  if (!message.is_object() || fields::member(message, "m")) return std::nullopt;
  LobbyUpdate u;
  if (const nlohmann::json* players = fields::list(message, "players")) {
    // Engaged before the loop, so an empty player list reads as present and empty, not as absent.
    u.players.emplace();
    for (const nlohmann::json& p : *players) {
      auto n = fields::name(p, "n");
      if (!n) continue;
      LobbyPlayer entry{*n, fields::integer(p, "v"), {}};
      if (const nlohmann::json* a = fields::list(p, "a")) {
        for (const nlohmann::json& id : *a)
          if (auto value = fields::integer(id)) entry.a.push_back(*value);
        // All or nothing: with [7,"x",9,4] three of four ids were read, and keeping them would
        // shift the later ones into the wrong slots. The length itself is not checked, so a list
        // of three whole numbers stays at three.
        if (entry.a.size() != a->size()) entry.a.clear();
      }
      u.players->push_back(std::move(entry));
    }
  }
  // Entries past the second are ignored, and if either of the first two is no whole number the
  // pair is dropped as a whole.
  if (const nlohmann::json* maps = fields::list(message, "maps"); maps && maps->size() >= 2) {
    auto first = fields::integer((*maps)[0]), second = fields::integer((*maps)[1]);
    if (first && second) u.maps = std::array<int64_t, 2>{*first, *second};
  }
  u.t = fields::integer(message, "t");
  // A field of the wrong type counts as absent, so a message with nothing usable is no update at
  // all.
  if (!u.players && !u.maps && !u.t) return std::nullopt;
  return u;
}

// Recognised by the field alone; `m` is not looked at.
std::optional<int64_t> readStart(const nlohmann::json& message) { return fields::integer(message, "mI"); }
std::optional<int64_t> readServerVersion(const nlohmann::json& message) {
  return fields::integer(message, "serverVersion");
}
std::optional<std::string> readCountdown(const nlohmann::json& message) {
  return fields::shownText(message, "countdownMessage");
}

std::optional<GameCreated> readGameCreated(const nlohmann::json& message) {
  if (!hasCode(message, "b")) return std::nullopt;
  if (auto text = fields::text(message, "g")) return GameCreated{*text};
  if (auto n = fields::integer(message, "g")) return GameCreated{*n};
  return std::nullopt;
}

// Nullopt has two meanings: another kind of message, or a refusal without a whole-number `a`.
std::optional<int64_t> readJoinRefused(const nlohmann::json& message) {
  if (!hasCode(message, "c")) return std::nullopt;
  return fields::integer(message, "a");
}

namespace {
// Shared by live chat and history, so history entries need their own `m` of "o" or "p" as well.
std::optional<ChatEntry> chatEntry(const nlohmann::json& message) {
  auto m = code(message);
  if (!m || (*m != "o" && *m != "p")) return std::nullopt;
  auto n = fields::name(message, "n");
  auto t = fields::text(message, "t");
  if (!n || !t) return std::nullopt;
  return ChatEntry{*m == "p", *n, *t};
}
}  // namespace

std::optional<ChatEntry> readChat(const nlohmann::json& message) { return chatEntry(message); }

// Unreadable entries are skipped and the order of the rest is kept. An empty list gives an empty
// vector, which differs from the nullopt for a message that is no history.
std::optional<std::vector<ChatEntry>> readChatHistory(const nlohmann::json& message) {
  if (!hasCode(message, "n")) return std::nullopt;
  const nlohmann::json* l = fields::list(message, "l");
  if (!l) return std::nullopt;
  std::vector<ChatEntry> out;
  for (const nlohmann::json& entry : *l)
    if (auto e = chatEntry(entry)) out.push_back(std::move(*e));
  return out;
}

// `s` is passed on as found, so this one reader serves both running and finish statuses;
// `readFinish` adds the demand that it be there.
std::optional<RacerStatus> readRacerStatus(const nlohmann::json& value) {
  auto x = fields::number(value, "x"), y = fields::number(value, "y");
  auto vx = fields::number(value, "vX"), vy = fields::number(value, "vY");
  if (!x || !y || !vx || !vy) return std::nullopt;
  return RacerStatus{*x, *y, *vx, *vy, fields::number(value, "s")};
}

std::optional<PowerUpUse> readPowerUpUse(const nlohmann::json& value) {
  auto t = smallInt(value, "t");
  auto x = fields::number(value, "x"), y = fields::number(value, "y");
  if (!t || !x || !y) return std::nullopt;
  return PowerUpUse{*t, *x, *y};
}

std::optional<HitReport> readHitReport(const nlohmann::json& value) {
  auto k = smallInt(value, "k"), p = smallInt(value, "p"), h = smallInt(value, "h");
  if (!k || !p || !h) return std::nullopt;
  return HitReport{*k, *p, *h};
}

std::optional<StatusMessage> readStatus(const nlohmann::json& message) {
  auto m = code(message);
  if (!m || (*m != "g" && *m != "h")) return std::nullopt;
  auto i = smallInt(message, "i");
  auto t = fields::integer(message, "t");
  const nlohmann::json* s = fields::object(message, "s");
  auto status = s ? readRacerStatus(*s) : std::nullopt;
  if (!i || !t || !status) return std::nullopt;
  StatusMessage out{*i, *status, *t, std::nullopt};
  // An "h" whose power-up part is missing or malformed is refused whole, its status included. A
  // `p` on a "g" is ignored.
  if (*m == "h") {
    const nlohmann::json* p = fields::object(message, "p");
    out.p = p ? readPowerUpUse(*p) : std::nullopt;
    if (!out.p) return std::nullopt;
  }
  return out;
}

// Only the racer index is required. A malformed status or hit leaves that part empty and the other
// part still counts, so callers must test both.
std::optional<HitMessage> readHit(const nlohmann::json& message) {
  if (!hasCode(message, "i")) return std::nullopt;
  auto i = smallInt(message, "i");
  if (!i) return std::nullopt;
  HitMessage out{*i, std::nullopt, std::nullopt};
  if (const nlohmann::json* s = fields::object(message, "s")) out.s = readRacerStatus(*s);
  if (const nlohmann::json* h = fields::object(message, "h")) out.h = readHitReport(*h);
  return out;
}

std::optional<FinishMessage> readFinish(const nlohmann::json& message) {
  if (!hasCode(message, "j")) return std::nullopt;
  auto i = smallInt(message, "i");
  const nlohmann::json* s = fields::object(message, "s");
  auto status = s ? readRacerStatus(*s) : std::nullopt;
  if (!i || !status || !status->s) return std::nullopt;
  return FinishMessage{*i, *status};
}

std::optional<PickUpMessage> readPickUp(const nlohmann::json& message) {
  if (!hasCode(message, "u")) return std::nullopt;
  auto i = smallInt(message, "i"), p = smallInt(message, "p");
  auto x = fields::number(message, "x"), y = fields::number(message, "y");
  if (!i || !p || !x || !y) return std::nullopt;
  return PickUpMessage{*i, *x, *y, *p};
}

std::optional<int> readPlayerLeft(const nlohmann::json& message) {
  if (!hasCode(message, "k")) return std::nullopt;
  return smallInt(message, "i");
}

// The code alone makes this succeed; each figure is empty when it could not be read.
std::optional<GameStats> readGameStats(const nlohmann::json& message) {
  if (!hasCode(message, "l")) return std::nullopt;
  return GameStats{fields::number(message, "r"), fields::number(message, "dr"), fields::number(message, "c"),
                   fields::number(message, "dc"), fields::number(message, "b")};
}

}  // namespace gamemsg
}  // namespace game
