#include "app/sign_out.h"

#include <string>

#include "net/comm.h"
#include "net/tcp_client.h"

namespace game {

void signOutToStart(AppContext& app) {
  if (app.comm) {
    app.comm->stopTCPSocial();
    app.comm->forgetAccountRequests();
  }
  if (app.tcpClient) app.tcpClient->stopTCPClient();

  auto& scenes = app.engine.scenes();
  const std::string from = scenes.current();
  if (from == "startScreen") return;
  const std::string under = scenes.previous();
  scenes.goTo("startScreen");
  // A lobby kept alive under the chat or the add-friend scene lives only for the way back to it.
  const bool lobbyUnder = (from == "chatScene" || from == "addFriend") &&
                          (under == "customplay" || under == "lobbyCustomPlay");
  for (const std::string& name : {std::string("mainMenu"), from, lobbyUnder ? under : std::string()}) {
    if (!name.empty() && name != "startScreen" && name != scenes.current() && scenes.exists(name))
      scenes.discard(name);
  }
}

}  // namespace game
