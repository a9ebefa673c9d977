/*
 * Client bytes go through two separate passes here, and server messages are built as compact JSON.
 * The first pass turns a line into a JSON object, quoting a bare word if the line is not JSON as
 * it stands, and the typed readers take their fields from that object. The fault check goes back
 * to the raw bytes and compares them with the exact form for their code, so a line can read well
 * and still be at fault. It needs the first pass's result too, even an empty one. No state is kept
 * between calls.
 */
#include "servers/game_wire.h"

#include <set>

#include "engine/core/json_reader.h"
#include "servers/fields.h"
#include "servers/secrets.h"

namespace tws::gamewire {

using nlohmann::json;

namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// Arrays, numbers and other JSON values count as failures too, so callers can look up fields
// without checking for an object first.
std::optional<json> parseObject(std::string_view bytes) {
  std::optional<json> m = eng::readJson(bytes);  // nesting past the reader's limit reads as nothing
  if (!m || !m->is_object()) return std::nullopt;
  return m;
}

// The hand-built lines with their bare word put in quotes; nullopt when the line is none of them.
std::optional<std::string> quoteBareWord(std::string_view line) {
  // Each prefix ends exactly where the bare word starts, so the character at its size() is the
  // first of that word.
  constexpr std::string_view code = R"({"m":)";
  constexpr std::string_view chat = R"({"m":"o","n":)";
  constexpr std::string_view text = R"(,"t":)";
  if (line.starts_with(chat) && line.size() > chat.size() && line[chat.size()] != '"') {
    size_t end = chat.size();
    while (end < line.size() && (asciiLetter(line[end]) || asciiDigit(line[end]))) ++end;
    // The name must run straight into the text field: a space or any other character that is not a
    // letter or digit stops the scan early, and the line is refused. An empty name is refused as
    // well.
    if (end == chat.size() || line.substr(end, text.size()) != text) return std::nullopt;
    std::string out(chat);
    out += '"';
    out += line.substr(chat.size(), end - chat.size());
    out += '"';
    out += line.substr(end);
    return out;
  }
  // The size test covers both characters looked at below. One letter followed by a comma or brace
  // is taken, so {"m":e,"v":3} becomes {"m":"e","v":3}, while {"m":true} is left alone because r
  // follows the t. Any letter passes here; whether the code means something is decided later.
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

// The library's default handler throws on invalid UTF-8, which can arrive in a name or chat text;
// replace puts a substitute character there instead. Keys come out in alphabetical order, not in
// the order the builders list them.
std::string dump(const json& m) { return m.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::optional<json> readClientLine(std::string_view line) {
  // Plain JSON is tried first, so a well-formed line is never rewritten. A quoted line is parsed
  // again, so the rest of it must be valid JSON too.
  if (auto m = parseObject(line)) return m;
  if (auto quoted = quoteBareWord(line)) return parseObject(*quoted);
  return std::nullopt;
}

// Only u, p and m decide whether this is a join. A g, c or a that is absent or of the wrong type
// leaves its optional empty and the join still reads.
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
      // One bad entry spoils the whole list: [1,2,3,"x"] leaves a unset. The 0 filled in below for
      // such an entry is dropped along with the rest.
      whole = whole && id.has_value();
      ids[k] = id.value_or(0);
    }
    if (whole) j.a = ids;
  }
  return j;
}

namespace {

// The keys of an object, for comparing with the fields a form must have.
std::set<std::string> keysOf(const json& o) {
  std::set<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.insert(it.key());
  return keys;
}

bool allNumbers(const json& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!fields::number(o, k)) return false;
  return true;
}

enum class Record { Status, Finish, Use, Hit };

// The key sets must match exactly, so an extra field fails just as a missing one does, while the
// order of the fields does not matter.
bool recordOk(const json& o, Record kind) {
  switch (kind) {
    case Record::Status:
      return keysOf(o) == std::set<std::string>{"x", "y", "vX", "vY"} && allNumbers(o, {"x", "y", "vX", "vY"});
    case Record::Finish:
      return keysOf(o) == std::set<std::string>{"x", "y", "vX", "vY", "s"} &&
             allNumbers(o, {"x", "y", "vX", "vY", "s"});
    case Record::Use:
      return keysOf(o) == std::set<std::string>{"t", "x", "y"} && allNumbers(o, {"t", "x", "y"});
    case Record::Hit:
      return keysOf(o) == std::set<std::string>{"k", "p", "h"} && fields::integer(o, "k") && fields::number(o, "p") &&
             fields::integer(o, "h");
  }
  return false;
}

// Reads a hand-built line from its first byte to its last; every step false once it failed.
struct Bytes {
  // What is still unread. It is a view, so the line must outlive this object.
  std::string_view rest;
  bool ok = true;

