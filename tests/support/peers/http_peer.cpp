#include "support/peers/http_peer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace twtest {

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 (subject and IP alternative name).
struct HttpPeer::Tls {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  Tls() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    if (!key || !cert) throw std::runtime_error("HttpPeer: cannot make a key");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      if (ext) X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("HttpPeer: cannot sign");
  }
  ~Tls() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

HttpPeer::HttpPeer(Transport transport) {
  if (transport == Transport::Tls) {
    tls_ = std::make_unique<Tls>();
    server_ = std::make_unique<httplib::SSLServer>(tls_->cert, tls_->key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // One request a connection, so stopping never waits for an idle keep-alive connection.
  server_->set_keep_alive_max_count(1);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    HttpPeerReply r{404, "", "text/plain", 0};
    {
      std::lock_guard lock(mu_);
      requests_.push_back({req.method, req.target, req.path, req.body, req.get_header_value("Content-Type")});
      auto it = replies_.find(req.path);
      if (it != replies_.end()) r = it->second;
      cv_.notify_all();
    }
    if (r.delayMs > 0) {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, std::chrono::milliseconds(r.delayMs), [this] { return stopping_.load(); });
    }
    res.status = r.status;
    res.set_content(r.body, r.contentType.c_str());
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Patch(".*", handler);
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
    stopping_ = true;
    cv_.notify_all();
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpPeer::url(std::string_view target) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(target);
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
  return cv_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                        [&] { return requests_.size() >= count; });
}

bool HttpPeer::writeCertificate(const std::string& file) const {
  if (!tls_) return false;
  FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return false;
  bool ok = PEM_write_X509(f, tls_->cert) == 1;
  return std::fclose(f) == 0 && ok;
}

}  // namespace twtest
