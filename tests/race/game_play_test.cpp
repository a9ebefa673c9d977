// The race scene in a practice race and in the first-race tutorial: the countdown, the controls
// and their arming, the quit dialog, the places, the finish line of the feed, the entrant list's
// odd forms, leaving in the middle of delayed steps, and what the player sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/services/analytics.h"
#include "race/power_ups.h"
#include "race/race_fixture.h"
#include "race/tutorial_module.h"
#include "support/scene_fixture.h"

namespace {

using racetest::RaceFixture;

// The caller's `seen` counts the entries of the sound log already read. Each call moves it to the
// end of the log, so a call whose result is ignored drops what played before the step under test.
// Without a `SilentAudio` the answer is empty and `seen` stays put.
std::vector<std::string> playedSince(RaceFixture& f, size_t& seen) {
  auto* audio = dynamic_cast<eng::SilentAudio*>(&f.h.engine().audio());
  std::vector<std::string> out;
  if (!audio) return out;
  const auto& played = audio->played();
  for (; seen < played.size(); ++seen) out.push_back(played[seen].path);
  return out;
}

// An empty string covers every way of showing nothing: no such image, a hidden or removed one, or
// an alpha of 0. The tests can then compare the path alone.
std::string countdownPath(RaceFixture& f) {
  auto* image = f.h.findAs<eng::Image>("countdownImage");
  return image && image->isVisible && !image->removed() && image->alpha > 0 ? image->path() : std::string();
}

std::string shotPath(const std::string& name) {
  const auto dir = std::filesystem::path(TW_TEST_OUTPUT) / "scenes";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// The event is looked for as a substring of each logged line, so the rest of the line's format
// does not matter. It also answers false when the analytics object is not a `LocalAnalytics`.
bool hasEvent(RaceFixture& f, const std::string& event) {
  auto* analytics = dynamic_cast<eng::LocalAnalytics*>(f.ctx().analytics.get());
  if (!analytics) return false;
  const auto& lines = analytics->lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(event) != std::string::npos; });
}

// The clock goes to 900 ms first, when no image may show yet. Each turn of the loop then adds 120
// + 880 = 1000 ms, so the images are read at about 1020, 2020 and 3020 ms and the start at about
// 4020 ms.
TEST(GamePlay, PracticeCountdownShowsThreeTwoOneThenGoAndOnlyThenStarts) {
  RaceFixture f;
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  size_t seen = 0;
  // Drops the sounds made while the scene was entered, so the first search finds only what the
  // countdown played.
  playedSince(f, seen);
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), "4th") << "the player starts last of four";
  f.runFor(900);
  EXPECT_EQ(countdownPath(f), "");
  const char* images[] = {"images/game/countdown3.png", "images/game/countdown2.png", "images/game/countdown1.png"};
  for (const char* image : images) {
    f.runFor(1000 - 900 + 20);  // just past the next whole second
    EXPECT_EQ(countdownPath(f), image);
    auto sounds = playedSince(f, seen);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sound/sfx_countdown.wav"), sounds.end()) << image;
    EXPECT_FALSE(race->state().started);
    // Brings the clock to 1900, 2900 and then 3900 ms, each time 100 ms short of the next step.
    f.runFor(880);
  }
  f.runFor(120);
  EXPECT_EQ(countdownPath(f), "images/game/countdownGo.png") << "the last step shows the Go image";
  EXPECT_TRUE(race->state().started);
  auto sounds = playedSince(f, seen);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sound/sfx_start.wav"), sounds.end());
  EXPECT_NEAR(race->state().startTime, 4000, 40);
  // The Go image came at about 4000 ms and the clock is now near 5020 ms, which is past its 900
  // ms.
  f.runFor(1000);
  EXPECT_EQ(countdownPath(f), "") << "each image is gone 900 ms after it came";
  twtest::expectNoMissingImages(f.h);
}

