#pragma once
// Short synthesised sound effects from the list file: one line a sound,
//
//   <path> <recipe> <seconds> <f0> <f1>
//
// path relative to the asset root (ending ".wav"), the recipe, the length (0.1 to 0.6 s) and two
// numbers whose meaning the recipe gives. Blank lines and lines starting with '#' are skipped.
// Output: 16-bit mono PCM at 22050 Hz.
//
// Recipes:
//   sweep  sine gliding from f0 to f1 Hz (a rise or a fall), fading out
//   square square wave gliding from f0 to f1 Hz, short and bright (clicks, blips)
//   beep   steady sine at f0 Hz with a little of f1 Hz mixed in, flat then a quick release
//   chime  two bell notes, f0 then f1 Hz, each ringing down
//   noise  noise through a low-pass whose cut-off glides from f0 to f1 Hz, fading out
//   zap    crackling buzz at f0 Hz with noise, flickering at f1 Hz
//   boing  sine gliding from f0 to f1 Hz with a fast wobble
//   clicks a ratchet of clicks, f0 a second, each ringing at f1 Hz
//   hum    buzzing saw at f0 Hz, throbbing at f1 Hz
//   clang  metallic partials of f0 Hz with a ring at f1 Hz
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace artgen {

constexpr int kSampleRate = 22050;

struct SoundLine {
  int line = 0;
  std::string path;
  std::string recipe;
  double seconds = 0, f0 = 0, f1 = 0;
};

const std::vector<std::string>& soundRecipes();

bool readSoundList(const std::filesystem::path& file, std::vector<SoundLine>& out, std::vector<std::string>& errors);

// The samples of one sound, peak-normalised; deterministic for a given line.
std::vector<int16_t> synthesise(const SoundLine& sound);

// A RIFF/WAVE file of 16-bit mono PCM at kSampleRate; written beside its name first.
bool writeWav(const std::filesystem::path& file, const std::vector<int16_t>& samples, std::string& error);

}  // namespace artgen
