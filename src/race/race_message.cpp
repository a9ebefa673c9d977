/*
 * Checks one JSON message and copies the fields its kind needs into a RaceMessage. The one-letter
 * "m" picks the kind; kinds that name no racer return at once, and the rest must pass the racer
 * check before their own fields are read. `number` and `whole` check single fields, and
 * `readStatus` builds on them for the kinds that carry "s". A refusal returns nullopt with the
 * reason in `why`, while an unknown kind comes back as Other with no reason set.
 */
#include "race/race_message.h"

#include <cmath>
#include <limits>

#include "data/plain_text.h"

namespace game {
namespace {

using json = nlohmann::json;

// Nullopt covers a missing key, a value of another type (the string "5" or true) and a non-finite
// number alike.
std::optional<double> number(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A whole number within lo..hi.
std::optional<int64_t> whole(const json& object, const char* key, int64_t lo, int64_t hi) {
  // 3.0 passes as 3 and 3.5 is refused. The range is tested on the double before the cast, because
  // casting a double that int64_t cannot hold is undefined.
  auto v = number(object, key);
  if (!v || std::floor(*v) != *v || *v < static_cast<double>(lo) || *v > static_cast<double>(hi)) return std::nullopt;
  return static_cast<int64_t>(*v);
}

// Fills `out` as it goes, so a false return can leave x already written; parseRaceMessage then
// drops the whole record.
bool readStatus(const json& message, bool full, bool withTime, RaceMessage& out, std::string& why) {
  auto it = message.find("s");
  if (it == message.end() || !it->is_object()) {
    why = "no status";
    return false;
  }
  const json& s = *it;
  auto x = number(s, "x");
  if (!x) {
    why = "status without x";
    return false;
  }
  out.status.x = *x;
  if (full) {
    auto y = number(s, "y"), vX = number(s, "vX"), vY = number(s, "vY");
    if (!y || !vX || !vY) {
      why = "status without y, vX or vY";
      return false;
    }
    out.status.y = *y;
    out.status.vX = *vX;
    out.status.vY = *vY;
  }
  if (withTime) {
    // The int64_t factor makes the product 64-bit, since 2147483647 * 1000 would overflow an int.
    // A time of 0 is refused.
    auto t = whole(s, "s", 1, std::numeric_limits<int32_t>::max() * int64_t{1000});
    if (!t) {
      why = "finish without a race time";
      return false;
    }
    out.finishTime = *t;
    out.status.s = static_cast<double>(*t);
  }
  return true;
}

}  // namespace

bool usablePowerUpCode(int code) {
  return (code >= 1 && code <= 10) || code == 51 || code == 52 || code == 57 || code == 58;
}

std::optional<RaceMessage> parseRaceMessage(const json& message, bool fullStatus, std::string& why) {
  if (!message.is_object()) {
    why = "not an object";
    return std::nullopt;
  }
  RaceMessage out;
  auto mIt = message.find("m");
  if (mIt == message.end()) {
    auto c = message.find("countdownMessage");
    if (c == message.end()) return out;  // Other
    if (!c->is_string()) {
      why = "countdown without a text";
      return std::nullopt;
    }
    out.kind = RaceMessage::Kind::Countdown;
    out.countdown = capServerText(c->get_ref<const std::string&>());
    return out;
  }
  // An "m" that is no string, or is empty or longer than one character such as "gg", is ignored
  // rather than refused. The size test also guarantees the character read next.
  if (!mIt->is_string() || mIt->get_ref<const std::string&>().size() != 1) return out;  // Other
  out.m = mIt->get_ref<const std::string&>()[0];
  using K = RaceMessage::Kind;
  switch (out.m) {
    case 'u': out.kind = K::PickUp; break;
    case 'e': out.kind = K::Empty; return out;
    case 'g': out.kind = K::Status; break;
    case 'h': out.kind = K::PowerUp; break;
    case 'i': out.kind = K::Hit; break;
    case 'j': out.kind = K::Finish; break;
    case 'k': out.kind = K::Left; break;
    case 'l':
      out.kind = K::Stats;
      out.whole = message;
      return out;
    default: return out;  // Other
  }
  // Every kind that reaches this point names a racer, so 0, 5 or 2.5 is refused before any other
  // field is looked at.
  auto index = whole(message, "i", 1, 4);
  if (!index) {
    why = "no racer named";
    return std::nullopt;
  }
  out.index = static_cast<int>(*index);
  switch (out.kind) {
    case K::PickUp: {
      auto x = number(message, "x"), y = number(message, "y");
      auto p = whole(message, "p", 1, 10);
      if (!x || !y) {
        why = "pick-up without its box";
        return std::nullopt;
      }
      if (!p) {
        why = "pick-up of an impossible power-up";
        return std::nullopt;
      }
      out.x = *x;
      out.y = *y;
      out.powerUp = static_cast<int>(*p);
      return out;
    }
    case K::Status:
      if (!readStatus(message, fullStatus, false, out, why)) return std::nullopt;
      if (message.contains("t")) {
        // A missing "t" is accepted and leaves `sequence` empty; a bad one refuses the message.
        // The limits are halved because the full int64_t maximum rounds up to 2^63 as a double,
        // which would let through a value the cast cannot hold.
        out.sequence = whole(message, "t", std::numeric_limits<int64_t>::min() / 2, std::numeric_limits<int64_t>::max() / 2);
        if (!out.sequence) {
          why = "status with a bad sequence number";
          return std::nullopt;
        }
      }
      return out;
    case K::PowerUp: {
      if (!readStatus(message, fullStatus, false, out, why)) return std::nullopt;
      auto p = message.find("p");
      if (p == message.end() || !p->is_object()) {
        why = "power-up use without its use";
        return std::nullopt;
      }
      // The range keeps the cast to int exact, and usablePowerUpCode then closes the gaps: 30
      // passes here but is refused below.
      auto t = whole(*p, "t", 1, 58);
      auto x = number(*p, "x"), y = number(*p, "y");
      if (!t || !usablePowerUpCode(static_cast<int>(*t))) {
        why = "impossible power-up";
        return std::nullopt;
      }
      if (!x || !y) {
        why = "power-up use without its place";
        return std::nullopt;
      }
      out.use = {static_cast<int>(*t), *x, *y};
      return out;
    }
    case K::Hit: {
      if (!readStatus(message, fullStatus, false, out, why)) return std::nullopt;
      auto h = message.find("h");
      if (h == message.end() || !h->is_object()) {
        why = "hit without its report";
        return std::nullopt;
      }
      auto k = whole(*h, "k", 1, 4), p = whole(*h, "p", 1, 10), r = whole(*h, "h", 1, 4);
      if (!k || !p || !r) {
        why = "impossible hit";
        return std::nullopt;
      }
      out.hit = {static_cast<int>(*k), static_cast<int>(*p), static_cast<int>(*r)};
      return out;
    }
    case K::Finish:
      if (!readStatus(message, fullStatus, true, out, why)) return std::nullopt;
      return out;
    case K::Left: return out;
    default: return out;
  }
}

}  // namespace game