// Walks through three phases on one race: unarmed up to 200 ms, armed by 700 ms, and started
// before 4300 ms. The same touches are repeated so that only the phase can explain the different
// outcome.
TEST(GamePlay, ControlsActOnlyOnceArmedAndStarted) {
  RaceFixture f;
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  f.h.key("back");  // before the arming: consumed, no dialog
  f.runFor(100);
  EXPECT_FALSE(f.h.topAlert());
  f.h.tap(20, 20);  // the home button before the arming
  f.runFor(100);
  EXPECT_FALSE(f.h.topAlert());
  f.runFor(500);
  EXPECT_TRUE(race->state().armed);
  // A held power-up is a number above 0, and 0 means none. It has to be above 0 here, or the later
  // drop to 0 would prove nothing.
  const int held = race->localRacer()->heldPowerUp();
  ASSERT_GT(held, 0) << "every practice racer but the tutorial's starts with a power-up";
  f.h.tap(75, 245);  // the power-up area before the start
  f.h.tap(405, 245);  // the jump area before the start
  f.runFor(100);
  EXPECT_GT(race->localRacer()->heldPowerUp(), 0);
  // The held number alone could hide a shot followed by a new pick-up, so the list of power-up
  // objects is checked too.
  EXPECT_TRUE(race->powerUps()->objects().empty());
  EXPECT_TRUE(race->state().iconShown);
  f.runFor(3500);
  ASSERT_TRUE(race->state().started);
  f.h.tap(75, 245);
  // Firing is not expected to be over at the tap itself; the held number and the icon are read 400
  // ms later.
  f.runFor(400);
  EXPECT_EQ(race->localRacer()->heldPowerUp(), 0);
  EXPECT_FALSE(race->state().iconShown);
  EXPECT_EQ(f.h.find("powerUpIcon"), nullptr);
}

// The desktop's keys are touches on the two controls: Space or Up ("jump") and X ("powerUp"),
// under the same arming and start rules.
TEST(GamePlay, JumpAndPowerUpKeysPressTheControlsUnderTheirRules) {
  RaceFixture f;
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  size_t seen = 0;
  // Shares `seen` with the test body, so each call also uses up the sounds it looked at. A jump is
  // recognised by "jump" anywhere in a sound's path.
  auto jumped = [&] {
    auto sounds = playedSince(f, seen);
    return std::any_of(sounds.begin(), sounds.end(), [](const std::string& p) { return p.find("jump") != std::string::npos; });
  };
  const int held = race->localRacer()->heldPowerUp();
  ASSERT_GT(held, 0);
  f.h.key("powerUp");  // before the arming
  f.h.key("jump");
  f.runFor(700);
  ASSERT_TRUE(race->state().armed);
  f.h.key("powerUp");  // armed, before the start
  f.h.key("jump");
  f.runFor(100);
  EXPECT_EQ(race->localRacer()->heldPowerUp(), held);
  EXPECT_FALSE(jumped());
  f.runFor(3500);
  ASSERT_TRUE(race->state().started);
  // The start does not guarantee that the racer can jump at once. Up to 90 frames are stepped
  // until it can, since a key pressed too early would make no sound and fail the test for the
  // wrong reason.
  for (int i = 0; i < 90 && !race->localRacer()->canJump(); ++i) f.h.frames(1);
  ASSERT_TRUE(race->localRacer()->canJump());
  // Empties the sound log again, so a jump sound found below must come from the key press that
  // follows.
  playedSince(f, seen);
  f.h.key("jump");
  f.runFor(100);
  EXPECT_TRUE(jumped()) << "the jump key jumps";
  f.h.key("powerUp");
  f.runFor(400);
  EXPECT_EQ(race->localRacer()->heldPowerUp(), 0) << "the power-up key fires";
  EXPECT_FALSE(race->state().iconShown);
}

TEST(GamePlay, QuitDialogTextsButtonOrderAndYes) {
  struct Case {
    bool android;
    // The position of "Yes" counted from 1, as `pressAlert` takes it. The list of button texts
    // counts from 0, hence the `c.yes - 1` below.
    int yes;
  };
  for (Case c : {Case{false, 2}, Case{true, 1}}) {
    RaceFixture f;
    // Set before the race is entered, so the dialog is built with the platform already chosen.
    f.h.engine().system().setAndroid(c.android);
    f.practice(7);
    ASSERT_NE(f.enter(), nullptr);
    f.runFor(600);
    f.h.tap(20, 20);
    f.runFor(100);
    ASSERT_TRUE(f.h.topAlert());
    EXPECT_EQ(f.h.alertTitle(), "Quit");
    EXPECT_EQ(f.h.alertMessage(), f.ctx().localized->get("QuitGame")) << "offline: no warning";
    const auto buttons = f.h.engine().alerts().buttons(f.h.topAlert());
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[c.yes - 1], "Yes") << "android " << c.android;
    // With two buttons numbered 1 and 2, the other one is 3 minus this one: 3 - 2 = 1 off Android
    // and 3 - 1 = 2 on it.
    f.h.pressAlert(3 - c.yes);  // "No"
    f.runFor(400);
    EXPECT_EQ(f.scenes().current(), "gamePlay");
    f.h.key("back");
    f.runFor(100);
    ASSERT_TRUE(f.h.topAlert());
    f.h.pressAlert(c.yes);
    // Leaving takes two steps. One frame after "Yes" the race is stopped but its scene is still
    // current; the main menu is there only after the further 220 ms.
    f.h.frames(1);
    EXPECT_TRUE(f.race()->state().stopped);
    EXPECT_EQ(f.scenes().current(), "gamePlay");
    f.runFor(220);
    EXPECT_EQ(f.scenes().current(), "mainMenu");
    EXPECT_TRUE(hasEvent(f, "gamePlay - quit game"));
  }
}

