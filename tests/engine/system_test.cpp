/*
 * Checks which interface language System derives from locale names and environment variables, and
 * where it makes its documents directory. The environment is shared by the whole process, so
 * changes go through Env, which restores the old values when it goes out of scope. The cases sit
 * in tables, and those that touch the environment build a new Env and a new System each round.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/system/system.h"

using namespace eng;

TEST(System, UiLanguageFromTheLocale) {
  struct Case {
    const char* locale;
    const char* language;
  };
  // For Chinese, a script in the name outranks the region: zh_HK gives zh-Hant, but zh_Hans_HK
  // gives zh-Hans. With neither, zh falls to zh-Hans.
  for (Case c : {Case{"en_US.UTF-8", "en"}, Case{"de_DE@euro", "de"}, Case{"FR", "fr"}, Case{"ja_JP.eucJP", "ja"},
                 Case{"zh_CN.UTF-8", "zh-Hans"}, Case{"zh_SG", "zh-Hans"}, Case{"zh_Hans", "zh-Hans"},
                 Case{"zh", "zh-Hans"}, Case{"zh-Hans", "zh-Hans"}, Case{"zh_TW.Big5", "zh-Hant"},
                 Case{"zh_HK", "zh-Hant"}, Case{"zh_MO", "zh-Hant"}, Case{"zh-Hant", "zh-Hant"},
                 Case{"zh_Hant_TW", "zh-Hant"}, Case{"zh_Hans_HK", "zh-Hans"}, Case{"C", ""},
                 Case{"C.UTF-8", ""}, Case{"POSIX", ""}, Case{"", ""}}) {
    EXPECT_EQ(System::languageFromLocale(c.locale), c.language) << "locale '" << c.locale << "'";
  }
}

namespace {
// Sets environment variables for one test and puts the old values back.
class Env {
 public:
  // Only the first call for a name saves the old value. A second call would otherwise record the
  // test's own value as the one to restore. A null value removes the variable.
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      // The text is copied because a later setenv may invalidate the pointer from getenv. nullopt
      // records that the variable was not set, which differs from being empty.
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Runs on an early return from a failed ASSERT too.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};
}  // namespace

TEST(System, LocaleVariablesAreReadInOrderAndLangOverridesThem) {
  struct Case {
    const char *all, *messages, *lang;
    const char* language;
  };
  // LC_ALL comes before LC_MESSAGES, and that before LANG. "C" in LC_ALL ends the search, so de_DE
  // is not used.
  for (Case c : {Case{"ja_JP.UTF-8", "de_DE", "fr_FR", "ja"}, Case{nullptr, "de_DE", "fr_FR", "de"},
                 Case{"", "", "zh_TW", "zh-Hant"}, Case{nullptr, nullptr, nullptr, ""},
                 Case{"C", "de_DE", "fr_FR", ""}}) {
    Env env;
    env.set("LC_ALL", c.all);
    env.set("LC_MESSAGES", c.messages);
    env.set("LANG", c.lang);
    EXPECT_EQ(System(SystemOptions{}).uiLanguage(), c.language)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    SystemOptions withLang;
    // No case yields "ko", so it can only come from the option.
    withLang.language = "ko";
    EXPECT_EQ(System(withLang).uiLanguage(), "ko");
  }
}

TEST(System, DocumentsDirectoryIsMadeOwnerOnlyWhereTheRuleSays) {
  const auto base = std::filesystem::path(TW_TEST_OUTPUT) / "system_documents";
  // Clears what an earlier run left, so the directories must be created anew with the right mode.
  std::filesystem::remove_all(base);
  struct Case {
    std::string dataDir, xdg, home;
    std::filesystem::path expected;
  };
  // A given dataDir is used as it stands, while the XDG and HOME choices add a subfolder.
  for (const Case& c : {Case{(base / "given").string(), (base / "xdg").string(), (base / "home").string(),
                             base / "given"},
                        Case{"", (base / "xdg").string(), (base / "home").string(), base / "xdg" / "tarnwick"},
                        Case{"", "", (base / "home").string(), base / "home" / ".local" / "share" / "tarnwick"}}) {
    Env env;
    env.set("XDG_DATA_HOME", c.xdg.c_str());
    env.set("HOME", c.home.c_str());
    SystemOptions o;
    o.dataDir = c.dataDir;
    System system(o);
    EXPECT_EQ(system.documentsDirectory(), c.expected);
    struct stat st {};
    ASSERT_EQ(::stat(c.expected.c_str(), &st), 0) << c.expected;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.expected;
  }
  // A file in the way: no directory, one console line, an empty path.
  std::filesystem::create_directories(base);
  { std::FILE* f = std::fopen((base / "file").c_str(), "w"); std::fclose(f); }
  SystemOptions o;
  o.dataDir = base / "file";
  System system(o);
  // Capturing starts after construction, so only output from documentsDirectory counts.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(system.documentsDirectory().empty());
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}
