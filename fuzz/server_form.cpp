// The local account service's form reader: a POST body as the service decodes it, and the name
// rule its fields meet.
#include "fuzz_input.h"
#include "servers/accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(twfuzz::text(data, size));
  if (auto form = tws::Accounts::parseForm(body)) {
    for (const auto& [key, value] : *form) {
      (void)tws::Accounts::validName(key);
      (void)tws::Accounts::validName(value);
    }
  }
  return 0;
}
