/*
 * Runs a cpp-httplib server on its own thread and sends every supported method through one
 * handler, which records the request, picks a reply and may delay it. Tests script replies and
 * read the record from other threads, so both are kept under mu_, and cv_ announces new requests
 * and the stop.
 */
#include "support/peers/http_peer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "support/test_certificate.h"

namespace twtest {

HttpPeer::HttpPeer(Transport transport) {
  if (transport == Transport::Tls) {
    tls_ = std::make_unique<TestCertificate>();
    server_ = std::make_unique<httplib::SSLServer>(tls_->certificate(), tls_->key());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // One request a connection, so stopping never waits for an idle keep-alive connection.
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    HttpPeerReply r{404, "", "text/plain", 0, {}};
    HttpPeerRequest q{req.method, req.target, req.path, req.body, req.get_header_value("Content-Type"), {}};
    for (const auto& [name, value] : req.headers) q.headers.emplace_back(name, value);
    Responder respond;
    {
      // Recording and choosing share one lock, and the reply and responder are copied out. The
      // responder then runs without mu_, so it may block while other requests are served and
      // requests() is read.
      std::lock_guard lock(mu_);
      requests_.push_back(q);
      auto it = replies_.find(req.path);
      if (it != replies_.end()) r = it->second;
      respond = responder_;
      cv_.notify_all();
    }
    // A responder replaces whatever the path table gave, the 404 included.
    if (respond) r = respond(q);
    if (r.delayMs > 0) {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, std::chrono::milliseconds(r.delayMs), [this] { return stopping_.load(); });
    }
    res.status = r.status;
    for (const auto& [name, value] : r.headers) res.set_header(name, value);
    res.set_content(r.body, r.contentType.c_str());
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Patch(".*", handler);
  // Binding before the thread starts means the port is known, and url() usable, once the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("HttpPeer: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the server runs; wait for it (bounded).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpPeer::~HttpPeer() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so a delayed answer can't check the flag and then miss the wake-up; stop()
    // would otherwise sit out the whole delay.
    stopping_ = true;
    cv_.notify_all();
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpPeer::url(std::string_view target) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void HttpPeer::respond(Responder responder) {
  std::lock_guard lock(mu_);
  responder_ = std::move(responder);
}

void HttpPeer::reply(const std::string& path, HttpPeerReply r) {
  std::lock_guard lock(mu_);
  replies_[path] = std::move(r);
}

std::vector<HttpPeerRequest> HttpPeer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool HttpPeer::waitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock lock(mu_);
  // The count covers all requests since the peer started, not those since this call.
  return cv_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                        [&] { return requests_.size() >= count; });
}

bool HttpPeer::writeCertificate(const std::string& file) const {
  // A plain peer has no tls_, which gives false before the file is touched.
  return tls_ && tls_->writeCertificate(file);
}

}  // namespace twtest
