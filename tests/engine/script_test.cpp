/*
 * Checks the text scripts that drive a game by time: parsing into a sorted list of events, the
 * refusal of malformed lines, the accepted range of times, and playback against a running engine.
 * The parser tests work on strings alone. The last test parses a script and hands its events to a
 * ScriptPlayer, then steps frames and records the frame in which input arrives.
 */
#include <gtest/gtest.h>

#include "engine/testing/harness.h"
#include "engine/testing/script.h"

using namespace eng;

TEST(Script, ParsesEveryCommandWithCommentsAndTheRestOfATextLine) {
  // Blank and comment lines yield no event, which leaves 12. The CRLF on the first tap must not
  // end up in an argument or an event of its own. The last line has the earliest time, 100, so it
  // moves to the front.
  const std::string text =
      "# a comment line\n"
      "\n"
      "1500 tap 240 160        # touch down and up\r\n"
      "1600 down 240 160\n"
      "1650 move 250.5 160\n"
      "1700 up 250 160\n"
      "2000 key back           # the back key\n"
      "2100 text hello  # not a comment\n"
      "2150 submit\n"
      "2500 suspend\n"
      "2600 resume\n"
      "3000 screenshot shot.png\n"
      "4000 exit               # ends the loop\n"
      "100 tap 1 2\n";
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parseScript(text, events, error)) << error;
  ASSERT_EQ(events.size(), 12u);
  EXPECT_EQ(events[0].command, "tap");  // sorted by time
  EXPECT_EQ(events[0].atMs, 100);
  EXPECT_EQ(events[1].args, (std::vector<std::string>{"240", "160"}));
  EXPECT_EQ(events[5].args, (std::vector<std::string>{"back"}));
  // For text, the remainder of the line is the argument, so the double space and the # survive.
  EXPECT_EQ(events[6].args, (std::vector<std::string>{"hello  # not a comment"}));
  EXPECT_EQ(events[11].command, "exit");
  EXPECT_TRUE(events[11].args.empty());
}

TEST(Script, RefusesBadLinesSayingWhichOne) {
  struct Case {
    const char* line;
    const char* error;
  };
  // 86400001 is one past the largest accepted time, and 1e999 is too large for a double.
  for (Case c : {Case{"soon tap 1 2", "time"}, Case{"-5 tap 1 2", "time"}, Case{"100", "command"},
                 Case{"100 jump", "unknown command"}, Case{"100 tap 1", "argument"},
                 Case{"100 tap 1 x", "coordinates"}, Case{"100 key", "argument"},
                 Case{"100 exit now", "argument"}, Case{"nan tap 1 2", "time"}, Case{"inf exit", "time"},
                 Case{"infinity exit", "time"}, Case{"1e15 exit", "time"}, Case{"86400001 exit", "time"},
                 Case{"-0.5 exit", "time"}, Case{"100 tap nan 2", "coordinates"},
                 Case{"100 tap 1 inf", "coordinates"}, Case{"100 tap 1e999 2", "coordinates"}}) {
    std::vector<ScriptEvent> events;
    std::string error;
    // A valid first line puts the bad one second, so the message must carry the real line number,
    // counted from 1.
    EXPECT_FALSE(parseScript(std::string("0 submit\n") + c.line + "\n", events, error)) << c.line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << c.line << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
  }
}

TEST(Script, GameTimesAreFiniteFromZeroToADay) {
  struct Case {
    const char* text;
    bool ok;
    double ms;
  };
  for (Case c : {Case{"0", true, 0}, Case{"1500", true, 1500}, Case{"2.5", true, 2.5},
                 Case{"86400000", true, 86400000}, Case{"8.64e7", true, 86400000}, Case{"86400000.5", false, 0},
                 Case{"1e15", false, 0}, Case{"inf", false, 0}, Case{"infinity", false, 0}, Case{"nan", false, 0},
                 Case{"-1", false, 0}, Case{"abc", false, 0}, Case{"", false, 0}, Case{" 5", false, 0},
                 Case{"5 ", false, 0}, Case{"5ms", false, 0}, Case{"1e999", false, 0}}) {
    // A negative start value can't be a parsed result, as negative times are refused, so finding
    // -7 afterwards proves the output was left alone.
    double ms = -7;
    EXPECT_EQ(parseGameTimeMs(c.text, ms), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(ms, c.ok ? c.ms : -7) << '"' << c.text << '"';  // untouched when refused
  }
}

TEST(Script, TapAndKeyAreReleasedOneFrameLaterAndExitEndsTheLoop) {
  Harness h;
  std::vector<std::pair<int64_t, std::string>> log;
  auto r = h.stage().newRect(&h.stage().root(), 240, 160, 100, 100);
  r->onTouch = [&](const TouchEvent& e) {
    log.emplace_back(h.runtime().frameCount(), e.phase == TouchPhase::Began ? "began" : "ended");
    return true;
  };
  h.engine().keys().addListener([&](const KeyEvent& e) {
    log.emplace_back(h.runtime().frameCount(), e.keyName + (e.phase == KeyPhase::Down ? " down" : " up"));
    return true;
  });
  std::vector<ScriptEvent> events;
  std::string error;
  // The tap at 100 ms is played in frame 3, so a frame lasts about 33 ms. The press arrives in
  // frame 4 and the release in frame 5.
  ASSERT_TRUE(parseScript("100 tap 240 160\n200 key back\n300 exit\n", events, error)) << error;
  ScriptPlayer player(h.engine(), events);
  while (!h.runtime().quitRequested() && h.now() < 2000) h.frames(1);
  // Played at frames 3, 6 and 9; each delivered in the next frame's input step.
  EXPECT_EQ(log, (std::vector<std::pair<int64_t, std::string>>{
                     {4, "began"}, {5, "ended"}, {7, "back down"}, {8, "back up"}}));
  EXPECT_TRUE(h.runtime().quitRequested());
  // The exit is played in frame 9, and that frame still completes, which leaves the count at 10.
  EXPECT_EQ(h.runtime().frameCount(), 10);
  EXPECT_TRUE(player.finished());
}