TEST(GamePlay, LeavingDuringAWindUpAndBeforeTheResultsActsOnNothingLeft) {
  RaceFixture f(4);
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  f.runFor(4100);
  // A wind-up's second stage, kill lines and every other delayed step are pending when the race
  // is left; none of them runs on the released race.
  race->localRacer()->setPowerUp(0, 0, 0);
  race->killMessage(1, 3, 2);
  race->killMessage(2, 3, 1);
  f.h.tap(75, 245);
  f.h.frames(1);
  // Twice in one dispatch (the quit's and a disconnect's): it runs once.
  int leaves = 0;
  // A delay of 0 puts both calls into one callback of the runtime, so no frame passes between
  // them.
  f.h.engine().runtime().after(0, [&] {
    race->leaveRace();
    // Adds 1 if the scene has already changed when `leaveRace` returns. The second sum adds 1 if
    // the previous scene is still the race, because a repeated change would have put the main menu
    // there. Both hold only when the total is 2.
    leaves += f.scenes().current() == "mainMenu";
    race->leaveRace();
    leaves += f.scenes().previous() == "gamePlay";
  });
  f.h.frames(1);
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_EQ(f.scenes().previous(), "gamePlay") << "no second change of scene";
  // Long enough for the delayed steps left pending above to come due after the race has gone.
  f.runFor(7000);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
  EXPECT_FALSE(f.scenes().exists("gamePlay"));
  EXPECT_FALSE(f.ctx().config->tutorial);
}

TEST(GamePlay, EntrantListsWithHolesOrMoreThanFourStillRace) {
  RaceFixture f(2);
  f.practice(7);
  auto& names = f.ctx().gameDataTable.playerListNames;
  // An empty name marks a hole in the list. The entry at index 1 belongs to racer 2, and the
  // others keep their numbers: `racers().at(2)` is null rather than filled by racer 3.
  names[1].username.clear();  // no racer 2
  names.push_back({"ExtraBot", {2, 1, 1, 1}});
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  // Five entries, less the hole and the one beyond the fourth, leave three racers. The player
  // starts last of them, hence "3rd".
  EXPECT_EQ(race->racerCount(), 3);
  EXPECT_EQ(race->racers().at(2), nullptr);
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), "3rd");
  // At most 4800 frames. `f.race()` is asked again in each turn because the scene can be left
  // during the loop, which ends it.
  for (int i = 0; i < 30 * 160 && f.race(); ++i) {
    if (i % 6 == 0 && f.race()->localRacer() && f.race()->localRacer()->velocity().x < 80) f.h.tap(405, 245);
    f.h.frames(1);
  }
  EXPECT_EQ(f.scenes().current(), "postLobbySingle");
  const auto& table = f.ctx().gameDataTable.quickPlayerRankingTable;
  ASSERT_EQ(table.size(), 3u);
  for (const auto& r : table) EXPECT_NE(r.username, "ExtraBot");
}

TEST(GamePlay, ARaceWithoutThePlayersEntryIsNotBuilt) {
  RaceFixture f;
  f.practice(7);
  // Index 0 is the player's own entry, so after the renaming no entry matches the player. The
  // scene still opens, but with no racers in it.
  f.ctx().gameDataTable.playerListNames[0].username = "someoneElse";
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->racerCount(), 0);
  EXPECT_EQ(race->localRacer(), nullptr);
  f.runFor(6000);  // no countdown, no tick, nothing to crash on
  EXPECT_FALSE(race->state().started);
  f.h.tap(20, 20);
  f.h.frames(2);
  ASSERT_TRUE(f.h.topAlert());
  // Button 2 is "Yes" when the platform is not Android, so quitting has to work even though no
  // race was built.
  f.h.pressAlert(2);
  f.runFor(250);
  EXPECT_EQ(f.scenes().current(), "mainMenu");
}

