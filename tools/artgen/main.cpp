// artgen: draws the placeholder art and synthesises the sound effects the game loads, into the
// build's asset folder. Nothing it writes is committed; the build runs it whenever a frame table,
// a list file or the tool itself changes.
//
//   artgen --sheets <folder> --images <images.txt> --sounds <sounds.txt> --out <folder> [--stamp <file>]
//
// Every problem is reported (file and line); any problem makes the run fail after the rest is
// written, so one bad line never hides the others.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sheet_art.h"
#include "sound_synth.h"
#include "track_art.h"
#include "ui_art.h"

namespace fs = std::filesystem;

namespace {

struct Args {
  fs::path sheets, images, sounds, out, stamp, elements;
};

const char* kUsage =
    "usage: artgen --sheets <folder> --images <images.txt> --sounds <sounds.txt> --out <folder> "
    "[--elements <map_elements.json>] [--stamp <file>]\n";

bool parseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (i + 1 >= argc) return false;
    const fs::path v = argv[++i];
    if (k == "--sheets") a.sheets = v;
    else if (k == "--images") a.images = v;
    else if (k == "--sounds") a.sounds = v;
    else if (k == "--out") a.out = v;
    else if (k == "--stamp") a.stamp = v;
    else if (k == "--elements") a.elements = v;
    else return false;
  }
  return !a.sheets.empty() && !a.images.empty() && !a.sounds.empty() && !a.out.empty();
}

// The frame tables under `root`, in a fixed order.
std::vector<fs::path> frameTables(const fs::path& root, std::vector<std::string>& errors) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    errors.push_back(root.string() + ": no such folder");
    return files;
  }
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
  if (ec) errors.push_back(root.string() + ": " + ec.message());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!parseArgs(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::string> errors;

  int sheets = 0;
  for (const auto& file : frameTables(args.sheets, errors)) {
    artgen::SheetImage image;
    std::string error;
    if (artgen::drawSheet(file, args.out, image, error)) ++sheets;
    else errors.push_back(error);
  }

  std::vector<artgen::ImageLine> images;
  artgen::readImageList(args.images, images, errors);
  for (const auto& img : images) {
    std::string error;
    if (!artgen::drawInterfaceImage(img, args.out, error))
      errors.push_back(args.images.filename().string() + ":" + std::to_string(img.line) + ": " + error);
  }

  int elements = 0;
  if (!args.elements.empty()) artgen::drawElementImages(args.elements, args.out, elements, errors);

  std::vector<artgen::SoundLine> sounds;
  artgen::readSoundList(args.sounds, sounds, errors);
  for (const auto& s : sounds) {
    std::string error;
    if (!artgen::writeWav(args.out / s.path, artgen::synthesise(s), error))
      errors.push_back(args.sounds.filename().string() + ":" + std::to_string(s.line) + ": " + error);
  }

  for (const auto& e : errors) std::fprintf(stderr, "artgen: %s\n", e.c_str());
  std::printf("artgen: %d sheet images, %zu interface images, %zu sounds in %s\n", sheets, images.size(),
              sounds.size(), args.out.string().c_str());
  if (!args.elements.empty()) std::printf("artgen: %d track element images\n", elements);
  if (!errors.empty()) {
    std::fprintf(stderr, "artgen: %zu problem(s); the build's art is incomplete\n", errors.size());
    return 1;
  }
  if (!args.stamp.empty()) {
    std::ofstream stamp(args.stamp, std::ios::trunc);
    stamp << sheets << " sheets, " << images.size() << " images, " << sounds.size() << " sounds\n";
    if (!stamp) {
      std::fprintf(stderr, "artgen: can't write %s\n", args.stamp.string().c_str());
      return 1;
    }
  }
  return 0;
}
