#include "net/comm.h"

#include "app/app_context.h"
#include "net/tcp_social.h"

namespace game {

Comm::Comm(AppContext& app) : app_(app) {
  auto it = app.gameDataTable.sounds.find("buttonSound");
  if (it != app.gameDataTable.sounds.end()) buttonSoundSlot_ = static_cast<int>(it->second.slot);
  if (app.localized) fontSize_ = app.localized->getFontSize();
}

bool Comm::startSocialTCP(Callback callback) {
  if (!app_.playerInfo) return false;
  callback_ = std::move(callback);
  if (app_.tcpSocial) app_.tcpSocial->open([this](const nlohmann::json& m) { dispatch(m); });
  return true;
}

void Comm::stopTCPSocial() {
  callback_ = nullptr;
  if (app_.tcpSocial) app_.tcpSocial->close();
}

void Comm::dispatch(const nlohmann::json& message) {
  if (auto cb = callback_) cb(message);
}

}  // namespace game
