#pragma once
// What the local social-network SDK stand-in looks like on screen in the player's mode: while a
// login waits for the player, a full-screen panel on top of the overlay (above every scene, banner
// and alert) names itself as the stand-in's sign-in and offers "Continue" (sign in as the player
// kept in the data folder) and "Cancel" (the login is cancelled; so does the back key). The panel
// follows the stand-in once a frame.
#include <memory>
#include <string>

#include "engine/core/owner.h"
#include "engine/display/display_object.h"
#include "engine/services/social_sdk.h"

namespace eng {

class Engine;

class SocialSdkView {
 public:
  // The two buttons' centres and size, in content units.
  static constexpr double kContinueX = 160, kCancelX = 320, kButtonY = 230, kButtonW = 130, kButtonH = 40;

  SocialSdkView(Engine& engine, LocalSocialSdk& sdk, std::string font);
  ~SocialSdkView();
  SocialSdkView(const SocialSdkView&) = delete;
  SocialSdkView& operator=(const SocialSdkView&) = delete;

  // Brings the panel in line with the stand-in at once (the frame listener does it every frame).
  void sync();
  bool shown() const { return panel_ != nullptr; }

 private:
  Engine& engine_;
  LocalSocialSdk& sdk_;
  std::string font_;
  Owner owner_;
  std::shared_ptr<Group> panel_;
  ListenerId backKey_;

  void button(const std::string& name, const std::string& label, double x, void (LocalSocialSdk::*answer)());
};

}  // namespace eng
