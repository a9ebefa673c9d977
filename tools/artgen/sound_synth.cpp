/*
 * Turns a text list of sound effects into 16-bit mono samples and stores them as WAV files.
 * readSoundList checks the lines and keeps those that pass, synthesise computes the samples of one
 * line from its recipe and two frequencies, and writeWav puts a sample vector on disk. The caller
 * carries the values from step to step. synthesise checks nothing: it divides by f0 in one recipe
 * and gives silence for an unknown one, so its input must have passed readSoundList.
 */
#include "sound_synth.h"

#include "list_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace artgen {

namespace fs = std::filesystem;

// Each name here needs its branch in synthesise, since a name without one passes the check in
// readSoundList but comes out silent.
const std::vector<std::string>& soundRecipes() {
  static const std::vector<std::string> recipes = {"sweep", "square", "beep", "chime", "noise",
                                                   "zap",   "boing",  "clicks", "hum", "clang"};
  return recipes;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

bool safeRelativeWav(const std::string& p) {
  if (p.empty() || p.front() == '/' || !p.ends_with(".wav")) return false;
  for (const auto& part : fs::path(p))
    if (part == ".." || part == ".") return false;
  for (char c : p)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x21) return false;
  return true;
}

// A small fixed generator, so every build makes the same bytes.
class Noise {
 public:
  // The shifts and xors in next() turn a zero state into zero for ever, so a zero seed becomes 1.
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  double next() {  // uniform in [-1, 1)
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_ / 2147483648.0 - 1.0;
  }

 private:
  uint32_t s_;
};