TEST(GamePlay, ChannelVolumesStartFullAndTheRacersChannelsAreReserved) {
  RaceFixture f;
  // Lowers all 21 channels first; a volume of 1.0 after entering can then only come from the race
  // scene setting it.
  for (int c = 1; c <= 21; ++c) f.h.engine().audio().setVolume(c, 0.1);
  f.practice(7);
  ASSERT_NE(f.enter(), nullptr);
  auto* audio = dynamic_cast<eng::SilentAudio*>(&f.h.engine().audio());
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->reserved(), 21);
  for (int c = 1; c <= 21; ++c) EXPECT_DOUBLE_EQ(audio->volume(c), 1.0) << c;
}

TEST(GamePlay, TheLocalFinishAddsItsFeedLineAndRanksThePlayer) {
  RaceFixture f(11);
  f.practice(7);
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  bool shot20 = false;
  f.runFor(2000);
  EXPECT_TRUE(f.h.screenshot(shotPath("gamePlay-practice-2s.png")));
  // A fixed seed gives the same run of chance jumps each time, so the test does not vary between
  // runs.
  eng::Random pilot(3);
  // A negative goal time means the player has not finished. The limit of 160000 ms ends the loop
  // if that never happens, and the assertions after it then fail.
  while (f.race() && race->localRacer()->getPlayerGoalTime() < 0 && f.h.now() < 160000) {
    if (!shot20 && f.h.now() >= 20000) {
      shot20 = true;
      EXPECT_TRUE(f.h.screenshot(shotPath("gamePlay-practice-20s.png")));
    }
    // The time divided by the frame length gives the frame number, so a jump is considered on
    // every sixth frame. It is made when the racer is slower than 80, or otherwise by a chance of
    // one in twenty.
    if (static_cast<int>(f.h.now() / eng::Runtime::kFrameMs) % 6 == 0 && race->localRacer()->canJump() &&
        (race->localRacer()->velocity().x < 80 || pilot.uniform() > 0.95))
      f.h.tap(405, 245);
    f.h.frames(1);
  }
  ASSERT_NE(f.race(), nullptr);
  ASSERT_GT(race->localRacer()->getPlayerGoalTime(), 0);
  f.runFor(300);
  // The newest feed line: the player's name and the finish flag, no victim.
  auto victims = f.h.stage().findAll("killVictim");
  auto icons = f.h.stage().findAll("killIcon");
  auto killers = f.h.stage().findAll("killKiller");
  ASSERT_FALSE(icons.empty());
  // The last object found is taken as the newest line. Icon, victim and killer are separate
  // objects, so each list is read from its own end.
  EXPECT_EQ(dynamic_cast<eng::Image*>(icons.back())->path(), "images/game/powerup/mapIcon.png");
  EXPECT_EQ(dynamic_cast<eng::Text*>(victims.back())->text(), "");
  EXPECT_EQ(dynamic_cast<eng::Text*>(killers.back())->text(), "ada");
  // The place is one more than the number of racers with an earlier goal time; times of 0 or less
  // are not counted. With two earlier finishers `better` is 2, which gives "3rd" and a place of 3.
  int better = 0;
  for (const auto& r : f.ctx().gameDataTable.quickPlayerRankingTable)
    if (r.goalTime > 0 && r.goalTime < race->localRacer()->getPlayerGoalTime()) ++better;
  const char* const places[] = {"1st", "2nd", "3rd", "4th"};
  EXPECT_EQ(f.h.findAs<eng::Text>("placeLabel")->text(), f.ctx().localized->get(places[better]));
  EXPECT_EQ(race->state().place, 1 + better);
  EXPECT_TRUE(f.h.screenshot(shotPath("gamePlay-practice-finish.png")));
  // The jump and power-up areas no longer act.
  const auto held = race->localRacer()->heldPowerUp();
  f.h.tap(75, 245);
  f.h.frames(2);
  EXPECT_EQ(race->localRacer()->heldPowerUp(), held);
  twtest::expectNoMissingImages(f.h);
}