  // A failed step consumes nothing and leaves ok false for good, which lets callers chain steps
  // without checking each one and ask once at the end.
  bool lit(std::string_view s) {
    ok = ok && rest.starts_with(s);
    if (ok) rest.remove_prefix(s.size());
    return ok;
  }
  // A missing optional part is not a failure: ok keeps its value and the next step starts at the
  // same byte.
  bool maybe(std::string_view s) {
    if (!ok || !rest.starts_with(s)) return false;
    rest.remove_prefix(s.size());
    return true;
  }
  // Gives the index just past the run of digits, not their count; it equals `from` when there are
  // none.
  size_t digits(size_t from) const {
    size_t n = from;
    while (n < rest.size() && asciiDigit(rest[n])) ++n;
    return n;
  }
  // Plain decimal: an optional minus, no leading zeros, no exponent; a fraction only in `number`.
  bool integer(bool fraction = false) {
    if (!ok) return false;
    size_t n = rest.starts_with('-') ? 1 : 0;
    const size_t first = n;
    n = digits(n);
    // At least one digit is needed, and a leading 0 must stand alone: 0 and -0 pass, 07 and a lone
    // minus fail. For -12.5 first is 1 and n is 3; with fractions allowed the dot is at 3 and n
    // ends at 5. A dot with no digit after it fails.
    ok = n > first && !(rest[first] == '0' && n - first > 1);
    if (ok && fraction && n < rest.size() && rest[n] == '.') {
      const size_t dot = n;
      n = digits(n + 1);
      ok = n > dot + 1;
    }
    if (ok) rest.remove_prefix(n);
    return ok;
  }
  bool number() { return integer(true); }
  // An embedded record: a flat JSON object with exactly its fields.
  bool record(Record kind) {
    if (!ok || !rest.starts_with('{')) return ok = false;
    // The first closing brace ends the record because its fields are plain numbers. A nested
    // object would be cut short here and fail to parse.
    const size_t end = rest.find('}');
    if (end == std::string_view::npos) return ok = false;
    const std::optional<json> o = eng::readJson(rest.substr(0, end + 1));
    // Inside a record the fields are judged as JSON by key and type, not byte for byte like the
    // text around it.
    ok = o && o->is_object() && recordOk(*o, kind);
    if (ok) rest.remove_prefix(end + 1);
    return ok;
  }
  // A bare name: ASCII letters and digits.
  bool name() {
    size_t n = 0;
    while (n < rest.size() && (asciiLetter(rest[n]) || asciiDigit(rest[n]))) ++n;
    ok = ok && n > 0;
    if (ok) rest.remove_prefix(n);
    return ok;
  }
  // A JSON string.
  bool string() {
    if (!ok || !rest.starts_with('"')) return ok = false;
    size_t n = 1;
    while (n < rest.size() && rest[n] != '"') n += rest[n] == '\\' ? 2 : 1;
    // An escape skips two bytes, so an escaped quote does not end the string. A backslash as the
    // last byte can carry n past the end, which this test catches along with a missing closing
    // quote.
    if (n >= rest.size()) return ok = false;
    const std::optional<json> v = eng::readJson(rest.substr(0, n + 1));
    ok = v && v->is_string();
    if (ok) rest.remove_prefix(n + 1);
    return ok;
  }
  bool end() { return ok = ok && rest.empty(); }
};

// Whether `line` is byte for byte the hand-built line of code `m`; nullopt for a code that has
// none.
std::optional<bool> handBuilt(std::string_view line, const std::string& m) {
  // The results of the steps below are ignored on purpose: the first failure sticks in b and comes
  // out in the final end().
  Bytes b{line};
  if (m == "g" || m == "h") {
    b.lit(m == "g" ? R"({"m":"g","i":)" : R"({"m":"h","i":)");
    b.integer();
    b.lit(R"(,"s":)");
    b.record(Record::Status);
    b.lit(R"(,"t":)");
    b.integer();
    if (m == "h") {
      b.lit(R"(,"p":)");
      b.record(Record::Use);
    }
  } else if (m == "i") {
    b.lit(R"({"m":"i","i":)");
    b.integer();
    // Both parts may be absent, but when both are there the status must come before the hit.
    if (b.maybe(R"(,"s":)")) b.record(Record::Status);
    if (b.maybe(R"(,"h":)")) b.record(Record::Hit);
  } else if (m == "j") {
    b.lit(R"({"m":"j","i":)");
    b.integer();
    b.lit(R"(,"s":)");
    b.record(Record::Finish);
  } else if (m == "u") {
    b.lit(R"({"m":"u","i":)");
    b.integer();
    b.lit(R"(,"x":)");
    b.integer();
    b.lit(R"(,"y":)");
    b.integer();
    b.lit(R"(,"p":)");
    b.integer();
  } else if (m == "v") {
    b.lit(R"({"m":"v","i":)");
    b.integer();
    b.lit(R"(,"r":)");
    b.integer();
  } else if (m == "e") {
    // The letter is bare here because the raw line is compared, not the parsed one:
    // {"m":"e","v":3} reads as a vote yet fails this form. The same goes for f below and for the
    // bare name of a chat line.
    b.lit(R"({"m":e,"v":)");
    b.integer();
  } else if (m == "f") {
    b.lit(R"({"m":f)");
  } else if (m == "o") {
    b.lit(R"({"m":"o","n":)");
    b.name();
    b.lit(R"(,"t":)");
    b.string();
  } else if (m == "r" || m == "s") {
    b.lit(m == "r" ? R"({"m":"r")" : R"({"m":"s")");
  } else {
    return std::nullopt;
  }
  // The closing brace is common to all forms, so the branches leave it out. Bytes after it make
  // end() false.
  b.lit("}");
  return b.end();
}

