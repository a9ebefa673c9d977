#include "scenes/entry/loading_scene.h"

#include "context/sign_out.h"
#include "avatar/power_up_sets.h"
#include "scenes/entry/lib_facebook.h"
#include "scenes/entry/menu_kit.h"

namespace game {

LoadingScene::LoadingScene(AppContext& app, std::shared_ptr<LoadingRuns> runs)
    : app_(app), runs_(std::move(runs)), visit_(app.engine) {}

std::string LoadingScene::soundFile(const std::string& key) {
  if (key == "challangeCompleted") return "sound/sfx_coins.wav";
  return "sound/sfx_" + key + ".wav";
}

void LoadingScene::createScene(eng::Group& view) {
  view_ = &view;
  auto& stage = app_.engine.stage();
  addBackground(app_, view, "images/gui/background/startScreen.png");
  auto frame = stage.newRect(&view, 240, 160, 200, 20);
  frame->fill = eng::Color{0, 0, 0, 0};
  frame->stroke = eng::Color{1, 1, 1, 1};
  frame->strokeWidth = 1;
  frame->name = "progressFrame";
  auto caption = stage.newText(&view, app_.localized->get("TarnwickGame"), 240, 320 * 0.7, app_.gameDataTable.font,
                               app_.localized->getFontSize());
  caption->color = eng::Color{1, 1, 1, 1};
  caption->name = "caption";
}

void LoadingScene::enterScene() {
  run_ = ++runs_->latest;
  madeSets1_ = madeSets2_ = madeSets3_ = madeSounds_ = false;
  // A new empty bar in place of the last visit's.
  if (bar_) bar_->removeSelf();
  bar_ = app_.engine.stage().newRect(view_, 140, 160, 0, 20);
  bar_->anchorX = 0;
  bar_->fill = eng::Color{1, 1, 1, 1};
  bar_->name = "progressBar";
  advanceBar(1);
  schedule(1);
}

void LoadingScene::advanceBar(int k) {
  eng::TweenSpec spec;
  spec.width = k * kBarStepPx;
  spec.timeMs = kBarTweenMs;
  visit_.tween(*bar_, spec);
}

void LoadingScene::schedule(int step) {
  nextStep_ = step;
  visit_.after(kStepMs, [this, step] { runStep(step); });
}

void LoadingScene::runStep(int step) {
  nextStep_ = 0;
  auto& scenes = app_.engine.scenes();
  switch (step) {
    case 1:
      reLogin();
      scenes.load("mainMenu");
      buildSets(1);
      break;
    case 2:
      buildSets(2);
      break;
    case 3:
      buildSets(3);
      break;
    case 4:
      loadSounds();
      break;
    default:
      // Only for the run on screen: a sign-out or a later sign-in has taken over otherwise.
      if (scenes.current() != "loadingScene" || run_ != runs_->latest) return;
      scenes.load("playMenu");
      scenes.goTo("mainMenu");
      return;
  }
  advanceBar(step + 1);
  schedule(step + 1);
}

void LoadingScene::reLogin() {
  if (!app_.database->getFacebookId() || !app_.facebook || app_.facebook->isLoggedIn()) return;
  AppContext* app = &app_;
  std::weak_ptr<Facebook> wrapper = app_.facebook;  // the app's life: the wrapper goes with it
  std::shared_ptr<LoadingRuns> runs = runs_;
  const uint64_t run = run_;
  app_.facebook->login({}, [app, wrapper, runs, run](const SocialEvent& e) {
    if (wrapper.expired() || runs->latest != run) return;
    if (e.phase == "login" && !e.isError) return;
    app->engine.alerts().show("Error", "Could not login with Facebook.", {"Ok"},
                              [app, wrapper, runs, run](const eng::AlertResult&) {
                                if (wrapper.expired() || runs->latest != run) return;
                                signOutToStart(*app);
                              });
  });
}

void LoadingScene::buildSets(int stage) {
  Animations& animations = *app_.gameDataTable.animations;
  SheetLoader& loader = app_.createSprite->loader();
  auto build = [&](std::initializer_list<PowerUpSet> sets) {
    for (PowerUpSet s : sets) buildPowerUpSet(s, loader, animations);
  };
  if (stage == 1) {
    build({PowerUpSet::MagnetUse, PowerUpSet::LightningBolt});
    madeSets1_ = true;
  } else if (stage == 2) {
    build({PowerUpSet::Shield, PowerUpSet::Trap});
    madeSets2_ = true;
  } else {
    build({PowerUpSet::BounceTrap, PowerUpSet::Armor, PowerUpSet::MagnetEffect});
    madeSets3_ = true;
  }
}

void LoadingScene::loadSounds() {
  eng::IAudio& audio = app_.engine.audio();
  auto& sounds = app_.gameDataTable.sounds;
  for (const char* key : kSoundKeys) {
    const eng::SoundId id = audio.load(soundFile(key));
    // A sound of an earlier sign-in is released (the engine halts it where it still plays).
    if (auto it = sounds.find(key); it != sounds.end() && it->second && it->second != id) audio.release(it->second);
    sounds[key] = id;
  }
  madeSounds_ = true;
}

void LoadingScene::finishRemainingWork() {
  if (!madeSets1_) buildSets(1);
  if (!madeSets2_) buildSets(2);
  if (!madeSets3_) buildSets(3);
  if (!madeSounds_) loadSounds();
}

void LoadingScene::exitScene() {
  // Left before the chain ended: what the race needs is made now; the steps go with the visit.
  if (nextStep_ != 0) finishRemainingWork();
  nextStep_ = 0;
  visit_.cancelAll();
}

void LoadingScene::destroyScene() {
  visit_.cancelAll();
  bar_.reset();
  view_ = nullptr;
}

}  // namespace game
