#pragma once
// Self-signed certificates made with OpenSSL: a fresh P-256 key and a certificate that is its own
// issuer and is marked as a CA, so a client can trust it as its one root. The servers program keeps
// its certificate in its data folder and makes a new one when the kept one is about to expire or
// doesn't name the address served; the tests make theirs in memory.
#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tws {

class Certificate {
 public:
  // altNames in OpenSSL's form ("IP:127.0.0.1", "DNS:localhost"); the first, without its prefix,
  // is also the subject's common name. Valid from an hour ago for `validSeconds`. Throws
  // std::invalid_argument without a name, std::runtime_error when OpenSSL fails.
  explicit Certificate(std::vector<std::string> altNames = {"IP:127.0.0.1"},
                       long validSeconds = 24 * 3600);
  ~Certificate();
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;

  // A certificate and key read from PEM files; null when either can't be read or they don't
  // belong together.
  static std::unique_ptr<Certificate> load(const std::filesystem::path& certFile,
                                           const std::filesystem::path& keyFile);

  X509* certificate() const { return cert_; }
  EVP_PKEY* key() const { return key_; }

  std::string certificatePem() const;
  std::string keyPem() const;  // unencrypted PKCS#8
  // Writes the certificate as PEM (a trust root for a client); false when it can't be written.
  bool writeCertificate(const std::string& file) const;

  // Whether it is still valid `seconds` from now.
  bool validFor(long seconds) const;
  // Whether it names this IPv4 address among its alternative names.
  bool namesAddress(const std::string& ipv4) const;

 private:
  struct Empty {};
  explicit Certificate(Empty) {}
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

// The servers program's certificate in `dir` (certificate.pem, and certificate-key.pem, 0600):
// the kept one while it is valid for another day and names `address`, else a new one for
// IP:address and DNS:localhost valid for 90 days, written there. Null with `error` set when no
// certificate can be had.
std::unique_ptr<Certificate> serverCertificate(const std::filesystem::path& dir,
                                               const std::string& address, std::string& error);
inline std::filesystem::path certificateFile(const std::filesystem::path& dir) {
  return dir / "certificate.pem";
}

// A TLS server context (TLS 1.2 and later) presenting the certificate; null on failure.
SSL_CTX* makeServerContext(const Certificate& cert);

}  // namespace tws
