#pragma once
// Certificates for the tests' TLS stand-ins, made at test time: a fresh P-256 key and a
// self-signed certificate (its own issuer, marked as a CA, so a client can trust it as a root)
// valid from an hour ago for a day. The servers program makes its own with the same code.
// Nothing is read from or written to disk unless asked.
#include <string>
#include <utility>
#include <vector>

#include "servers/certificate.h"

namespace twtest {

class TestCertificate : public tws::Certificate {
 public:
  // altNames in OpenSSL's form ("IP:127.0.0.1", "DNS:localhost"); the first, without its prefix,
  // is also the subject's common name.
  explicit TestCertificate(std::vector<std::string> altNames = {"IP:127.0.0.1"})
      : Certificate(std::move(altNames)) {}
};

}  // namespace twtest