// FNV-1a over the path, so a sound keeps its noise when the list is reordered, but not when it is
// renamed.
uint32_t seedOf(const std::string& s) {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Exponential glide between two frequencies over t in [0, 1].
double glide(double f0, double f1, double t) {
  // The power form needs two positive ends; else the glide is linear. From 200 to 800 the halfway
  // value is 200 * 4^0.5 = 400, equal steps in pitch.
  if (f0 <= 0 || f1 <= 0) return f0 + (f1 - f0) * t;
  return f0 * std::pow(f1 / f0, t);
}

void writeLe(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

bool readSoundList(const fs::path& file, std::vector<SoundLine>& out, std::vector<std::string>& errors) {
  const auto& recipes = soundRecipes();
  std::set<std::string> paths;
  // The caller's list may already hold errors, so success means that the count hasn't grown. Good
  // lines stay in out even when the result is false.
  const size_t before = errors.size();
  bool read = readListFile(file, errors, [&](int line, const std::string& path, std::istringstream& fields,
                                             const std::string& where) {
    SoundLine s;
    s.line = line;
    s.path = path;
    std::string extra;
    if (!(fields >> s.recipe >> s.seconds >> s.f0 >> s.f1) || (fields >> extra)) {
      errors.push_back(where + "expected: path recipe seconds f0 f1");
      return;
    }
    // Only the first failing check reports. The ranges are written as negated tests so that NaN
    // fails too, and the path enters the set last, so a rejected line doesn't make a later one a
    // duplicate.
    if (!safeRelativeWav(s.path)) errors.push_back(where + "\"" + s.path + "\" is not a relative .wav path");
    else if (std::find(recipes.begin(), recipes.end(), s.recipe) == recipes.end())
      errors.push_back(where + "unknown recipe \"" + s.recipe + "\"");
    else if (!(s.seconds >= 0.1 && s.seconds <= 0.6)) errors.push_back(where + "length must be 0.1 to 0.6 s");
    else if (!(s.f0 > 0 && s.f0 < kSampleRate / 2.0 && s.f1 > 0 && s.f1 < kSampleRate / 2.0))
      errors.push_back(where + "f0 and f1 must lie between 0 and 11025");
    else if (!paths.insert(s.path).second) errors.push_back(where + "\"" + s.path + "\" is listed twice");
    else out.push_back(std::move(s));
  });
  return read && errors.size() == before;
}

std::vector<int16_t> synthesise(const SoundLine& s) {
  const int n = static_cast<int>(std::lround(s.seconds * kSampleRate));
  std::vector<double> v(static_cast<size_t>(n));
  Noise noise(seedOf(s.path));
  double phase = 0, phase2 = 0, low = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;           // 0..1 through the sound
    const double sec = static_cast<double>(i) / kSampleRate;
    const double fade = 1 - t;
    // Adds one sample's worth of phase. Summing keeps the wave continuous while f changes; sin(2 *
    // pi * f * sec) with a gliding f would bend the pitch too far.
    auto step = [&](double& ph, double f) {
      ph += 2 * kPi * f / kSampleRate;
      if (ph > 2 * kPi) ph -= 2 * kPi;
      return ph;
    };
    double x = 0;
    if (s.recipe == "sweep") {
      x = std::sin(step(phase, glide(s.f0, s.f1, t))) * fade;
    } else if (s.recipe == "square") {
      x = (std::sin(step(phase, glide(s.f0, s.f1, t))) >= 0 ? 0.6 : -0.6) * fade * fade;
    } else if (s.recipe == "beep") {
      const double env = t < 0.8 ? 1.0 : (1 - t) / 0.2;
      x = (0.8 * std::sin(step(phase, s.f0)) + 0.2 * std::sin(step(phase2, s.f1))) * env;
    } else if (s.recipe == "chime") {
      const double split = 0.35;
      const bool second = t >= split;
      // Runs from 0 to 1 within each note, so the second one starts at full strength: t = 0.675
      // gives (0.675 - 0.35) / 0.65 = 0.5.
      const double local = second ? (t - split) / (1 - split) : t / split;
      const double f = second ? s.f1 : s.f0;
      const double ring = std::exp(-local * (second ? 4.0 : 6.0));
      x = (std::sin(step(phase, f)) + 0.3 * std::sin(step(phase2, f * 2.01))) * ring;
    } else if (s.recipe == "noise") {
      const double cutoff = glide(s.f0, s.f1, t);
      // One-pole low-pass: a cut-off of 1000 Hz gives a of about 0.25, so low moves a quarter of
      // the way to each new noise value.
      const double a = 1 - std::exp(-2 * kPi * cutoff / kSampleRate);
      low += a * (noise.next() - low);
      x = low * 2.5 * fade * fade;
    } else if (s.recipe == "zap") {
      const double buzz = std::sin(step(phase, s.f0 * (1 + 0.3 * noise.next()))) >= 0 ? 0.5 : -0.5;
      const double flicker = std::sin(2 * kPi * s.f1 * sec) > -0.2 ? 1.0 : 0.25;
      x = (buzz + 0.4 * noise.next()) * flicker * fade;
    } else if (s.recipe == "boing") {
      const double f = glide(s.f0, s.f1, t) * (1 + 0.12 * std::sin(2 * kPi * 18 * sec));
      x = std::sin(step(phase, f)) * fade;
    } else if (s.recipe == "clicks") {
      const double period = 1.0 / s.f0;
      const double since = std::fmod(sec, period);
      x = std::sin(2 * kPi * s.f1 * since) * std::exp(-since * 400) * (0.4 + 0.6 * fade);
    } else if (s.recipe == "hum") {
      const double saw = step(phase, s.f0) / kPi - 1;
      x = saw * (0.6 + 0.4 * std::sin(2 * kPi * s.f1 * sec)) * std::min(1.0, 10 * (1 - t));
    } else if (s.recipe == "clang") {
      const double ring = std::exp(-t * 5);
      x = (std::sin(step(phase, s.f0)) + 0.6 * std::sin(2 * kPi * s.f0 * 2.76 * sec) +
           0.4 * std::sin(2 * kPi * s.f0 * 5.4 * sec) + 0.5 * std::sin(step(phase2, s.f1))) *
          ring;
    }
    // A 4 ms fade-in and fade-out keeps the ends from clicking.
    const double edge = std::min({1.0, sec / 0.004, (n - 1 - i) / (0.004 * kSampleRate)});
    v[static_cast<size_t>(i)] = x * std::max(0.0, edge);
  }
  double peak = 0;
  for (double x : v) peak = std::max(peak, std::fabs(x));
  // Puts the loudest sample at about 22937, below the 16-bit limit, whatever the recipe's own
  // level; silence keeps a gain of 0 instead of dividing by zero.
  const double gain = peak > 0 ? 0.7 * 32767 / peak : 0;
  std::vector<int16_t> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(v[i] * gain));
  return out;
}

bool writeWav(const fs::path& file, const std::vector<int16_t>& samples, std::string& error) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "can't create the folder of " + file.string() + ": " + ec.message();
    return false;
  }
  const fs::path temp = file.string() + ".part";
  {
    // This block closes the stream before the rename, which Windows can refuse for a file still
    // open.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "can't write " + temp.string();
      return false;
    }
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 2205 samples make 4410 data bytes and a size
    // of 4446.
    writeLe(out, 36 + data, 4);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    writeLe(out, 16, 4);               // format chunk size
    writeLe(out, 1, 2);                // PCM
    writeLe(out, 1, 2);                // mono
    writeLe(out, kSampleRate, 4);
    writeLe(out, kSampleRate * 2, 4);  // bytes a second
    writeLe(out, 2, 2);                // bytes a sample frame
    writeLe(out, 16, 2);               // bits a sample
    out.write("data", 4);
    writeLe(out, data, 4);
    for (int16_t x : samples) writeLe(out, static_cast<uint16_t>(x), 2);
    // Flushing brings a full disk to light here, before the rename can replace an earlier file
    // with a half-written one.
    if (!out.flush()) {
      error = "can't write " + temp.string();
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    error = "can't move " + temp.string() + " into place: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace artgen
