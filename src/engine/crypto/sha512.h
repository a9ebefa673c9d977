#pragma once
// SHA-512 of a byte string as lowercase hexadecimal text (128 characters).
#include <string>
#include <string_view>

namespace eng {

// Gives "" only if the digest cannot be computed at all (the crypto library failed).
std::string sha512Hex(std::string_view bytes);

}  // namespace eng
