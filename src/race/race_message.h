#pragma once
// One race message from the game server (or from a practice bot), checked and turned into a typed
// record before the race scene acts on it. A message the race cannot act on safely (no racer
// named, a missing or non-finite field, a power-up or hit that does not exist) is refused with the
// reason, which the scene prints; it changes nothing but the time the link was last heard.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "net/game_messages.h"

namespace game {

struct RaceMessage {
  enum class Kind {
    PickUp,     // "u": i, x, y, p
    Empty,      // "e"
    Status,     // "g": i, s, t
    PowerUp,    // "h": i, s, p
    Hit,        // "i": i, s, h
    Finish,     // "j": i, s with the race time
    Left,       // "k": i
    Stats,      // "l": the whole message
    Countdown,  // no "m": countdownMessage
    Other,      // any other "m", or no "m" and no countdown text: ignored
  };
  Kind kind = Kind::Other;
  char m = 0;
  int index = 0;                    // the racer named, 1 to 4
  RacerStatus status;               // "g", "h", "i", "j" (only x for the bots' "h"; x and s for "j")
  std::optional<int64_t> sequence;  // "g"
  double x = 0, y = 0;              // "u": the box
  int powerUp = 0;                  // "u": the power-up drawn
  PowerUpUse use;                   // "h"
  HitReport hit;                    // "i"
  int64_t finishTime = 0;           // "j": race time in ms
  std::string countdown;            // countdown text
  nlohmann::json whole;             // "l"
};

// Whether a code may be used: the power-ups 1 to 10 and the wind-up codes 51, 52, 57 and 58.
bool usablePowerUpCode(int code);

// `fullStatus`: the status must hold x, y, vX and vY (online); otherwise only x is needed (the
// practice bots' form). Racers are numbered 1 to 4.
std::optional<RaceMessage> parseRaceMessage(const nlohmann::json& message, bool fullStatus, std::string& why);

}  // namespace game
