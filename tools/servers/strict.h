#pragma once
// Strict reading (--strict): every line, datagram and form a client sends that is not in the form
// the game's protocol gives it (field names and types; the hand-built lines and the keep-alive
// byte for byte; LF line ends only; the account form's field order and encoding) is counted and
// named in one console line, "strict: <server> <what>", and still handled as it would be without
// the option wherever it can be. The texts name the form, never what the client sent in it.
#include <cstdint>
#include <string_view>

namespace tws {

class StrictLog {
 public:
  StrictLog(bool on, const char* server) : on_(on), server_(server) {}
  bool on() const { return on_; }
  // Counts and prints the one line when strict reading is on.
  void note(std::string_view what);
  uint64_t count() const { return count_; }

 private:
  bool on_;
  const char* server_;
  uint64_t count_ = 0;
};

}  // namespace tws
