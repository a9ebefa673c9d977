/*
 * Parses JSON text in two passes. The first streams through the text with a handler that counts
 * open objects and arrays, and fails on broken syntax or on nesting past the limit. Only text that
 * passes is parsed again into a value, so both kinds of failure reach the caller as an empty
 * optional. One template serves the plain and the key-order-keeping type.
 */
#include "engine/core/json_reader.h"

#include <cstddef>
#include <string>

namespace eng {
namespace {

// A SAX pass that builds nothing: it only follows the nesting and stops at the first level past
// the limit (returning false ends the parse at once).
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DepthCheck(int maxDepth) : maxDepth_(maxDepth) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // With a limit of 2, "[[1]]" reaches depth 2 and passes; the third bracket of "[[[1]]]" makes it
  // 3 and ends the parse.
  bool enter() { return ++depth_ <= maxDepth_; }
  bool leave() {
    --depth_;
    return true;
  }

  int maxDepth_;
  int depth_ = 0;
};

template <typename Json>
std::optional<Json> read(std::string_view text, int maxDepth) {
  if (!jsonWithinDepth(text, maxDepth)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse comes back as a discarded value instead of a throw.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

bool jsonWithinDepth(std::string_view text, int maxDepth) {
  DepthCheck check(maxDepth);
  return nlohmann::json::sax_parse(text.begin(), text.end(), &check,
                                   nlohmann::json::input_format_t::json, /*strict=*/true);
}

std::optional<nlohmann::json> readJson(std::string_view text, int maxDepth) {
  return read<nlohmann::json>(text, maxDepth);
}

std::optional<nlohmann::ordered_json> readOrderedJson(std::string_view text, int maxDepth) {
  return read<nlohmann::ordered_json>(text, maxDepth);
}

}  // namespace eng
