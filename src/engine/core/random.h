#pragma once
// Our own seeded generator (xoshiro256**), so results are the same on every standard library.
#include <cstdint>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { seed_(seed); }
  void seed(uint64_t s) { seed_(s); }
  uint64_t next();
  double uniform();               // [0, 1)
  int64_t between(int64_t lo, int64_t hi);  // lo..hi inclusive; lo when hi < lo
  int64_t upTo(int64_t n) { return between(1, n); }  // 1..n

 private:
  uint64_t s_[4]{};
  void seed_(uint64_t s);
};

}  // namespace eng