TEST(GamePlayTutorial, TapsAtTheHintsLeadToThePlayMenu1500msAfterX4300) {
  RaceFixture f;
  f.tutorial();
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->racerCount(), 1) << "the tutorial race is the player's alone";
  EXPECT_EQ(race->localRacer()->heldPowerUp(), 0);
  EXPECT_FALSE(f.h.find("jumpArea")->isVisible);
  EXPECT_FALSE(f.h.find("powerUpImage")->isVisible);
  auto* tutorial = race->tutorial();
  ASSERT_NE(tutorial, nullptr);
  bool firstShot = false;
  // Holds the time of the first frame seen beyond `kEndX`, and -1 until then. The delay to the
  // play menu is measured from it.
  double passedEnd = -1;
  int hints = 0;
  while (f.race() && f.h.now() < 120000) {
    const double x = race->localRacer()->position().x;
    if (passedEnd < 0 && x > game::TutorialModule::kEndX) passedEnd = f.h.now();
    if (tutorial->activeHint() != game::TutorialModule::kNone) {
      EXPECT_TRUE(tutorial->paused());
      EXPECT_DOUBLE_EQ(tutorial->dimming()->alpha, 0.4);
      // Runs for the first hint only. The 300 ms before the picture also show that a hint waits
      // for its tap and does not end by itself.
      if (!firstShot) {
        firstShot = true;
        EXPECT_EQ(tutorial->activeHint(), game::TutorialModule::kFirstJump);
        EXPECT_TRUE(f.h.find("jumpArea")->isVisible) << "revealed at x 600";
        f.runFor(300);
        EXPECT_TRUE(f.h.screenshot(shotPath("gamePlay-tutorial-first-hint.png")));
      }
      // Each hint is released only by its own control: the power-up area at x 75 or the jump area
      // at x 405. The wrong one is tapped first and must leave the hint in place.
      const bool powerUpHint = tutorial->activeHint() == game::TutorialModule::kPowerUpHint;
      // The other control does not release a hint.
      f.h.tap(powerUpHint ? 405 : 75, 245);
      f.h.frames(2);
      EXPECT_NE(tutorial->activeHint(), game::TutorialModule::kNone);
      f.h.tap(powerUpHint ? 75 : 405, 245);
      f.h.frames(2);
      EXPECT_EQ(tutorial->activeHint(), game::TutorialModule::kNone);
      ++hints;
      // The frames were already stepped in this branch, so the ordinary jumping below is skipped
      // for this turn.
      continue;
    }
    if (static_cast<int>(f.h.now() / eng::Runtime::kFrameMs) % 6 == 0 && race->localRacer()->canJump() &&
        race->localRacer()->velocity().x < 80)
      f.h.tap(405, 245);
    f.h.frames(1);
  }
  EXPECT_TRUE(firstShot);
  EXPECT_GE(hints, 3);
  ASSERT_GT(passedEnd, 0);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  // The 70 ms of slack allow for both times being read only between whole frames.
  EXPECT_NEAR(f.h.now() - passedEnd, 1500, 70);
  EXPECT_FALSE(f.ctx().config->tutorial) << "the tutorial runs once";
  // The next race is an ordinary one.
  f.practice(7);
  // Entering again with the same context shows that the cleared `tutorial` setting is what
  // decides: four racers, no tutorial, and the jump area visible from the start.
  auto* next = f.enter();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->racerCount(), 4);
  EXPECT_EQ(next->tutorial(), nullptr);
  EXPECT_TRUE(f.h.find("jumpArea")->isVisible);
}

TEST(GamePlayTutorial, QuittingDuringAHintLeavesForThePlayMenuAndStopsTheBobbing) {
  RaceFixture f;
  f.tutorial();
  auto* race = f.enter();
  ASSERT_NE(race, nullptr);
  // Plays until the first hint appears, tapping on every sixth frame while the racer is slow. The
  // time limit keeps a hint that never comes from hanging the test, and the assertion below
  // reports it.
  while (f.race() && race->tutorial()->activeHint() == game::TutorialModule::kNone && f.h.now() < 30000) {
    if (static_cast<int>(f.h.now() / eng::Runtime::kFrameMs) % 6 == 0 && race->localRacer()->velocity().x < 80)
      f.h.tap(405, 245);
    f.h.frames(1);
  }
  ASSERT_NE(race->tutorial()->activeHint(), game::TutorialModule::kNone);
  f.h.key("back");
  f.h.frames(2);
  ASSERT_TRUE(f.h.topAlert());
  f.h.pressAlert(2);
  f.runFor(300);
  EXPECT_EQ(f.scenes().current(), "playMenu");
  f.runFor(2000);  // the bobbing tween would act here on the released arrow
  EXPECT_FALSE(f.ctx().config->tutorial);
}

}  // namespace
