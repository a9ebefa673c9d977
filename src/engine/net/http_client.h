#pragma once
// Asynchronous HTTP(S) on the event loop. Requests run inside libcurl's multi interface, which the
// client drives without blocking from a frame listener of the loop while any request is open (and
// from nothing while idle). Each reply reaches its callback once, on the loop, never inside the
// call that made the request; a cancelled request never calls back, and destroying the client
// cancels everything it still holds. TLS peer and host verification are always on, and no
// redirect is ever followed: a 3xx is the reply, with its status and its Location header.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"

namespace eng {

// Header fields in the order they were sent or received: {name, value}, names as written.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  bool ok = false;     // a complete HTTP response arrived, whatever its status code (3xx too)
  long status = 0;     // the HTTP status code; 0 when no response arrived
  std::string body;    // the reply's bytes as received; empty when !ok
  std::string error;   // why no response arrived (for diagnostics); empty when ok
  HttpHeaders headers; // the final response's header fields, values trimmed; empty when !ok

  // The first field of that name (ASCII case-insensitive), or "" when there is none.
  std::string header(std::string_view name) const;
};

struct HttpRequestId {
  uint64_t value = 0;  // {} means none
  explicit operator bool() const { return value != 0; }
  bool operator==(const HttpRequestId&) const = default;
};

struct HttpRequest {
  std::string method = "GET";  // an HTTP method name, upper-case letters only
  std::string url;             // http:// or https:// only
  std::string body;            // sent when not empty (and always for POST)
  std::string contentType;     // the Content-Type header when not empty
  int timeoutMs = 0;           // 0: the client's default
  // Extra header fields. A name is an HTTP token; a value holds no CR, LF or NUL. A request with
  // any other field fails (asynchronously, ok false) without being sent.
  HttpHeaders headers;
};

struct HttpOptions {
  int timeoutMs = 30000;         // whole request, from the call to the last byte of the reply
  int connectTimeoutMs = 10000;  // name resolution and connect (and the TLS handshake)
  size_t maxReplyBytes = 1u << 20;  // a longer reply body is a transport failure (ok false)
  // Certificates (PEM) to trust instead of the system's store; empty: the system's store. When
  // set, only these are trusted (the system's file and directory are not read). For a private
  // test server; verification itself can't be turned off.
  std::string caFile;
};

class HttpClient {
 public:
  using Callback = std::function<void(const HttpReply&)>;

  explicit HttpClient(Runtime& rt, HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpRequestId get(std::string url, Callback done);
  HttpRequestId post(std::string url, std::string body, std::string contentType, Callback done);
  // Any method; a request that can't even start (bad method or address) still answers
  // asynchronously, with ok false.
  HttpRequestId request(HttpRequest req, Callback done);

  // The callback of that request is never called. Harmless for a finished, cancelled or null id,
  // and from inside any callback.
  void cancel(HttpRequestId id);
  void cancelAll();
  // Requests whose callback has not run yet.
  size_t pending() const { return open_.size() + ready_.size(); }

  // Moves the transfers on without waiting and delivers the replies that are complete. The frame
  // listener calls it every frame while requests are open; tests may call it directly.
  void poll();

  const HttpOptions& options() const { return options_; }

 private:
  struct Transfer;
  struct Ready {
    uint64_t id;
    Callback done;
    HttpReply reply;
  };
  Runtime& rt_;
  HttpOptions options_;
  void* multi_ = nullptr;  // CURLM*, kept out of this header
  std::map<uint64_t, std::unique_ptr<Transfer>> open_;
  std::deque<Ready> ready_;
  uint64_t nextId_ = 1;
  ListenerId listener_;
  bool polling_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  void fail(uint64_t id, Callback done, std::string error);
  void finish(Transfer& t, int curlCode);
  void release(Transfer& t);
  void keepPolling();
};

// Percent-encoding of a text for a URL query or a form value: ASCII letters, digits and "-._~"
// stay, every other byte (UTF-8 bytes one by one) becomes %XX with upper-case hex digits.
std::string urlEncode(std::string_view text);

}  // namespace eng
