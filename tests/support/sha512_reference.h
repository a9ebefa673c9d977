#pragma once
// SHA-512 as lower-case hexadecimal, computed straight with OpenSSL: the known answer tests
// compare the game's digests against.
#include <openssl/evp.h>

#include <string>

namespace twtest {

inline std::string sha512HexOpenSsl(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha512(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += digits[md[i] >> 4];
    out += digits[md[i] & 15];
  }
  return out;
}

}  // namespace twtest
