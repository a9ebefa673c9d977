/*
 * A note counts even before printing; the line is built whole, written once and flushed.
 */
#include "servers/strict.h"

#include <cstdio>
#include <string>

namespace tws {

void StrictLog::note(std::string_view what) {
  if (!on_) return;
  ++count_;
  const std::string line = std::string("strict: ") + server_ + " " + std::string(what) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tws
