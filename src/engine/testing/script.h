#pragma once
// Timed input for the game binary: one event a line, "<ms> <command> [args]", such as
//   1500 tap 240 160 | 1600 down 240 160 | 1650 move 250 160 | 1700 up 250 160
//   2000 key back | 2100 text hello | 2150 submit | 2500 suspend | 2600 resume
//   3000 screenshot shot.png | 4000 exit
// A tap or a key is released one frame after it is pressed. Blank lines and lines starting with
// '#' are skipped; on other lines a word starting with '#' begins a comment, except after `text`,
// whose argument is the rest of the line as typed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace eng {

struct ScriptEvent {
  double atMs = 0;
  std::string command;
  std::vector<std::string> args;
  int line = 0;
};

// The longest game time a script event or a run may name: 24 hours.
constexpr double kMaxGameTimeMs = 24.0 * 3600 * 1000;

// A game time in ms as typed: a decimal number, finite, from 0 to kMaxGameTimeMs. False for
// anything else (empty, "inf", "nan", negative, too long, trailing text).
bool parseGameTimeMs(std::string_view text, double& ms);

// Parses a script; on a bad line returns false and says which in `error` (times as for
// parseGameTimeMs, coordinates finite numbers).
bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error);

// Plays a script on the engine's clock, from a frame listener.
class ScriptPlayer {
 public:
  ScriptPlayer(Engine& engine, std::vector<ScriptEvent> events);
  ~ScriptPlayer();
  bool finished() const { return next_ >= events_.size(); }
  // Some event could not be carried out (a screenshot not written); said on stderr when it happened.
  bool failed() const { return failed_; }
  double lastEventMs() const { return events_.empty() ? 0 : events_.back().atMs; }

 private:
  Engine& engine_;
  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
  bool failed_ = false;
  ListenerId listener_;
  void run(const ScriptEvent& e);
};

}  // namespace eng
