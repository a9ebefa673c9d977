#pragma once
// Loopback addresses for peers on fixed ports: each test binds its peers to its own 127.0.N.x, so
// a fixed port holds and tests run in parallel. Each group of tests keeps to its own N.
#include <string>

namespace twtest {

inline std::string loopbackAddress(int n, int x) { return "127.0." + std::to_string(n) + "." + std::to_string(x); }

}  // namespace twtest
