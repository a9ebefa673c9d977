/*
 * Turns suspend, resume and exit events into closing and restarting the network links, choosing by
 * the name of the current scene. install registers one listener that feeds onSystemEvent;
 * uninstall undoes it, from exit or from the destructor. Resuming in a lobby or the chat also
 * raises an alert whose answer leads to the play menu. The suspendAlert flag in the shared app
 * context spans those two steps: it is set when the alert goes up and cleared once it is answered.
 */
#include "app/system_events.h"

#include <cstdio>

#include "net/comm.h"
#include "net/tcp_client.h"
#include "net/tcp_social.h"
#include "scenes/entry/lib_facebook.h"

namespace game {

namespace {
bool isLobbyOrChat(const std::string& scene) {
  return scene == "lobbyQuickPlay" || scene == "lobbyCustomPlay" || scene == "customplay" ||
         scene == "chatScene";
}
}  // namespace

SystemEvents::SystemEvents(AppContext& app) : app_(app) {}

// The listener and the error handler both capture this, so they must be gone before the object is.
SystemEvents::~SystemEvents() { uninstall(); }

void SystemEvents::install() {
  if (listener_) return;
  listener_ = app_.engine.system().addListener([this](eng::SystemEvent e) { onSystemEvent(e); });
  if (app_.globals.isAndroid) {
    errorHandler_ = true;
    app_.engine.runtime().setErrorHandler([this](const std::exception& error) {
      std::printf("unhandled error: %s\n", error.what());
      // A draw of 4 or more returns true, a draw of 1 to 3 returns false.
      if (app_.engine.runtime().random().between(1, 10) > 3) {
        std::printf("supprees error\n");
        return true;
      }
      std::printf("show error\n");
      return false;
    });
  }
}

void SystemEvents::uninstall() {
  // Each part is undone only if it is set, so the destructor can call this again after exit has.
  if (errorHandler_) {
    app_.engine.runtime().setErrorHandler(nullptr);
    errorHandler_ = false;
  }
  if (listener_) {
    app_.engine.system().removeListener(listener_);
    listener_ = {};
  }
}

void SystemEvents::onSystemEvent(eng::SystemEvent e) {
  switch (e) {
    case eng::SystemEvent::ApplicationStart: break;
    case eng::SystemEvent::ApplicationSuspend: suspend(); break;
    case eng::SystemEvent::ApplicationResume: resume(); break;
    case eng::SystemEvent::ApplicationExit: exit(); break;
  }
}

void SystemEvents::closeBothLinks() {
  if (!app_.comm || !app_.playerInfo) return;
  if (app_.tcpSocial) app_.comm->stopTCPSocial();
  if (app_.tcpClient) app_.tcpClient->stopTCPClient();
}

void SystemEvents::closeSocialLink() {
  if (app_.comm && app_.playerInfo && app_.tcpSocial) app_.comm->stopTCPSocial();
}

void SystemEvents::suspend() {
  const std::string& scene = app_.engine.scenes().current();
  if (scene == "earnCoins") {
    std::printf("keep connection open\n");
  } else if (scene == "gamePlay") {
    // The game connection stays up during play; only the social link is closed.
    closeSocialLink();
  } else {
    closeBothLinks();
  }
}

void SystemEvents::resume() {
  if (!app_.comm || !app_.tcpSocial) return;
  // The name is copied before the link restarts, so the choices below rest on the scene the player
  // came back to.
  const std::string scene = app_.engine.scenes().current();
  if (scene == "earnCoins") return;
  app_.comm->startSocialTCP([](const CommReply&) {});
  if (scene == "facebookScene") {
    if (app_.facebookCallback) app_.facebookCallback();
  } else if (scene == "syncDevicesScene") {
    if (app_.syncDevicesCallback) app_.syncDevicesCallback();
  } else if (isLobbyOrChat(scene)) {
    raiseResumeAlert();
  }
}

void SystemEvents::raiseResumeAlert() {
  if (app_.suspendAlert) return;
  app_.suspendAlert = true;
  const Localized& l = *app_.localized;
  resumeAlert_ = app_.engine.alerts().show(l.get("Disconnected"), l.get("YouSuspended"), {l.get("Ok")},
                                            // Closed any other way (the back key), it acts as its button:
                                            // otherwise suspendAlert would stay set for the rest of the run.
                                            [this](const eng::AlertResult&) { answerResumeAlert(); });
}

void SystemEvents::answerResumeAlert() {
  auto& scenes = app_.engine.scenes();
  // Both names are read before goTo changes the current scene. With the chat open over customplay,
  // the player lands on playMenu and both chatScene and customplay are discarded.
  const std::string current = scenes.current();
  const std::string previous = scenes.previous();
  scenes.goTo("playMenu");
  // Only a lobby or the chat is thrown away (with the lobby under the chat); never the play menu,
  // which may be what was on screen by the time the alert was answered.
  if (isLobbyOrChat(current)) {
    scenes.discard(current);
    if (current == "chatScene" && (previous == "customplay" || previous == "lobbyCustomPlay"))
      scenes.discard(previous);
  }
  app_.suspendAlert = false;
}

void SystemEvents::exit() {
  const std::string& scene = app_.engine.scenes().current();
  if (!scene.empty() && app_.analytics) app_.analytics->logEvent("Exit application with scene - " + scene);
  closeBothLinks();
  for (auto& [name, sound] : app_.gameDataTable.sounds) app_.engine.audio().release(sound);
  // The released sounds leave the table too, so nothing can look them up afterwards.
  app_.gameDataTable.sounds.clear();
  uninstall();
}

}  // namespace game
