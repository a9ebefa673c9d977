#include "net/tcp_client.h"

namespace game {

void TcpClient::stopTCPClient() {
  ++stops_;
  open_ = false;
}

}  // namespace game
