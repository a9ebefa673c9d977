/*
 * Turns a text script into events sorted by time and replays them on an engine. Parsing checks
 * command names, argument counts and numbers up front, so playback converts arguments without
 * checking again. The player's frame listener runs the events that are due and moves an index
 * forward. The engine must outlive the player, whose destructor unregisters that listener.
 */
#include "engine/testing/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace eng {

namespace {
struct Shape {
  const char* name;
  size_t args;
};
// The exact argument count of each command. A new command needs a row here and a branch in
// ScriptPlayer::run, which ignores names it doesn't know. parseScript takes the arguments of a
// two-argument command for coordinates.
constexpr Shape kCommands[] = {{"tap", 2},     {"down", 2},    {"move", 2},   {"up", 2},
                               {"key", 1},     {"text", 1},    {"submit", 0}, {"suspend", 0},
                               {"resume", 0},  {"screenshot", 1}, {"exit", 0}};

// A finite decimal number taking the whole text.
bool number(std::string_view s, double& v) {
  // strtod skips leading white space, so it has to be refused beforehand.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  const std::string text(s);
  char* end = nullptr;
  // strtod leaves errno alone on success, so an old ERANGE would reject a good number.
  errno = 0;
  v = std::strtod(text.c_str(), &end);
  // "12px" fails because parsing stops early, "1e999" because it is out of range, "inf" and "nan"
  // because they aren't finite.
  return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(v);
}
}  // namespace

bool parseGameTimeMs(std::string_view text, double& ms) {
  double v = 0;
  if (!number(text, v) || v < 0 || v > kMaxGameTimeMs) return false;
  ms = v;
  return true;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so messages give the line number an editor shows.
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    ScriptEvent e;
    e.line = n;
    if (!parseGameTimeMs(first, e.atMs)) {
      error = "line " + std::to_string(n) + ": expected a time in ms from 0 to " +
              std::to_string(static_cast<long long>(kMaxGameTimeMs)) + ", not " + first.substr(0, 32);
      return false;
    }
    if (!(words >> e.command)) {
      error = "line " + std::to_string(n) + ": expected a command";
      return false;
    }
    const Shape* shape = nullptr;
    for (auto& c : kCommands)
      if (e.command == c.name) shape = &c;
    if (!shape) {
      error = "line " + std::to_string(n) + ": unknown command " + e.command;
      return false;
    }
    // One separating space is dropped and further ones are kept. A bare "text" gives one empty
    // argument, which still meets the count of 1.
    if (e.command == "text") {  // the rest of the line, as typed
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      e.args.push_back(rest);
    } else {  // a word starting with '#' begins a comment
      std::string w;
      while (words >> w && w[0] != '#') e.args.push_back(w);
    }
    if (e.args.size() != shape->args) {
      error = "line " + std::to_string(n) + ": " + e.command + " takes " + std::to_string(shape->args) +
              " argument(s)";
      return false;
    }
    // The values are discarded; the check is what lets run() call std::stod without a bad argument
    // throwing.
    if (shape->args == 2) {
      double v;
      for (auto& a : e.args)
        if (!number(a, v)) {
          error = "line " + std::to_string(n) + ": expected coordinates";
          return false;
        }
    }
    // Events are appended as they are parsed, so after a failure `out` still holds those from
    // earlier lines.
    out.push_back(std::move(e));
  }
  // Lines may be written in any time order; events with equal times keep their order in the file.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.atMs < b.atMs; });
  return true;
}

ScriptPlayer::ScriptPlayer(Engine& engine, std::vector<ScriptEvent> events)
    : engine_(engine), events_(std::move(events)) {
  // One frame runs every event that is due: with now at 1516, those at 1500 and 1510 both go. The
  // 1e-9 margin keeps a rounding error in the clock from delaying an event by a frame.
  listener_ = engine_.runtime().addFrameListener([this](double now) {
    while (next_ < events_.size() && events_[next_].atMs <= now + 1e-9) run(events_[next_++]);
  });
}

ScriptPlayer::~ScriptPlayer() { engine_.runtime().removeFrameListener(listener_); }

void ScriptPlayer::run(const ScriptEvent& e) {
  auto xy = [&] { return Vec2{std::stod(e.args[0]), std::stod(e.args[1])}; };
  const std::string& c = e.command;
  // The release of a tap or a key reaches the game one frame after the press: a step queued
  // behind the press posts it while the press is being delivered. It refers to the engine only,
  // which outlives everything it has queued.
  Engine& engine = engine_;
  if (c == "tap") {
    Vec2 p = xy();
    engine.postTouch(0, TouchPhase::Began, p.x, p.y);
    engine.runtime().post([&engine, p] { engine.postTouch(0, TouchPhase::Ended, p.x, p.y); });
  } else if (c == "down" || c == "move" || c == "up") {
    Vec2 p = xy();
    TouchPhase ph = c == "down" ? TouchPhase::Began : c == "move" ? TouchPhase::Moved : TouchPhase::Ended;
    engine.postTouch(0, ph, p.x, p.y);
  } else if (c == "key") {
    // Copied because the queued release may run after the player and its events are gone.
    std::string k = e.args[0];
    engine.postKey(k, KeyPhase::Down);
    engine.runtime().post([&engine, k] { engine.postKey(k, KeyPhase::Up); });
  } else if (c == "text") {
    engine_.postText(e.args[0]);
  } else if (c == "submit") {
    engine_.postSubmit();
  } else if (c == "suspend") {
    engine_.postSystemEvent(SystemEvent::ApplicationSuspend);
  } else if (c == "resume") {
    engine_.postSystemEvent(SystemEvent::ApplicationResume);
  } else if (c == "screenshot") {
    if (!engine_.screenshot(e.args[0])) {
      std::fprintf(stderr, "script: line %d: screenshot failed\n", e.line);
      // Playback goes on after a failed screenshot; failed() reports it afterwards.
      failed_ = true;
    }
  } else if (c == "exit") {
    engine_.postSystemEvent(SystemEvent::ApplicationExit);
    // Queued behind the exit event, so the game can handle that event before the runtime is asked
    // to quit.
    engine_.runtime().post([&engine] { engine.runtime().requestQuit(0); });
  }
}

}  // namespace eng
