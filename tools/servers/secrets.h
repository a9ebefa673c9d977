#pragma once
// Passwords and tokens of the stand-in servers: random bytes from OpenSSL, SHA-256 and SHA-512,
// PBKDF2 and a
// comparison that takes the same time wherever two values differ.
#include <cstddef>
#include <string>
#include <string_view>

namespace tws {

// `n` random bytes from OpenSSL's generator; throws when it has none to give.
std::string randomBytes(size_t n);
std::string hexOf(std::string_view bytes);   // lower-case
std::string sha256(std::string_view bytes);  // the 32-byte digest
std::string sha512(std::string_view bytes);  // the 64-byte digest; empty when OpenSSL fails
// PBKDF2-HMAC-SHA256 of the password with the salt, a 32-byte key.
std::string passwordHash(std::string_view password, std::string_view salt);
constexpr int kPasswordIterations = 100000;
bool sameBytes(std::string_view a, std::string_view b);

}  // namespace tws
