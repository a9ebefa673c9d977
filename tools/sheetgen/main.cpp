// sheetgen: makes every sprite sheet's frame table from the sources under tools/sheetgen/data.
//
//   sheetgen --data <data dir> --out <sheets dir>
//       writes <sheets dir>/<folder>/<sheet>.json for every sheet and removes any other .json
//       file in those folders.
//   sheetgen --data <data dir> --out <scratch dir> --check <sheets dir>
//       writes into the scratch folder, then compares it file by file, byte by byte, with
//       <sheets dir>; any difference, missing or extra file fails (exit status 1).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "build.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolders[] = {"avatar", "effects", "hats", "boots", "items"};

void writeSheets(const std::vector<sheetgen::Sheet>& sheets, const fs::path& out) {
  std::set<fs::path> written;
  for (const char* folder : kFolders) fs::create_directories(out / folder);
  for (const sheetgen::Sheet& s : sheets) {
    const fs::path file = out / s.folder / (s.name + ".json");
    std::ofstream o(file, std::ios::binary | std::ios::trunc);
    o << sheetgen::toJson(s);
    if (!o) throw sheetgen::SheetError("cannot write " + file.string());
    written.insert(file);
  }
  for (const char* folder : kFolders)
    for (const auto& entry : fs::directory_iterator(out / folder))
      if (entry.path().extension() == ".json" && !written.count(entry.path()))
        fs::remove(entry.path());
}

std::map<std::string, fs::path> filesUnder(const fs::path& root) {
  std::map<std::string, fs::path> files;
  if (!fs::is_directory(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = entry.path();
  return files;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Number of differences between the two trees; each is printed.
int compareTrees(const fs::path& made, const fs::path& committed) {
  const auto a = filesUnder(made);
  const auto b = filesUnder(committed);
  int faults = 0;
  for (const auto& [rel, path] : a) {
    const auto it = b.find(rel);
    if (it == b.end()) {
      std::cerr << "missing in " << committed.string() << ": " << rel << "\n";
      ++faults;
    } else if (contents(path) != contents(it->second)) {
      std::cerr << "differs: " << rel << "\n";
      ++faults;
    }
  }
  for (const auto& [rel, path] : b)
    if (!a.count(rel)) {
      std::cerr << "not made by sheetgen: " << rel << "\n";
      ++faults;
    }
  return faults;
}

int usage() {
  std::cerr << "usage: sheetgen --data <dir> --out <dir> [--check <committed sheets dir>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    if ((key != "--data" && key != "--out" && key != "--check") || i + 1 >= argc) return usage();
    args[key] = argv[++i];
  }
  if (!args.count("--data") || !args.count("--out")) return usage();
  try {
    const auto sheets = sheetgen::buildSheets(args["--data"]);
    const fs::path out(args["--out"]);
    if (args.count("--check")) fs::remove_all(out);
    writeSheets(sheets, out);
    std::cout << "sheetgen: " << sheets.size() << " sheets written to " << out.string() << "\n";
    if (args.count("--check")) {
      const int faults = compareTrees(out, args["--check"]);
      if (faults > 0) {
        std::cerr << "sheetgen: " << faults << " difference(s) from " << args["--check"] << "\n";
        return 1;
      }
      std::cout << "sheetgen: " << args["--check"] << " matches the sources\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "sheetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
