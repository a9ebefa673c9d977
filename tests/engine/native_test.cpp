// Alerts, text fields with keyboard focus, and the two audio backends, driven through an Engine on
// the simulated clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/engine.h"
#include "engine/native/text_field.h"

using namespace eng;

namespace {

// Holds one engine per test. The helpers post input and then step a frame, because posted input is
// handled during a step; a test that needs several inputs in one frame posts them to the engine
// directly.
class NativeTest : public ::testing::Test {
 protected:
  NativeTest() {
    // Rethrows the exception being handled, so an error inside a frame fails the test instead of
    // being swallowed. It works only while an exception is active, that is, when called from a
    // catch block.
    engine.runtime().setFatalHandler([](const std::exception&) { throw; });
  }
  void frame() { engine.runtime().step(); }
  // Press and release go into separate frames, so the press has been handled before the release
  // arrives.
  void tap(double x, double y, int64_t id = 1) {
    engine.postTouch(id, TouchPhase::Began, x, y);
    frame();
    engine.postTouch(id, TouchPhase::Ended, x, y);
    frame();
  }
  // Aims at the middle of the bounds, so a test doesn't depend on where the layout puts the
  // object.
  void tapOn(const DisplayObject& o) {
    Bounds b = o.contentBounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Both phases are posted before the single frame, so one step has to deliver the two in order.
  void backKey() {
    engine.postKey("back", KeyPhase::Down);
    engine.postKey("back", KeyPhase::Up);
    frame();
  }
  void type(const std::string& s) {
    engine.postText(s);
    frame();
  }
  void backspace() {
    engine.postBackspace();
    frame();
  }
  void submit() {
    engine.postSubmit();
    frame();
  }

  Engine engine;
};

// ---- Alerts

struct Answer {
  int calls = 0;
  AlertResult last;
  std::function<void(const AlertResult&)> fn() {
    return [this](const AlertResult& r) {
      ++calls;
      last = r;
    };
  }
};

TEST_F(NativeTest, AlertIsAnsweredByTappingItsButtonOrByPress) {
  Answer tapped, pressed;
  // Buttons are numbered from 1 in the order given: "No" is the second, so it is found as
  // alert.button.2 and reported as index 2.
  AlertId a = engine.alerts().show("Title", "Message", {"Yes", "No"}, tapped.fn());
  DisplayObject* no = engine.stage().find("alert.button.2");
  ASSERT_NE(no, nullptr);
  tapOn(*no);
  EXPECT_EQ(tapped.calls, 1);
  EXPECT_FALSE(tapped.last.cancelled);
  EXPECT_EQ(tapped.last.index, 2);
  EXPECT_FALSE(engine.alerts().isOpen(a));
  EXPECT_EQ(engine.stage().find("alert.button.1"), nullptr);

  AlertId b = engine.alerts().show("Title", "", {"OK"}, pressed.fn());
  EXPECT_FALSE(engine.alerts().press(b, 2));  // no such button: still open
  EXPECT_FALSE(engine.alerts().press(b, 0));
  EXPECT_TRUE(engine.alerts().isOpen(b));
  EXPECT_TRUE(engine.alerts().press(b, 1));
  EXPECT_FALSE(engine.alerts().press(b, 1));  // already closed
  EXPECT_EQ(pressed.calls, 1);
  EXPECT_EQ(pressed.last.index, 1);
  EXPECT_FALSE(pressed.last.cancelled);
}

TEST_F(NativeTest, CancelReportsCancelledOnce) {
  Answer answer;
  AlertId a = engine.alerts().show("T", "M", {"OK"}, answer.fn());
  engine.alerts().cancel(a);
  // Cancelling an alert that is already closed, or an id that was never handed out, is ignored, so
  // the callback still runs just once.
  engine.alerts().cancel(a);
  engine.alerts().cancel(AlertId{999});
  EXPECT_EQ(answer.calls, 1);
  EXPECT_TRUE(answer.last.cancelled);
  EXPECT_EQ(engine.alerts().openCount(), 0u);
}

TEST_F(NativeTest, StackedAlertsAnswerNewestFirst) {
  Answer older, newer;
  AlertId a = engine.alerts().show("Same", "Layout", {"OK"}, older.fn());
  AlertId b = engine.alerts().show("Same", "Layout", {"OK"}, newer.fn());
  EXPECT_EQ(engine.alerts().top(), b);
  auto buttons = engine.stage().findAll("alert.button.1");
  ASSERT_EQ(buttons.size(), 2u);
  // Both buttons lie on the same spot: the tap goes to the newest alert only.
  tapOn(*buttons.front());
  EXPECT_EQ(newer.calls, 1);
  EXPECT_EQ(older.calls, 0);
  EXPECT_TRUE(engine.alerts().isOpen(a));
  EXPECT_EQ(engine.alerts().top(), a);
  // With the newest alert closed, the same name now finds the older alert's button.
  tapOn(*engine.stage().find("alert.button.1"));
  EXPECT_EQ(older.calls, 1);
  EXPECT_EQ(older.last.index, 1);
}

TEST_F(NativeTest, OpenAlertTakesTouchesAndSwallowsTheBackKey) {
  int touches = 0, taps = 0, backs = 0;
  auto below = engine.stage().newRect(&engine.stage().root(), 30, 30, 40, 40);
  // The handlers count first and then return true through the comma, which marks the touch as
  // handled.
  below->onTouch = [&](const TouchEvent&) { return ++touches, true; };
  below->onTap = [&](const TouchEvent&) { return ++taps, true; };
  // A scene's key listener, added before the alert opens (so asked before an older listener).
  engine.keys().addListener([&](const KeyEvent& e) { return backs += e.phase == KeyPhase::Up, true; });

  AlertId a = engine.alerts().show("Modal", "", {"OK"});
  tap(30, 30);
  backKey();
  EXPECT_EQ(touches, 0);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(backs, 0);

  engine.alerts().cancel(a);
  frame();  // the closed alert's view goes at the end of the dispatch
  tap(30, 30);
  backKey();
  EXPECT_EQ(taps, 1);
  // The listener gets Down and Up but adds 1 only for Up, so one press of the key counts once.
  EXPECT_EQ(backs, 1);
}

// ---- Text fields

struct EventLog {
  std::vector<std::string> lines;  // "<field>:<phase>:<text>"
  std::vector<TextFieldEvent> events;
  TextFieldListener listener(const std::string& name) {
    return [this, name](const TextFieldEvent& e) {
      // Indexed by the phase's numeric value, so the order must match the TextFieldPhase enum; a
      // phase added or moved there needs the same change here.
      static const char* phases[] = {"began", "editing", "ended", "submitted"};
      lines.push_back(name + ":" + phases[static_cast<int>(e.phase)] + ":" + e.text);
      events.push_back(e);
    };
  }
};

class TextFieldTest : public NativeTest {
 protected:
  std::shared_ptr<TextField> field(double y, const std::string& name) {
    auto f = newTextField(engine.stage(), engine.keys(), &engine.stage().root(), 240, y, 200, 30);
    f->setListener(log.listener(name));
    return f;
  }
  EventLog log;
};

TEST_F(TextFieldTest, TapFocusesThenTypingEditsAndSubmitKeepsFocus) {
  auto f = field(100, "a");
  EXPECT_FALSE(engine.keys().keyboardUp());
  tap(240, 100);
  ASSERT_EQ(log.lines, std::vector<std::string>{"a:began:"});
  EXPECT_TRUE(f->hasKeyboardFocus());
  EXPECT_TRUE(engine.keys().keyboardUp());
  EXPECT_EQ(Keyboard(engine.keys()).focused(), f.get());

  type("he");
  type("llo");
  // One Began and one Editing per posted string: text that arrives together is one edit, not one
  // for each character.
  ASSERT_EQ(log.events.size(), 3u);
  // Refers into the vector and is valid only until the next event is logged, so all its checks
  // come before the submit.
  const TextFieldEvent& e = log.events.back();
  EXPECT_EQ(e.phase, TextFieldPhase::Editing);
  EXPECT_EQ(e.target, f.get());
  EXPECT_EQ(e.newCharacters, "llo");
  EXPECT_EQ(e.oldText, "he");
  // The old text was "he", so the new characters start at 2, right behind it.
  EXPECT_EQ(e.startPosition, 2u);
  EXPECT_EQ(e.text, "hello");
  EXPECT_EQ(f->text(), "hello");

  submit();
  EXPECT_EQ(log.lines.back(), "a:submitted:hello");
  EXPECT_TRUE(f->hasKeyboardFocus());

  f->setText("set by code");  // fires nothing
  EXPECT_EQ(log.lines.size(), 4u);
  tap(240, 100);  // already focused: no second Began
  EXPECT_EQ(log.lines.size(), 4u);
}

TEST_F(TextFieldTest, BackspaceRemovesOneWholeCharacter) {
  struct Case {
    std::string before, after;
  };
  // The stray byte case rules out simply dropping continuation bytes back to a lead byte: that
  // would take all of C3 A9 A9 and leave "a". The cut case has a lead byte for three bytes with
  // only two present. The case ending in empty text must stay last, as the step after the loop
  // starts from it.
  const Case cases[] = {
      {"ab", "a"},
      {"a\xC3\xA9", "a"},                    // é, two bytes
      {"a\xE2\x82\xAC", "a"},                // €, three bytes
      {"a\xF0\x9F\x98\x80", "a"},            // emoji, four bytes
      {"ab\xE2\x82", "ab"},                  // a character cut short counts as one
      {"a\xC3\xA9\xA9", "a\xC3\xA9"},        // a stray continuation byte goes alone
      {"\xE2\x82\xAC", ""},
  };
  auto f = field(100, "a");
  tap(240, 100);
  for (const Case& c : cases) {
    f->setText(c.before);
    log.events.clear();
    backspace();
    EXPECT_EQ(f->text(), c.after) << c.before;
    ASSERT_EQ(log.events.size(), 1u) << c.before;
    EXPECT_EQ(log.events[0].oldText, c.before);
    // Positions count bytes, not characters: for "a" and a euro sign the old text has 4 bytes and
    // the removal starts at 1. A removal is an edit with no new characters.
    EXPECT_EQ(log.events[0].startPosition, c.after.size());
    EXPECT_EQ(log.events[0].newCharacters, "");
  }
  log.events.clear();
  backspace();  // empty: nothing to remove, no event
  EXPECT_TRUE(log.events.empty());

  type("x\xC3\xA9\xE2\x82\xAC");  // typed multibyte text arrives exactly as typed
  backspace();
  EXPECT_EQ(f->text(), "x\xC3\xA9");
}

TEST_F(TextFieldTest, ListenerMayCutTheTextWhileTyping) {
  auto f = field(100, "name");
  f->setListener([&](const TextFieldEvent& e) {
    // The listener runs after the edit is in the field, so it sees all 20 characters and cuts them
    // to 15. Setting the text fires no event, so this doesn't call the listener again.
    if (e.target->text().size() > 15) e.target->setText(e.target->text().substr(0, 15));
  });
  tap(240, 100);
  type("abcdefghij");
  type("klmnopqrst");
  EXPECT_EQ(f->text(), "abcdefghijklmno");
  type("z");
  EXPECT_EQ(f->text(), "abcdefghijklmno");
}

TEST_F(TextFieldTest, FocusMovesBetweenFieldsAndClears) {
  auto a = field(80, "a");
  auto b = field(160, "b");
  tap(240, 80);
  type("1");
  tap(240, 160);
  type("2");
  // The field that loses focus reports Ended before the next one reports Began, so two fields are
  // never both active in the log.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:began:", "a:editing:1", "a:ended:1", "b:began:", "b:editing:2"}));
  EXPECT_EQ(a->text(), "1");
  EXPECT_FALSE(a->hasKeyboardFocus());

  // Through the functions, as the scenes do it.
  setKeyboardFocus(engine.keys(), a.get());
  EXPECT_EQ(log.lines.back(), "a:began:1");
  EXPECT_EQ(log.lines[log.lines.size() - 2], "b:ended:2");
  clearKeyboardFocus(engine.keys());
  EXPECT_EQ(log.lines.back(), "a:ended:1");
  EXPECT_FALSE(engine.keys().keyboardUp());
  size_t n = log.lines.size();
  // Text typed while nothing has focus is dropped, not kept for the next field; both texts stay as
  // they were.
  type("lost");
  clearKeyboardFocus(engine.keys());  // nothing focused: nothing happens
  EXPECT_EQ(log.lines.size(), n);
  EXPECT_EQ(a->text(), "1");
  EXPECT_EQ(b->text(), "2");
}

TEST_F(TextFieldTest, FocusMovedFromInsideAListenerEndsUpConsistent) {
  auto a = field(80, "a");
  auto b = field(160, "b");
  // Returning from a into b at once, as a form does when a field is done.
  a->setListener([&](const TextFieldEvent& e) {
    // Passes the event on to the log first, so the submit is recorded before the events that
    // moving the focus sets off.
    log.listener("a")(e);
    if (e.phase == TextFieldPhase::Submitted) setKeyboardFocus(engine.keys(), b.get());
  });
  tap(240, 80);
  type("x");
  submit();
  type("y");
  // The move made during the submit ends a and begins b in the usual order, and the next typed
  // text goes to b.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a:began:", "a:editing:x", "a:submitted:x", "a:ended:x",
                                                 "b:began:", "b:editing:y"}));
}

