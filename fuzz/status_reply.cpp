// The status page's reply (the servers' outage notice): the body as the status check reads it.
#include "data/records.h"
#include "engine/core/runtime.h"
#include "engine/net/http_client.h"
#include "fuzz_input.h"
#include "net/http_reserve_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eng::Runtime* runtime = new eng::Runtime();
  static eng::HttpClient* http = new eng::HttpClient(*runtime);
  game::ErrorTable errors;
  game::HttpReserveClient status(*http, "http://127.0.29.1:1/status.html", errors);
  status.apply(std::string(twfuzz::text(data, size)));
  return 0;
}
