#pragma once
// A stand-in HTTP(S) server for tests, over cpp-httplib: listens on 127.0.0.1 at a free port on
// its own threads, records every request (method, raw target, body, content type, byte for byte)
// and answers with the reply scripted for the request's path (404 and an empty body when none is).
// The TLS flavour serves a self-signed certificate for 127.0.0.1 made when it starts
// (support/test_certificate.h).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace twtest {

class TestCertificate;

struct HttpPeerRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;
  std::string body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;  // every field as received
};

struct HttpPeerReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  int delayMs = 0;  // the answer waits this long (ended early when the peer stops)
  std::vector<std::pair<std::string, std::string>> headers;  // extra fields (a Location, say)
};

class HttpPeer {
 public:
  enum class Transport { Plain, Tls };
  explicit HttpPeer(Transport transport = Transport::Plain);
  ~HttpPeer();
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https) followed by target.
  std::string url(std::string_view target) const;

  void reply(const std::string& path, HttpPeerReply r);
  // Answers every request through the responder instead of the path table. It runs on the peer's
  // threads, after the request is recorded, and may block (until the peer's owner lets it go).
  using Responder = std::function<HttpPeerReply(const HttpPeerRequest&)>;
  void respond(Responder responder);
  std::vector<HttpPeerRequest> requests() const;
  bool waitForRequests(size_t count, int timeoutMs = 3000) const;

  // TLS only: writes the server's certificate as PEM (a trust root for the client); false when
  // plain or the file can't be written.
  bool writeCertificate(const std::string& file) const;

 private:
  std::unique_ptr<TestCertificate> tls_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, HttpPeerReply> replies_;
  Responder responder_;
  std::vector<HttpPeerRequest> requests_;
  std::thread thread_;
};

}  // namespace twtest
