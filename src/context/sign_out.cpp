#include "context/sign_out.h"

#include <string>

#include "net/comm.h"
#include "net/scene_exit.h"
#include "net/tcp_client.h"

namespace game {

void signOutToStart(AppContext& app) {
  if (app.comm) {
    app.comm->stopTCPSocial();
    app.comm->forgetAccountRequests();
  }
  if (app.tcpClient) app.tcpClient->stopTCPClient();

  auto& scenes = app.engine.scenes();
  if (scenes.current() == "startScreen") return;  // a second sign-out in a row: nothing to leave
  if (scenes.current() != "mainMenu") scenes.discard("mainMenu");
  goToDiscarding(scenes, "startScreen");
}

}  // namespace game
