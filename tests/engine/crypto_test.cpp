/*
 * Checks eng::sha512Hex against known SHA-512 digests and shows that it hashes the whole string by
 * its length.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/crypto/sha512.h"

TEST(Sha512, KnownDigests) {
  struct Case { std::string input, hex; };
  // The long input is 112 bytes: with the padding byte and the 16-byte length it needs 129, so it
  // spills into a second 128-byte block.
  const Case cases[] = {
      {"abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {"",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
  };
  for (const Case& c : cases) EXPECT_EQ(eng::sha512Hex(c.input), c.hex) << '"' << c.input << '"';
}

TEST(Sha512, HashesEveryByteIncludingNul) {
  using namespace std::string_literals;
  // The s suffix keeps all three bytes; a plain literal would end at the NUL and hash as "a".
  const std::string withNul = "a\0b"s;
  EXPECT_NE(eng::sha512Hex(withNul), eng::sha512Hex("a"));
  EXPECT_EQ(eng::sha512Hex(withNul).size(), 128u);
}
