// Game lines and datagrams: one line from the game server (or one datagram), read as the game
// link and the datagram channel read it, then through every reader of the game messages and the
// field helpers they share.
#include <string>

#include "engine/core/json_reader.h"
#include "fuzz_input.h"
#include "net/game_messages.h"
#include "net/message_fields.h"

namespace fields = game::fields;
namespace gamemsg = game::gamemsg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = eng::readJson(twfuzz::text(data, size));
  if (!parsed || !parsed->is_object()) return 0;
  const nlohmann::json& m = *parsed;
  (void)gamemsg::code(m);
  (void)gamemsg::readJoinChallenge(m);
  if (auto offer = gamemsg::readUdpOffer(m); offer && (offer->port < 1 || offer->port > 65535)) __builtin_trap();
  (void)gamemsg::readLobbyUpdate(m);
  (void)gamemsg::readStart(m);
  (void)gamemsg::readServerVersion(m);
  (void)gamemsg::readCountdown(m);
  (void)gamemsg::readGameCreated(m);
  (void)gamemsg::readJoinRefused(m);
  (void)gamemsg::readChat(m);
  (void)gamemsg::readChatHistory(m);
  (void)gamemsg::readStatus(m);
  (void)gamemsg::readHit(m);
  (void)gamemsg::readFinish(m);
  (void)gamemsg::readPickUp(m);
  (void)gamemsg::readPlayerLeft(m);
  (void)gamemsg::readGameStats(m);
  for (const auto& [key, value] : m.items()) {
    (void)gamemsg::readRacerStatus(value);
    (void)gamemsg::readPowerUpUse(value);
    (void)gamemsg::readHitReport(value);
    (void)fields::integer(value);
    (void)fields::text(m, key);
    (void)fields::number(m, key);
    (void)fields::integer(m, key);
    (void)fields::boolean(m, key);
    (void)fields::object(m, key);
    (void)fields::list(m, key);
  }
  // The challenge answer is built from outside text.
  if (auto challenge = gamemsg::readJoinChallenge(m))
    (void)gamemsg::challengeAnswer(challenge->c, challenge->digestMethod,
                                   "012345678901234567890123456789012345678901234567890");
  return 0;
}
