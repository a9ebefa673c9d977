// Social lines and the messaging layer's dispatch: each line of the input, read as the social
// link reads a line (not JSON or not an object: the corrupt notice), handed to the dispatcher of
// the started app, then one frame.
#include "app_fixture.h"
#include "engine/core/json_reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static twfuzz::AppFixture* fixture = new twfuzz::AppFixture();  // lives as long as the process
  for (const std::string& line : twfuzz::lines(twfuzz::text(data, size))) {
    auto value = eng::readJson(line);
    if (value && value->is_object())
      fixture->comm().dispatch(*value);
    else
      fixture->comm().dispatch(nlohmann::json{{"corrupt", true}});
  }
  fixture->settle();
  // The account may have been signed out by a refused login: sign it in again for the next input.
  if (!fixture->ctx().playerInfo) fixture->ctx().playerInfo = game::PlayerInformation{42, "ada", "s3cret-token"};
  return 0;
}