// Records what the stage draws.
class RecordingCanvas final : public Canvas {
 public:
  struct Drawn {
    std::string text;
    Color color;
  };
  std::vector<Drawn> texts;
  int rects = 0;
  // Images and polylines are ignored, as the tests look only at the texts and the number of
  // rectangles.
  void image(const std::string&, const Affine&, double, double, const DrawStyle&, const SourceRect*) override {}
  void text(const std::string& utf8, const TextStyle&, const Color& color, const Affine&, const DrawStyle&) override {
    texts.push_back({utf8, color});
  }
  void rect(const Affine&, double, double, double, const Color&, const Color&, double, const DrawStyle&) override {
    ++rects;
  }
  void polyline(const Affine&, const std::vector<Vec2>&, double, const Color&, const DrawStyle&) override {}
};

TEST_F(TextFieldTest, SecureFieldDrawsBulletsAndKeepsTheRealText) {
  auto f = field(100, "pw");
  f->setSecure(true);
  f->setPlaceholder("Password");
  RecordingCanvas empty;
  engine.stage().draw(empty);
  ASSERT_EQ(empty.texts.size(), 1u);
  // The placeholder is not secret, so it is drawn readable even in a secure field.
  EXPECT_EQ(empty.texts[0].text, "Password");
  EXPECT_EQ(empty.texts[0].color, f->placeholderColor);

  tap(240, 100);
  type("s3\xC3\xA9");  // three characters, four bytes
  EXPECT_EQ(f->text(), "s3\xC3\xA9");
  RecordingCanvas typed;
  engine.stage().draw(typed);
  ASSERT_EQ(typed.texts.size(), 1u);
  // Three bullets of three bytes each, one per character. One per byte would give four and show
  // that the text holds a multibyte character.
  EXPECT_EQ(typed.texts[0].text, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(typed.texts[0].color, f->textColor);
  EXPECT_EQ(typed.rects, 2);  // the box and the caret (frame times here are in the caret's on-phase)
  EXPECT_EQ(log.events.back().text, "s3\xC3\xA9");  // listeners get the real text

  f->setSecure(false);
  EXPECT_EQ(f->displayedText(), "s3\xC3\xA9");
}

TEST_F(TextFieldTest, LongTextShowsThePartThatFits) {
  auto f = field(100, "a");
  // Different ends tell which part is drawn: w at the start, END at the end. Without focus the
  // start is shown, and with focus the end.
  f->setText(std::string(200, 'w') + "END");
  RecordingCanvas unfocused;
  engine.stage().draw(unfocused);
  ASSERT_EQ(unfocused.texts.size(), 1u);
  EXPECT_EQ(unfocused.texts[0].text.substr(0, 3), "www");
  EXPECT_LT(unfocused.texts[0].text.size(), 200u);
  tap(240, 100);
  RecordingCanvas focused;
  engine.stage().draw(focused);
  ASSERT_EQ(focused.texts.size(), 1u);
  const std::string& shown = focused.texts[0].text;
  // Guards the next line: for a shorter text, size minus 3 would wrap round to a huge position and
  // substr would throw.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "END");  // the caret's end stays in view
}

TEST_F(TextFieldTest, RemovedOrDestroyedFieldReceivesNothing) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "removed");
    log = {};
    auto f = field(100, "a");
    tap(240, 100);
    type("ab");
    // Removal runs inside a dispatch and is complete when that returns, so the typing below meets
    // a field that is already gone.
    engine.runtime().dispatch([&] { f->removeSelf(); });
    TextField* raw = f.get();
    if (destroy) f.reset();
    // Taken after the removal, so events fired by the removal itself don't count; only input after
    // it must add nothing.
    size_t n = log.lines.size();
    type("cd");
    backspace();
    submit();
    EXPECT_EQ(log.lines.size(), n);
    EXPECT_EQ(Keyboard(engine.keys()).focused(), nullptr);
    EXPECT_FALSE(engine.keys().keyboardUp());
    if (!destroy) {
      // The raw pointer may be used here because f still holds the field in this pass; in the
      // other pass it would dangle.
      EXPECT_EQ(raw->text(), "ab");
      setKeyboardFocus(engine.keys(), raw);  // a removed field can't take the keyboard
      EXPECT_FALSE(engine.keys().keyboardUp());
    }
  }
}