// Any code handBuilt gains needs an entry here as well, or its faults are reported under the
// general word.
const char* lineName(const std::string& m) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"g", "status line"}, {"h", "power-up line"}, {"i", "hit line"},        {"j", "finish line"},
      {"u", "pick-up line"}, {"v", "report line"},  {"e", "map vote"},        {"f", "start request"},
      {"o", "chat line"},    {"r", "UDP confirmation"}, {"s", "UDP probe"},
  };
  for (const auto& [code, name] : kNames)
    if (m == code) return name;
  return "line";
}

// Gathers every fault it finds instead of stopping at the first. A missing m is reported twice,
// once as missing and once as no request type.
std::vector<std::string> joinFaults(const json& j) {
  std::vector<std::string> out;
  static const char* const kNeeded[] = {"u", "p", "a", "v", "m", "c"};
  for (const char* k : kNeeded)
    if (!j.contains(k)) out.push_back(std::string("join without ") + k);
  // contains() has to come first: on a const object, operator[] with a missing key is undefined
  // behaviour in this library.
  if (j.contains("u") && !j["u"].is_string()) out.push_back("join with u not a text");
  if (j.contains("p") && !fields::integer(j, "p")) out.push_back("join with p not a whole number");
  if (j.contains("v") && !j["v"].is_string()) out.push_back("join with v not a text");
  if (j.contains("c") && !j["c"].is_string()) out.push_back("join with c not a text");
  if (const json* a = fields::member(j, "a")) {
    bool four = a->is_array() && a->size() == 4;
    // With `four` in the loop condition, a value that is not a list of four is never indexed, and
    // the loop stops at the first bad id.
    for (size_t k = 0; four && k < 4; ++k) four = fields::integer((*a)[k]).has_value();
    if (!four) out.push_back("join with a not four item ids");
  }
  const std::string m = fields::text(j, "m").value_or("");
  if (m != "a" && m != "b" && m != "c") out.push_back("join of no request type");
  if (m == "c" && !j.contains("g")) out.push_back("join of a friend's game without g");
  if (m != "c" && j.contains("g")) out.push_back("join with g not joining a friend's game");
  if (const json* g = fields::member(j, "g"); g && !fields::integer(*g) && !g->is_string())
    out.push_back("join with g not a game id");
  // The unknown key itself is kept out of the text, so two of them give the same text twice.
  for (const std::string& k : keysOf(j))
    if (k != "u" && k != "p" && k != "a" && k != "v" && k != "m" && k != "g" && k != "c")
      out.push_back("join with a field of no name it has");
  return out;
}

}  // namespace

std::vector<std::string> lineFaults(std::string_view line, const std::optional<json>& message) {
  // Checked before the message, since a trailing CR is whitespace to JSON and such a line can
  // still have been read.
  if (!line.empty() && line.back() == '\r') return {"line ended with CR LF"};
  if (!message) return {"line that is not a JSON object nor a hand-built line"};
  const std::string m = fields::text(*message, "m").value_or("");
  // This looks for the key u, not the code: a pick-up line has "u" as its m but no such key. Joins
  // must branch off here, as handBuilt has no form for them.
  if (message->contains("u")) return joinFaults(*message);
  const std::optional<bool> exact = handBuilt(line, m);
  if (!exact) return {m.empty() ? "line without m" : "line of a code no client sends"};
  if (!*exact) return {std::string(lineName(m)) + " not byte for byte"};
  return {};
}

