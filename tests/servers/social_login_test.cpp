// The start screen's "Use" as a player meets it: the social-network SDK stand-in in the player's
// mode (as the game binary runs it) shows its own sign-in panel, and against the local servers
// program the whole way in runs: Continue, a name for the new player, the account, the main menu;
// the next "Use", in a new run on the same data folder, signs the same player in; Cancel takes the
// cancelled-login path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine/native/text_field.h"
#include "scenes/entry/entry_fixture.h"
#include "support/local_servers.h"
#include "support/temp_dir.h"
#include "support/peers/loopback.h"

namespace fs = std::filesystem;

namespace {

twtest::EntryOptions onServers(const twtest::LocalServers& servers, bool keepData) {
  twtest::EntryOptions o;
  o.socialAddress = servers.address();
  o.settings = servers.settings();
  o.standInPanels = true;
  o.keepData = keepData;
  return o;
}

// Up to `wallSeconds` of frames until done(): the local servers answer on their own process.
bool until(twtest::EntryApp& a, const std::function<bool()>& done, int wallSeconds = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    a.h().frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string fieldText(twtest::EntryApp& a, const std::string& name) {
  auto* f = dynamic_cast<eng::TextField*>(a.h().find(name));
  return f ? f->text() : std::string("<no field>");
}

}  // namespace

TEST(SocialLoginOnLocalServers, ContinueMakesAnAccountAndTheNextUseSignsTheSamePlayerIn) {
  twtest::TempDir box("socialLogin");
  twtest::LocalServers servers(twtest::loopbackAddress(28, 2), box.path() / "servers");
  ASSERT_TRUE(servers.ready()) << servers.output();
  const std::string name = "socialLoginPath";
  std::string playerId;
  {
    twtest::EntryApp a(name, onServers(servers, false));
    ASSERT_EQ(a.current(), "startScreen");
    a.arm();
    a.tapObject("facebookButton");
    ASSERT_EQ(a.current(), "facebookScene");
    ASSERT_TRUE(until(a, [&] { return a.h().find("socialSdkPanel") != nullptr; }));
    EXPECT_TRUE(a.showsText("Social network - stand-in sign-in"));
    a.shot("socialSdk-panel");
    a.tapObject("socialSdkContinue");
    // A new social-network id: the service asks for a name, offering the network's user name.
    ASSERT_TRUE(until(a, [&] { return a.logged("facebook scene - new user"); }))
        << testing::PrintToString(a.h().visibleTexts()) << a.sdk().calls().size() << testing::PrintToString(a.analytics()) << servers.output();
    EXPECT_EQ(a.h().find("socialSdkPanel"), nullptr);
    const fs::path record = a.dir() / "social_network.json";
    struct stat st {};
    ASSERT_EQ(::lstat(record.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string offered = fieldText(a, "usernameField");
    EXPECT_EQ(offered.rfind("player", 0), 0u) << offered;
    a.tapObject("submitButton");
    ASSERT_TRUE(until(a, [&] { return a.current() == "mainMenu"; })) << a.current() << "\n" << servers.output();
    EXPECT_TRUE(a.logged("facebook scene - create/login user"));
    ASSERT_TRUE(a.ctx().playerInfo.has_value());
    EXPECT_EQ(a.ctx().playerInfo->username, offered);
    playerId = std::to_string(a.ctx().playerInfo->playerId);
    a.shot("socialSdk-mainMenu");
  }
  {
    // A new run on the same folder: the stored account and the social network's session sign the
    // player in without a question. Signed out (the start screen logs out of the network too),
    // "Use" brings the same player back without asking for a name.
    twtest::EntryApp a(name, onServers(servers, true));
    ASSERT_TRUE(until(a, [&] { return a.current() == "mainMenu"; })) << a.current() << "\n" << servers.output();
    EXPECT_EQ(a.h().find("socialSdkPanel"), nullptr);
    a.scenes().goTo("startScreen");
    a.h().frames(1);
    a.arm();
    a.tapObject("facebookButton");
    ASSERT_TRUE(until(a, [&] { return a.h().find("socialSdkContinue") != nullptr; }));
    a.tapObject("socialSdkContinue");
    ASSERT_TRUE(until(a, [&] { return a.current() == "mainMenu"; })) << a.current() << "\n" << servers.output();
    EXPECT_FALSE(a.logged("facebook scene - new user"));
    ASSERT_TRUE(a.ctx().playerInfo.has_value());
    EXPECT_EQ(std::to_string(a.ctx().playerInfo->playerId), playerId);
  }
}

TEST(SocialLoginOnLocalServers, CancelTakesTheFailedLoginPath) {
  twtest::TempDir box("socialCancel");
  twtest::LocalServers servers(twtest::loopbackAddress(28, 3), box.path() / "servers");
  ASSERT_TRUE(servers.ready()) << servers.output();
  twtest::EntryApp a("socialLoginCancel", onServers(servers, false));
  a.arm();
  a.tapObject("facebookButton");
  ASSERT_TRUE(until(a, [&] { return a.h().find("socialSdkCancel") != nullptr; }));
  a.tapObject("socialSdkCancel");
  ASSERT_TRUE(until(a, [&] { return static_cast<bool>(a.h().topAlert()); }));
  EXPECT_EQ(a.h().find("socialSdkPanel"), nullptr);
  EXPECT_EQ(a.h().alertMessage(), a.ctx().localized->get("FacebookCouldNotLogin"));
  EXPECT_FALSE(fs::exists(a.dir() / "social_network.json"));
  a.shot("socialSdk-cancelled");
  // "Ok" tries again: the panel again; the back key on it cancels too, and the scene stays.
  ASSERT_TRUE(a.h().pressAlert(2));
  ASSERT_TRUE(until(a, [&] { return a.h().find("socialSdkPanel") != nullptr; }));
  a.h().key("back");
  ASSERT_TRUE(until(a, [&] { return static_cast<bool>(a.h().topAlert()); }));
  EXPECT_EQ(a.h().find("socialSdkPanel"), nullptr);
  EXPECT_EQ(a.current(), "facebookScene");
}
