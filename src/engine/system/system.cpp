/*
 * Settles what the game needs to know about its surroundings and hands system events to whoever
 * listens. The language is fixed in the constructor, while the documents folder is prepared at the
 * first request and its outcome, good or bad, is kept. Events reach listeners through deliver(),
 * which works from a copy of the list. Asset lookup is independent of the rest: it tries a
 * relative path under each root in order.
 */
#include "engine/system/system.h"

#include "engine/storage/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace eng {

const char* systemEventName(SystemEvent e) {
  switch (e) {
    case SystemEvent::ApplicationStart: return "applicationStart";
    case SystemEvent::ApplicationSuspend: return "applicationSuspend";
    case SystemEvent::ApplicationResume: return "applicationResume";
    case SystemEvent::ApplicationExit: return "applicationExit";
  }
  return "";
}

System::System(SystemOptions o) : platform_(o.platform), isSimulator_(o.simulator), requestedDir_(o.dataDir) {
  isAndroid_ = platform_ == "android";
  // An explicit language passes through the same locale rule, so "zh-TW" becomes "zh-Hant". One
  // that reduces to nothing, such as "C", leaves the language empty without consulting the
  // environment.
  language_ = o.language.empty() ? languageFromEnvironment() : languageFromLocale(o.language);
}

std::string System::languageFromLocale(const std::string& locale) {
  std::string l = locale.substr(0, locale.find_first_of(".@"));
  if (l.empty() || l == "C" || l == "POSIX") return "";
  std::replace(l.begin(), l.end(), '-', '_');
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> tags;  // language, then script and/or region
  // The bound is <= so that a final tag is taken too; from then becomes size + 1 and the loop
  // ends. At least one tag results, which tags[0] below relies on.
  for (size_t from = 0; from <= l.size();) {
    size_t to = std::min(l.find('_', from), l.size());
    tags.push_back(l.substr(from, to - from));
    from = to + 1;
  }
  if (tags[0] != "zh") return tags[0];
  // A script subtag decides (zh_Hant_TW, zh_Hans_HK); else the region: Taiwan, Hong Kong and Macau
  // write traditional characters, everywhere else (zh_CN, zh_SG, plain zh) simplified ones.
  bool traditional = false;
  // Runs from the last tag down to tags[1], so a region is met before the script that can overrule
  // it: in zh_hans_hk, "hk" sets traditional, then "hans" clears it and stops.
  for (size_t i = tags.size(); i-- > 1;) {
    const std::string& t = tags[i];
    if (t == "hant" || t == "hans") {
      traditional = t == "hant";
      break;
    }
    if (t == "tw" || t == "hk" || t == "mo") traditional = true;
  }
  return traditional ? "zh-Hant" : "zh-Hans";
}

std::string System::languageFromEnvironment() {
  // The first variable that is set and not empty decides, even if it names no language: LC_ALL=C
  // with LANG=ja_JP gives "".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return languageFromLocale(v);
  }
  return "";
}

const std::filesystem::path& System::documentsDirectory() {
  if (documentsReady_) return documents_;
  // Set before the attempt, so a failure is neither retried nor printed again.
  documentsReady_ = true;
  std::filesystem::path dir = requestedDir_;
  if (dir.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg) dir = std::filesystem::path(xdg) / "tarnwick";
    else if (home && *home) dir = std::filesystem::path(home) / ".local" / "share" / "tarnwick";
    else dir = std::filesystem::current_path() / "tarnwick-data";
  }
  documentsError_ = makePrivateDirectory(dir);
  if (!documentsError_.empty()) {
    std::fprintf(stderr, "system: the data folder can't be used: %s\n", documentsError_.c_str());
    return documents_;
  }
  documents_ = dir;
  return documents_;
}

void System::openURL(const std::string& url) {
  urls_.push_back(url);
  std::printf("open url: %s\n", url.c_str());
}

ListenerId System::addListener(std::function<void(SystemEvent)> fn) {
  listeners_.push_back({next_, std::move(fn)});
  return ListenerId{next_++};
}

void System::removeListener(ListenerId id) {
  std::erase_if(listeners_, [&](const L& l) { return l.id == id.value; });
}

void System::deliver(SystemEvent e) {
  // Listeners may add or remove others while being called. The id check against the live list
  // skips one removed meanwhile; one added waits for the next event.
  auto copy = listeners_;
  for (auto& l : copy)
    if (std::any_of(listeners_.begin(), listeners_.end(), [&](const L& x) { return x.id == l.id; })) l.fn(e);
}

std::optional<std::filesystem::path> Assets::resolve(const std::string& relative) const {
  std::filesystem::path rel(relative);
  if (rel.empty() || rel.is_absolute()) return std::nullopt;
  // Whole components are compared: "a/../b" is refused, "a..b" is not.
  for (auto& part : rel)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  for (auto& root : roots_) {
    auto p = root / rel;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

Assets Assets::defaults() {
  std::vector<std::filesystem::path> roots;
  // Placed first, so its files win over those of the same name in the other roots.
  if (const char* env = std::getenv("TARNWICK_ASSETS"); env && *env) roots.emplace_back(env);
  roots.emplace_back(TW_BUILD_ASSETS);
  roots.emplace_back(TW_SOURCE_ASSETS);
  return Assets(std::move(roots));
}

}  // namespace eng