std::vector<std::string> datagramFaults(std::string_view bytes, const std::optional<json>& message) {
  if (!bytes.ends_with('\n')) return {"datagram without its line end"};
  // Without its line end the datagram has the form handBuilt expects of a line.
  bytes.remove_suffix(1);
  if (!bytes.empty() && bytes.back() == '\r') return {"datagram ended with CR LF"};
  if (!message) return {"datagram that is not a JSON object"};
  const std::string m = fields::text(*message, "m").value_or("");
  if (m != "s" && m != "g" && m != "h") return {"datagram of a code no client sends by UDP"};
  // The dereference relies on the test above: s, g and h all have a form in handBuilt. A code
  // added there without a form here would dereference an empty optional.
  if (!*handBuilt(bytes, m)) return {std::string(lineName(m)) + " datagram not byte for byte"};
  return {};
}

// Accepts null, so a failed lookup can be passed straight in. Extra fields are ignored, unlike in
// the strict record check.
std::optional<Status> readStatus(const json* record) {
  if (!record || !record->is_object()) return std::nullopt;
  auto x = fields::number(*record, "x"), y = fields::number(*record, "y");
  auto vX = fields::number(*record, "vX"), vY = fields::number(*record, "vY");
  if (!x || !y || !vX || !vY) return std::nullopt;
  Status st{*x, *y, *vX, *vY, std::nullopt};
  if (record->contains("s")) {
    st.s = fields::number(*record, "s");
    // An s that is present but not a number refuses the whole record, so a broken finish is not
    // taken for a plain status without a time.
    if (!st.s) return std::nullopt;
  }
  return st;
}

std::optional<Hit> readHit(const json* record) {
  if (!record || !record->is_object()) return std::nullopt;
  auto k = fields::integer(*record, "k");
  auto p = fields::number(*record, "p");
  auto h = fields::integer(*record, "h");
  if (!k || !p || !h) return std::nullopt;
  return Hit{*k, *p, *h};
}

bool isPowerUpUse(const json* record) {
  return record && record->is_object() && allNumbers(*record, {"t", "x", "y"});
}

std::string challengeDigest(std::string_view challenge, std::string_view sharedString) {
  // For the challenge [abc] and the shared string xyz the digest is taken over abcxyz. Below two
  // characters the subtraction would wrap around, and on an empty view substr(1) would throw, so
  // the shared string is then hashed alone.
  std::string input(challenge.size() >= 2 ? challenge.substr(1, challenge.size() - 2) : std::string_view{});
  input.append(sharedString);
  return hexOf(sha512(input));  // empty when the digest failed
}

std::string lobbyUpdate(const std::vector<LobbyEntry>& players, const std::optional<std::array<int64_t, 2>>& maps,
                        std::optional<int64_t> t) {
  // Starting from an explicit array makes an empty lobby go out as [] rather than null.
  json list = json::array();
  for (const LobbyEntry& p : players) list.push_back({{"n", p.n}, {"v", p.v}, {"a", p.a}});
  json m = {{"players", std::move(list)}};
  if (maps) m["maps"] = *maps;
  if (t) m["t"] = *t;
  return dump(m);
}

std::string challenge(std::string_view text) { return dump({{"m", "t"}, {"c", text}, {"v", 1}}); }
std::string udpProbeEcho() { return R"({"m":"s"})"; }
std::string udpOffer(int port) { return dump({{"m", "q"}, {"p", port}}); }
std::string gameCreated(int64_t gameId) { return dump({{"m", "b"}, {"g", gameId}}); }
std::string joinRefused(int reason) { return dump({{"m", "c"}, {"a", reason}}); }
std::string start(int64_t mapId) { return dump({{"mI", mapId}}); }
std::string countdown(std::string_view text) { return dump({{"countdownMessage", text}}); }
std::string playerLeft(int index) { return dump({{"m", "k"}, {"i", index}}); }
// Unlike the client's own chat line, this one has its name quoted and its text escaped, so it is
// valid JSON.
std::string chatLine(std::string_view name, std::string_view text) {
  return dump({{"m", "o"}, {"n", name}, {"t", text}});
}

std::string chatHistory(const std::vector<ChatRecord>& lines) {
  json l = json::array();
  // Each entry has the same three fields as a single chat line.
  for (const ChatRecord& c : lines) l.push_back({{"m", "o"}, {"n", c.n}, {"t", c.t}});
  return dump({{"m", "n"}, {"l", std::move(l)}});
}

// With all counts zero this gives {"b":0,"c":0,"dc":0,"dr":0,"l" as the value of m, then "r":0},
// in the sorted key order of dump.
std::string gameStats(const Stats& s) {
  return dump({{"m", "l"}, {"r", s.r}, {"dr", s.dr}, {"c", s.c}, {"dc", s.dc}, {"b", 0}});
}

}  // namespace tws::gamewire