TEST_F(TextFieldTest, FieldRemovingItselfFromItsListenerIsSafe) {
  auto f = field(100, "a");
  auto other = field(160, "b");
  int calls = 0;
  f->setListener([&](const TextFieldEvent& e) {
    ++calls;
    if (e.phase == TextFieldPhase::Editing) e.target->removeSelf();
  });
  tap(240, 100);
  f.reset();  // only the stage held it; it goes at the end of the dispatch
  // Both texts are queued for the same frame. The first edit removes the field, so the second has
  // to find that nobody has the keyboard any more.
  engine.postText("x");
  engine.postText("y");
  frame();
  EXPECT_EQ(calls, 2);  // began, then the first edit
  tap(240, 160);
  type("z");
  EXPECT_EQ(other->text(), "z");
}

// ---- Audio

TEST(SilentAudio, RecordsPlaysOnFreeAndGivenChannels) {
  SilentAudio audio;
  SoundId jump = audio.load("sound/sfx_jump.wav");
  ASSERT_TRUE(jump);
  // Sets channels 1 and 2 aside, so plays without a number start at 3. A numbered play may still
  // use a reserved channel.
  audio.reserveChannels(2);
  EXPECT_EQ(audio.play(jump), 3);
  EXPECT_EQ(audio.play(jump), 4);
  EXPECT_EQ(audio.play(jump, 1), 1);
  EXPECT_EQ(audio.play(jump, 33), 0);       // no such channel
  EXPECT_EQ(audio.play(SoundId{0, 1}), 0);  // a forged id
  // The two plays that returned 0 are not recorded, only the three that got a channel.
  ASSERT_EQ(audio.played().size(), 3u);
  EXPECT_EQ(audio.played()[2].path, "sound/sfx_jump.wav");
  EXPECT_EQ(audio.played()[2].channel, 1);
  // Forty plays are more than the 30 channels left, so channels are used again, but never the
  // reserved ones.
  for (int i = 0; i < 40; ++i) EXPECT_GT(audio.play(jump), 2);

  audio.reserveChannels(32);  // every channel reserved: only numbered plays sound
  size_t n = audio.played().size();
  EXPECT_EQ(audio.play(jump), 0);
  EXPECT_EQ(audio.played().size(), n);
  EXPECT_EQ(audio.play(jump, 32), 32);

  audio.setVolume(5, 0.25);
  // NaN is ignored and the 0.25 stays, while 7 on the next line is brought down to the highest
  // volume, 1.
  audio.setVolume(5, std::nan(""));
  audio.setVolume(6, 7);
  EXPECT_EQ(audio.volume(5), 0.25);
  EXPECT_EQ(audio.volume(6), 1.0);

  audio.release(jump);
  EXPECT_EQ(audio.play(jump, 1), 0);
  SoundId again = audio.load("sound/sfx_coins.wav");  // reuses the slot with a new generation
  EXPECT_FALSE(again == jump);
  // The old id must stay silent although its slot is in use again, or a released sound would play
  // somebody else's file.
  EXPECT_EQ(audio.play(jump, 1), 0);
  EXPECT_EQ(audio.play(again, 1), 1);
}

