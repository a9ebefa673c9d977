#include "servers/game_wire.h"

#include "net/message_fields.h"

namespace tws::gamewire {

using nlohmann::json;
namespace fields = game::fields;

namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<json> parseObject(std::string_view bytes) {
  json m = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (!m.is_object()) return std::nullopt;
  return m;
}

// The hand-built lines with their bare word put in quotes; nullopt when the line is none of them.
std::optional<std::string> quoteBareWord(std::string_view line) {
  constexpr std::string_view code = R"({"m":)";
  constexpr std::string_view chat = R"({"m":"o","n":)";
  constexpr std::string_view text = R"(,"t":)";
  if (line.starts_with(chat) && line.size() > chat.size() && line[chat.size()] != '"') {
    size_t end = chat.size();
    while (end < line.size() && (asciiLetter(line[end]) || asciiDigit(line[end]))) ++end;
    if (end == chat.size() || line.substr(end, text.size()) != text) return std::nullopt;
    std::string out(chat);
    out += '"';
    out += line.substr(chat.size(), end - chat.size());
    out += '"';
    out += line.substr(end);
    return out;
  }
  if (line.starts_with(code) && line.size() > code.size() + 1 && asciiLetter(line[code.size()]) &&
      (line[code.size() + 1] == ',' || line[code.size() + 1] == '}')) {
    std::string out(code);
    out += '"';
    out += line[code.size()];
    out += '"';
    out += line.substr(code.size() + 1);
    return out;
  }
  return std::nullopt;
}

std::string dump(const json& m) { return m.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::optional<json> readClientLine(std::string_view line) {
  if (auto m = parseObject(line)) return m;
  if (auto quoted = quoteBareWord(line)) return parseObject(*quoted);
  return std::nullopt;
}

std::optional<Join> readJoin(const json& message) {
  auto u = fields::text(message, "u");
  auto p = fields::integer(message, "p");
  auto m = fields::text(message, "m");
  if (!u || !p || !m) return std::nullopt;
  Join j{*u, *p, *m, fields::integer(message, "g"), fields::text(message, "c"), std::nullopt};
  if (const json* a = fields::list(message, "a"); a && a->size() == 4) {
    std::array<int64_t, 4> ids{};
    bool whole = true;
    for (size_t k = 0; k < 4; ++k) {
      auto id = fields::integer((*a)[k]);
      whole = whole && id.has_value();
      ids[k] = id.value_or(0);
    }
    if (whole) j.a = ids;
  }
  return j;
}

std::string lobbyUpdate(const std::vector<LobbyEntry>& players, const std::optional<std::array<int64_t, 2>>& maps,
                        std::optional<int64_t> t) {
  json list = json::array();
  for (const LobbyEntry& p : players) list.push_back({{"n", p.n}, {"v", p.v}, {"a", p.a}});
  json m = {{"players", std::move(list)}};
  if (maps) m["maps"] = *maps;
  if (t) m["t"] = *t;
  return dump(m);
}

std::string challenge(std::string_view text) { return dump({{"m", "t"}, {"c", text}, {"v", 1}}); }
std::string udpOffer(int port) { return dump({{"m", "q"}, {"p", port}}); }
std::string gameCreated(int64_t gameId) { return dump({{"m", "b"}, {"g", gameId}}); }
std::string joinRefused(int reason) { return dump({{"m", "c"}, {"a", reason}}); }
std::string start(int64_t mapId) { return dump({{"mI", mapId}}); }
std::string countdown(std::string_view text) { return dump({{"countdownMessage", text}}); }
std::string playerLeft(int index) { return dump({{"m", "k"}, {"i", index}}); }
std::string chatLine(std::string_view name, std::string_view text) {
  return dump({{"m", "o"}, {"n", name}, {"t", text}});
}

std::string chatHistory(const std::vector<ChatRecord>& lines) {
  json l = json::array();
  for (const ChatRecord& c : lines) l.push_back({{"m", "o"}, {"n", c.n}, {"t", c.t}});
  return dump({{"m", "n"}, {"l", std::move(l)}});
}

std::string gameStats(const Stats& s) {
  return dump({{"m", "l"}, {"r", s.r}, {"dr", s.dr}, {"c", s.c}, {"dc", s.dc}, {"b", 0}});
}

}  // namespace tws::gamewire
