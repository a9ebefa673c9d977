// Account replies: the account service's body, read as the account client reads it (a JSON
// object, else no reply), handed to the messaging layer's account dispatcher of the started app
// as the answer to a live request, then one frame.
#include "app_fixture.h"
#include "engine/core/json_reader.h"
#include "fuzz_input.h"
#include "net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static twfuzz::AppFixture* fixture = new twfuzz::AppFixture();  // lives as long as the process
  // A number past every one the layer handed out, so never one forgotten by a sign-out.
  static uint64_t request = uint64_t{1} << 40;
  auto& comm = fixture->comm();
  ++request;
  game::AccountResult result;
  result.action = "loginUser";
  result.pending.username = "ada";
  result.pending.email = "ada@example.com";
  result.pending.request = request;
  if (auto body = eng::readJson(twfuzz::text(data, size)); body && body->is_object()) result.reply = std::move(*body);
  comm.onAccountReply(result);
  fixture->settle();
  return 0;
}
