/*
 * Shows two kinds of passing banner on the stage's overlay, both in one group made on demand. An
 * invitation slides in and either slides out after a while or, when tapped, stores the invited
 * game and leads to its lobby; remove() ends it in both cases. A challenge banner fades in, stays
 * and fades out. Their timers and tweens go through owner_, since the callbacks capture this
 * object.
 */
#include "net/banners.h"

#include <algorithm>

#include "data/plain_text.h"
#include "data/database.h"
#include "data/localized.h"
#include "engine/engine.h"
#include "engine/render/utf8.h"
#include "net/message_fields.h"
#include "net/scene_exit.h"
#include "net/tcp_client.h"

namespace game {

// invites_ keeps it alive, while callbacks hold weak pointers. `removed` makes whichever comes
// second, a tap or the end of the slide, do nothing.
struct Banners::Invite {
  GameInvite invite;
  std::shared_ptr<eng::Group> view;
  eng::TimerId stay;
  bool removed = false;
};

namespace {
// An id may arrive as a number or as a string: 42 and "42" are the same game. Null equals only
// null; without that test it would match the string "null", as both dump to the same text.
bool sameGame(const nlohmann::json& a, const nlohmann::json& b) {
  if (a == b) return true;
  auto asText = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  return !a.is_null() && !b.is_null() && asText(a) == asText(b);
}
}  // namespace

Banners::Banners(CommServices& services, CommState& state, eng::SoundId buttonSound, int fontSize)
    : services_(services), state_(state), owner_(services.engine), buttonSound_(buttonSound), fontSize_(fontSize) {}

Banners::~Banners() {
  // Comes first, because pending callbacks use this object and the views under the layer.
  owner_.cancelAll();
  if (layer_) layer_->removeSelf();
}

eng::Group& Banners::layer() {
  // The group can have been taken off the stage since the last banner; a new one is made then.
  if (!layer_ || layer_->removed()) {
    auto& stage = services_.engine.stage();
    layer_ = stage.newGroup();
    layer_->name = "banners";
    stage.overlay().insertBottom(layer_);
  }
  return *layer_;
}

std::string Banners::inviteLabel(const std::string& join, const std::string& username) {
  // Repaired first, so the loop below counts characters in well-formed UTF-8.
  const std::string name = eng::utf8::repair(username);
  size_t points = 0, cut = name.size();
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // continuation byte
    // Here i is the first byte of the eleventh character, so the cut never splits one.
    // "Maximilian" has ten and stays whole; "Maximiliane" becomes "Maximilian..".
    if (points == 10) {
      cut = i;
      break;
    }
    ++points;
  }
  return join + (cut < name.size() ? name.substr(0, cut) + ".." : name);
}

void Banners::showInvite(const GameInvite& invite) {
  const std::string& scene = services_.engine.scenes().current();
  // No banner for the game already accepted while the player is in its lobby or chat.
  if (state_.gameInviteData && sameGame(state_.gameInviteData->gameId, invite.gameId) &&
      (scene == "lobbyCustomPlay" || scene == "chatScene"))
    return;
  // The loading scene is never left for another scene and the update scene is a dead end: a
  // banner there would lead nowhere. The invitation stays stored and counted.
  if (scene == "loadingScene" || scene == "updateScene") return;

  auto& stage = services_.engine.stage();
  auto banner = std::make_shared<Invite>();
  banner->invite = invite;
  banner->view = stage.newGroup(&layer());
  banner->view->name = "inviteBanner";
  banner->view->x = eng::Stage::kWidth / 2;
  banner->view->y = -20;  // just above the top edge
  stage.newImage(banner->view.get(), kInviteImage, 160, 40);
  auto label = stage.newText(banner->view.get(),
                             inviteLabel(services_.localized.get("Join"), invite.username), 0, 0,
                             services_.font, fontSize_);
  label->color = kTextColor;
  label->name = "inviteBannerText";
  // The view stores the tap handler and the banner owns the view, so a shared pointer in the
  // handler would form a cycle and neither would be freed.
  std::weak_ptr<Invite> weak = banner;
  banner->view->onTap = [this, weak](const eng::TouchEvent&) {
    auto b = weak.lock();
    return b && tapped(b);
  };
  owner_.tween(*banner->view, eng::TweenSpec{.y = 20, .timeMs = kSlideMs});
  // The banner can still be tapped while it slides out, as it is removed only when that tween
  // completes.
  banner->stay = owner_.after(kInviteStayMs, [this, weak] {
    auto b = weak.lock();
    if (!b || b->removed) return;
    eng::TweenSpec up{.y = -20, .timeMs = kSlideMs};
    up.onComplete = [this, weak] {
      if (auto gone = weak.lock()) remove(gone);
    };
    owner_.tween(*b->view, up);
  });
  invites_.push_back(banner);
}

