#pragma once
// Certificates for the tests' TLS stand-ins, made at test time with OpenSSL: a fresh P-256 key and
// a self-signed certificate (its own issuer, marked as a CA, so a client can trust it as a root)
// valid from an hour ago for a day. Nothing is read from or written to disk unless asked.
#include <openssl/types.h>

#include <string>
#include <vector>

namespace twtest {

class TestCertificate {
 public:
  // altNames in OpenSSL's form ("IP:127.0.0.1", "DNS:localhost"); the first, without its prefix,
  // is also the subject's common name.
  explicit TestCertificate(std::vector<std::string> altNames = {"IP:127.0.0.1"});
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate() const { return cert_; }
  EVP_PKEY* key() const { return key_; }

  std::string certificatePem() const;
  std::string keyPem() const;  // unencrypted PKCS#8
  // Writes the certificate as PEM (a trust root for a client); false when it can't be written.
  bool writeCertificate(const std::string& file) const;

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

}  // namespace twtest
