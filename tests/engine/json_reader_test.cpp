/*
 * Checks that the plain and the key-ordered JSON readers accept and refuse the same nesting
 * depths, and that bad text gives an empty optional instead of an exception.
 */
#include "engine/core/json_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A depth of 3 gives [[[]]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, NestingIsTakenUpToTheLimitAndRefusedPastIt) {
  struct Case {
    int depth;
    bool read;
  };
  // The default limit is 64, so 65 is the first depth refused. The huge depths would exhaust the
  // stack of a reader that recursed without a limit.
  for (const Case c : {Case{1, true}, Case{64, true}, Case{65, false}, Case{150000, false},
                       Case{500000, false}}) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(eng::readJson(nested(c.depth)).has_value(), c.read);
    EXPECT_EQ(eng::readOrderedJson(nested(c.depth)).has_value(), c.read);
  }
  // Objects count like arrays, and a deep member anywhere refuses the whole document.
  std::string deepObject = "{\"m\":\"r\",\"x\":";
  // The outer object and these 64 make 65 levels: one too many by default, but accepted when the
  // limit is given as 65.
  for (int i = 0; i < 64; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(64, '}') + "}";
  EXPECT_FALSE(eng::readJson(deepObject).has_value());
  EXPECT_TRUE(eng::readJson(deepObject, 65).has_value());
}

TEST(JsonReader, ReadsOrdinaryDocumentsAndRefusesWhatIsNotJson) {
  const auto value = eng::readOrderedJson(R"({"m":"r","b":[1,2,{"c":"d"}],"a":1})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->dump(), R"({"m":"r","b":[1,2,{"c":"d"}],"a":1})");  // key order kept
  EXPECT_EQ(eng::readJson("  7 ")->get<int>(), 7);
  for (const char* bad : {"", "{", "{\"a\":1", "[1,]", "{\"a\":1} x", "\xff", "nul"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(eng::readJson(bad).has_value());
    EXPECT_FALSE(eng::jsonWithinDepth(bad));
  }
}

}  // namespace
