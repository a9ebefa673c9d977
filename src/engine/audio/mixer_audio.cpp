// Sound effects through SDL_mixer: WAV chunks loaded by relative path through the asset roots and
// played on 32 channels. Everything runs on the loop thread; no mixer callback is used, so the
// audio thread never calls into our code.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/audio/audio.h"

namespace eng {

namespace {

constexpr int kChannels = 32;
bool gMixerLive = false;  // SDL_mixer has one device and one set of channels per process

// A path the game may ask for: relative, without "..", not empty.
bool safeRelative(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::filesystem::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

class MixerAudio final : public IAudio {
 public:
  explicit MixerAudio(std::vector<std::string> roots) : roots_(std::move(roots)) {
    Mix_AllocateChannels(kChannels);
    Mix_Volume(-1, MIX_MAX_VOLUME);
  }
  ~MixerAudio() override {
    Mix_HaltChannel(-1);
    for (auto& s : slots_)
      if (s.chunk) Mix_FreeChunk(s.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gMixerLive = false;
  }

  SoundId load(std::string_view path) override {
    if (!safeRelative(path)) {
      report(path, "refusing a sound path that is not relative");
      return {};
    }
    Mix_Chunk* chunk = nullptr;
    for (auto& root : roots_) {
      std::filesystem::path file = std::filesystem::path(root) / std::string(path);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec)) continue;
      chunk = Mix_LoadWAV(file.string().c_str());
      if (chunk) break;
      report(path, Mix_GetError());
      return {};
    }
    if (!chunk) {
      report(path, "not found");
      return {};
    }
    for (uint32_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i].chunk) {
        slots_[i].chunk = chunk;
        return {i + 1, slots_[i].gen};
      }
    slots_.push_back({chunk, 1});
    return {static_cast<uint32_t>(slots_.size()), 1};
  }

  int play(SoundId s, int channel) override {
    Mix_Chunk* chunk = chunkOf(s);
    if (!chunk) return 0;
    if (channel > kChannels) return 0;
    // Without a number: the first free channel above the reserved ones (SDL_mixer skips those).
    int used = Mix_PlayChannel(channel >= 1 ? channel - 1 : -1, chunk, 0);
    return used < 0 ? 0 : used + 1;
  }

  void reserveChannels(int count) override { Mix_ReserveChannels(std::clamp(count, 0, kChannels)); }

  // Channel 0 sets every channel.
  void setVolume(int channel, double v) override {
    if (!std::isfinite(v) || channel < 0 || channel > kChannels) return;
    v = std::clamp(v, 0.0, 1.0);
    Mix_Volume(channel == 0 ? -1 : channel - 1, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
    if (channel == 0) master_ = v;
  }

  double volume(int channel) const override {
    if (channel == 0) return master_;
    if (channel < 1 || channel > kChannels) return 0;
    return Mix_Volume(channel - 1, -1) / static_cast<double>(MIX_MAX_VOLUME);
  }

  void release(SoundId s) override {
    Mix_Chunk* chunk = chunkOf(s);
    if (!chunk) return;
    Mix_FreeChunk(chunk);  // stops the channels still playing it first
    Slot& slot = slots_[s.slot - 1];
    slot.chunk = nullptr;
    ++slot.gen;
  }

  void setMixWithOthers(bool) override {}  // desktop sound always mixes with other programs

 private:
  struct Slot {
    Mix_Chunk* chunk = nullptr;
    uint32_t gen = 1;
  };
  std::vector<std::string> roots_;
  std::vector<Slot> slots_;
  std::set<std::string, std::less<>> reported_;
  double master_ = 1;

  Mix_Chunk* chunkOf(SoundId s) const {
    if (!s || s.slot == 0 || s.slot > slots_.size()) return nullptr;
    const Slot& slot = slots_[s.slot - 1];
    return slot.gen == s.gen ? slot.chunk : nullptr;
  }
  void report(std::string_view path, const char* why) {
    if (reported_.emplace(path).second)
      std::fprintf(stderr, "audio: can't load \"%.*s\": %s\n", static_cast<int>(path.size()), path.data(), why);
  }
};

}  // namespace

// ALSA prints its own diagnostics on stderr while SDL probes the devices (eight lines when there
// is no sound card), before SDL reports the failure that we print in one line. SDL loads ALSA at
// run time, so its error handler is set the same way, on the library SDL will use; without
// libasound there is nothing to quiet.
extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
static void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
}

static void quietAlsaDiagnostics() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // stays loaded: SDL's own dlopen finds this instance
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsa);
}

std::unique_ptr<IAudio> makeMixerAudio(int hz, std::vector<std::string> assetRoots) {
  quietAlsaDiagnostics();
  if (gMixerLive) {
    std::fprintf(stderr, "audio: a sound device is already open; this one stays silent\n");
    return std::make_unique<SilentAudio>();
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "audio: no sound device (%s); playing silently\n", SDL_GetError());
    return std::make_unique<SilentAudio>();
  }
  if (Mix_OpenAudio(hz > 0 ? hz : 22050, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "audio: no sound device (%s); playing silently\n", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentAudio>();
  }
  gMixerLive = true;
  return std::make_unique<MixerAudio>(std::move(assetRoots));
}

}  // namespace eng
