/*
 * Wraps OpenSSL's generator, digests and key derivation in functions that pass raw bytes as
 * strings; hexOf() makes them printable.
 */
#include "servers/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tws {

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // A size of 0 returns an empty string without asking OpenSSL.
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no random bytes");
  return out;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned char, since a negative char would shift to a negative index. 0xAF gives "af".
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// The digest of `bytes`; empty when OpenSSL fails.
std::string digestOf(std::string_view bytes, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

// Throws where sha512() returns an empty string, so a caller never stores or compares an empty
// digest.
std::string sha256(std::string_view bytes) {
  std::string digest = digestOf(bytes, EVP_sha256());
  if (digest.empty()) throw std::runtime_error("SHA-256 failed");
  return digest;
}

std::string sha512(std::string_view bytes) { return digestOf(bytes, EVP_sha512()); }

std::string passwordHash(std::string_view password, std::string_view salt) {
  // The size of key sets how many bytes are derived. Changing it or the iteration count makes
  // earlier hashes no longer match.
  std::string key(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kPasswordIterations, EVP_sha256(),
                        static_cast<int>(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return key;
}

bool sameBytes(std::string_view a, std::string_view b) {
  // The sizes come first because CRYPTO_memcmp() reads the same count from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tws
