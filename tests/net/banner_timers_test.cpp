// The banners' times on the game clock, each at its time and a frame before: the invitation's
// slide in and out and its stay, the 2000 ms guard between accepted taps, the challenge banner's
// fades and stay and the 4000 ms wait of a challenge that comes while one is shown.
#include <gtest/gtest.h>

#include "net/app_link.h"
#include "net/banners.h"
#include "support/peers/loopback.h"

using nlohmann::json;
using twtest::AppLink;

namespace {

constexpr double kFrame = eng::Runtime::kFrameMs;

const json kLogin = {{"m", "l"}, {"a", 1}, {"f", {{"21", "Florentine_Baker"}, {"22", "bo"}}}};

json invite(int from, const json& game) { return {{"m", "b"}, {"i", from}, {"g", game}, {"a", twtest::loopbackAddress(16, 90)}}; }

void until(AppLink& f, double t) {
  while (f.h.now() + 1e-6 < t) f.h.frames(1);
}

// Sends a line and steps frames until `name` is on the stage; the time it came, or -1.
double showUntil(AppLink& f, const json& line, const std::string& name) {
  f.server.sendLine(0, line);
  for (int i = 0; i < 10 && !f.h.find(name); ++i) f.h.frames(1);
  return f.h.find(name) ? f.h.now() : -1;
}

TEST(BannerTimers, TheInvitationSlidesIn200msStays4200msAndSlidesOut200ms) {
  AppLink f("banner-timers-slide", twtest::loopbackAddress(16, 72));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  const double shown = showUntil(f, invite(21, 5), "inviteBanner");
  ASSERT_GT(shown, 0);
  struct Case {
    double ms, y;
  };
  // From just above the top edge (y -20) to fully visible (y 20), linearly, and back.
  for (Case c : {Case{100, 0}, Case{200 - kFrame, 20 - 40 * kFrame / 200}, Case{200, 20}, Case{4200, 20},
                 Case{4300, 0}, Case{4400 - kFrame, -20 + 40 * kFrame / 200}}) {
    until(f, shown + c.ms);
    auto* banner = f.h.find("inviteBanner");
    ASSERT_NE(banner, nullptr) << c.ms;
    EXPECT_NEAR(banner->y, c.y, 0.01) << c.ms << " ms after it came";
  }
  f.h.frames(1);
  EXPECT_EQ(f.h.find("inviteBanner"), nullptr) << "removed when the slide out ends, 4400 ms after it came";
}

TEST(BannerTimers, ATapIsIgnoredUntil2000msAfterTheLastAcceptedOne) {
  struct Case {
    double after;  // ms from the first accepted tap to the second
    bool accepted;
  };
  for (Case c : {Case{2000 - kFrame, false}, Case{2000, true}}) {
    SCOPED_TRACE(testing::Message() << "the second tap " << c.after << " ms after the first");
    AppLink f("banner-timers-guard", twtest::loopbackAddress(16, 73));
    f.scenes().goTo("playMenu");
    f.signIn(kLogin);
    ASSERT_GT(showUntil(f, invite(21, 1), "inviteBanner"), 0);
    f.h.advance(200);
    f.h.down(240, 10);
    f.h.up(240, 10);  // accepted in this frame
    const double first = f.h.now();
    ASSERT_EQ(f.ctx().gameInviteData->gameId, 1);
    ASSERT_GT(showUntil(f, invite(22, 2), "inviteBanner"), 0);
    until(f, first + c.after - 2 * kFrame);
    f.h.down(240, 10);
    f.h.up(240, 10);  // taken in the frame at first + after
    ASSERT_NEAR(f.h.now(), first + c.after, 1e-6);
    f.h.frames(1);
    EXPECT_EQ(f.ctx().gameInviteData->gameId, c.accepted ? 2 : 1);
  }
}

TEST(BannerTimers, TheChallengeFadesIn100msStays3000msFadesOut150msAndTheNextWaits4000ms) {
  AppLink f("banner-timers-challenge", twtest::loopbackAddress(16, 74));
  f.scenes().goTo("mainMenu");
  f.signIn(kLogin);
  const json done = {{"m", "s"}, {"c", 25}, {"h", "Win 3 races"}};
  f.server.send(0, done.dump() + "\n" + done.dump() + "\n");  // the second comes while the first shows
  double shown = -1;
  for (int i = 0; i < 10 && shown < 0; ++i) {
    f.h.frames(1);
    if (f.h.find("challengeBanner")) shown = f.h.now();
  }
  ASSERT_GT(shown, 0);
  struct Case {
    double ms, alpha;
  };
  for (Case c : {Case{kFrame, kFrame / 100}, Case{100 - kFrame, 1 - kFrame / 100}, Case{100, 1}, Case{3000, 1},
                 Case{3000 + 2 * kFrame, 1 - 2 * kFrame / 150}, Case{3100, 1 - 100.0 / 150}}) {
    until(f, shown + c.ms);
    auto* banner = f.h.find("challengeBanner");
    ASSERT_NE(banner, nullptr) << c.ms;
    EXPECT_NEAR(banner->alpha, c.alpha, 0.01) << c.ms << " ms after it came";
  }
  until(f, shown + 3150 - kFrame);
  EXPECT_NE(f.h.find("challengeBanner"), nullptr) << "the frame before 3150 ms";
  f.h.frames(1);
  EXPECT_EQ(f.h.find("challengeBanner"), nullptr) << "gone with the first frame after 3150 ms";
  // The second was read by the next poll, 33 or 67 ms after the first, and waits 4000 ms.
  until(f, shown + 4000);
  EXPECT_EQ(f.h.find("challengeBanner"), nullptr) << "not before 4000 ms after it came";
  until(f, shown + 4000 + 2 * kFrame);
  EXPECT_NE(f.h.find("challengeBanner"), nullptr);
}

}  // namespace
