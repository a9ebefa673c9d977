#include "net/tcp_social.h"

namespace game {

void TcpSocial::open(Receiver receiver) {
  if (open_) return;
  receiver_ = std::move(receiver);
  open_ = true;
  ++opens_;
}

void TcpSocial::close() {
  if (open_) ++closes_;
  open_ = false;
  receiver_ = nullptr;
}

}  // namespace game