// A short 22050 Hz mono 16-bit PCM file.
void writeWav(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  // 2205 samples at 22050 per second make a tenth of a second, or 4410 bytes at two bytes each.
  const uint32_t rate = 22050, samples = 2205;
  const uint32_t dataBytes = samples * 2;
  std::ofstream out(file, std::ios::binary);
  // WAV numbers are little-endian. Shifting the bytes out lowest first gives that order on every
  // host.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF)); };
  auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); };
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus 4410 of
  // data makes 4446.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  // Bytes per second: 22050 samples of two bytes. The next two values are the bytes per sample
  // frame and the bits per sample, and must agree with it.
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  // A square wave that flips every 25 samples, so one period is 50 samples and the tone is 441 Hz.
  // The cast keeps the two's complement bits of the negative level.
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i / 25) % 2 ? 6000 : -6000));
}

class MixerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this when audio is opened, so it must be set before a test makes its mixer. The
    // dummy driver needs no sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir = std::filesystem::temp_directory_path() /
          ("tw_native_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(dir);
    writeWav(dir / "root" / "sound" / "beep.wav");
    // A valid sound just above the root, so that a refused load is due to the path and not to a
    // missing or broken file.
    writeWav(dir / "outside.wav");
  }
  void TearDown() override {
    // With an error code the removal reports failure instead of throwing, so cleaning up can't
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  std::filesystem::path dir;
};