// Callers pass a shared pointer of their own, not the element in invites_, which the erase below
// would destroy while it is still in use.
void Banners::remove(const std::shared_ptr<Invite>& banner) {
  if (banner->removed) return;
  banner->removed = true;
  owner_.cancel(banner->stay);
  if (banner->view) banner->view->removeSelf();
  invites_.erase(std::remove(invites_.begin(), invites_.end(), banner), invites_.end());
}

bool Banners::tapped(const std::shared_ptr<Invite>& banner) {
  auto& rt = services_.engine.runtime();
  if (banner->removed) return false;
  // lastTap_ is shared by all invitations, so a quick double tap can't accept a second one lying
  // under the first. Zero means no tap yet.
  if (lastTap_ > 0 && rt.now() - lastTap_ < kTapGuardMs) return false;  // goes on to the scene below
  lastTap_ = rt.now();
  playSound(buttonSound_);
  const GameInvite invite = banner->invite;
  remove(banner);
  services_.tcpClient.stopTCPClient();
  // The invitation and the guest role are stored before any scene change is asked for, so the next
  // scene can read them.
  state_.gameInviteData = invite;
  state_.gameInvites.erase(invite.playerId);
  state_.gameType = GameType::CustomGuest;
  auto& scenes = services_.engine.scenes();
  if (scenes.current() != "playMenu") {
    goToDiscarding(scenes, "playMenu");
    // Drops the step to the lobby left from an earlier tap, so that one is pending at most.
    owner_.cancel(toLobby_);
    toLobby_ = owner_.after(kToLobbyMs, [this] {
      // Only while the play menu is still on screen and this is still the guest's game.
      auto& s = services_.engine.scenes();
      if (s.current() != "playMenu" || state_.gameType != GameType::CustomGuest) return;
      s.goTo("lobbyCustomPlay");
    });
  } else {
    scenes.goTo("lobbyCustomPlay");
    scenes.discard("playMenu");
  }
  return true;
}

void Banners::showChallenge(const nlohmann::json& message) {
  // Stays set until the fade-out has completed.
  state_.showingDailyChallange = true;
  auto& stage = services_.engine.stage();
  challenge_ = stage.newGroup(&layer());
  challenge_->name = "challengeBanner";
  challenge_->x = eng::Stage::kWidth / 2;
  challenge_->y = 20;
  challenge_->alpha = 0;
  stage.newImage(challenge_.get(), kChallengeImage, 240, 40);
  auto coin = stage.newImage(challenge_.get(), kCoinImage, 24, 24);
  coin->x = -100;
  // The amount may be an integer or text, which is capped as it comes from the server; with
  // anything else the title stands alone after a space.
  std::string coins;
  if (const auto* c = fields::member(message, "c")) {
    if (auto n = fields::integer(*c)) coins = std::to_string(*n);
    else if (c->is_string()) coins = capServerText(c->get_ref<const std::string&>());
  }
  const std::string title = services_.localized.get(fields::shownText(message, "h").value_or(""));
  // The words fill the banner right of the coin; a long title is drawn smaller to fit there.
  const double left = coin->x + coin->width() / 2 + kChallengeGap, right = 240.0 / 2 - kChallengeGap;
  // With the coin 24 wide, left is -88 + gap and right is 120 - gap, so the text is centred at 16
  // whatever the gap, and has 208 - 2 * gap to fit in.
  auto text = stage.newText(challenge_.get(), coins + " " + title, (left + right) / 2, 0, services_.font, fontSize_);
  text->fitWidth(right - left);
  text->color = kTextColor;
  text->name = "challengeBannerText";
  // Looked up with find, since operator[] would add an empty entry when the sound isn't loaded.
  if (auto it = state_.sounds.find("challangeCompleted"); it != state_.sounds.end()) playSound(it->second);
  owner_.tween(*challenge_, eng::TweenSpec{.alpha = 1, .timeMs = kFadeInMs});
  owner_.after(kChallengeStayMs, [this] {
    if (!challenge_) return;
    eng::TweenSpec out{.alpha = 0, .timeMs = kFadeOutMs};
    out.onComplete = [this] {
      if (challenge_) challenge_->removeSelf();
      challenge_.reset();
      state_.showingDailyChallange = false;
    };
    owner_.tween(*challenge_, out);
  });
}

void Banners::playSound(eng::SoundId sound) {
  // The setting is read for each sound, so a change applies from the next one.
  if (sound && services_.database.getSound() == 1) services_.engine.audio().play(sound);
}

}  // namespace game