TEST_F(MixerAudioTest, LoadsAndPlaysAWavThroughTheRoots) {
  // The first root doesn't exist, so the sound is found only if the search goes on to the second.
  auto audio = makeMixerAudio(22050, {(dir / "missing-root").string(), (dir / "root").string()});
  // The silent backend would pass many of the checks below, so the test stops unless the real
  // mixer was opened.
  ASSERT_EQ(dynamic_cast<SilentAudio*>(audio.get()), nullptr) << "the dummy sound device should open";
  SoundId beep = audio->load("sound/beep.wav");
  ASSERT_TRUE(beep);
  int ch = audio->play(beep);
  EXPECT_GE(ch, 1);
  EXPECT_LE(ch, 32);

  audio->reserveChannels(4);
  for (int i = 0; i < 8; ++i) EXPECT_GT(audio->play(beep), 4);
  EXPECT_EQ(audio->play(beep, 2), 2);
  EXPECT_EQ(audio->play(beep, 33), 0);

  audio->setVolume(2, 0.5);
  // Allows for a mixer that stores volume in whole steps. The negative value below is brought up
  // to exactly 0.
  EXPECT_NEAR(audio->volume(2), 0.5, 0.01);
  audio->setVolume(2, -3);
  EXPECT_EQ(audio->volume(2), 0.0);
  audio->setMixWithOthers(true);

  // A missing file, and paths that leave the roots, give no sound and no crash.
  EXPECT_FALSE(audio->load("sound/missing.wav"));
  // Three ways out of the root: straight up, up through a subfolder that exists, and an absolute
  // path. Each leads to the same playable file.
  EXPECT_FALSE(audio->load("../outside.wav"));
  EXPECT_FALSE(audio->load("sound/../../outside.wav"));
  EXPECT_FALSE(audio->load((dir / "outside.wav").string()));
  EXPECT_FALSE(audio->load(""));
  EXPECT_EQ(audio->play(SoundId{}), 0);

  audio->release(beep);
  EXPECT_EQ(audio->play(beep), 0);
  audio->release(beep);  // twice: harmless
  SoundId again = audio->load("sound/beep.wav");
  EXPECT_TRUE(again);
  EXPECT_GE(audio->play(again, 1), 1);
}

TEST_F(MixerAudioTest, NoSoundDeviceFallsBackToSilence) {
  // SDL can't open a driver it doesn't know. The factory must then return the silent backend,
  // never null, so callers can load and play without asking which one they have.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto audio = makeMixerAudio(22050, {(dir / "root").string()});
  auto* silent = dynamic_cast<SilentAudio*>(audio.get());
  ASSERT_NE(silent, nullptr);
  SoundId beep = audio->load("sound/beep.wav");
  EXPECT_GE(audio->play(beep), 1);
  // Seen through the cast pointer, which doesn't own the object: the play was recorded although
  // nothing could be heard.
  EXPECT_EQ(silent->played().size(), 1u);
}

}  // namespace
