#pragma once
// Sound effects. Channels are numbered from 1; -1 means "any free channel".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct SoundId {
  uint32_t slot = 0, gen = 0;  // {} means none
  explicit operator bool() const { return gen != 0; }
  bool operator==(const SoundId&) const = default;
};

class IAudio {
 public:
  virtual ~IAudio() = default;
  virtual SoundId load(std::string_view path) = 0;        // {} when the file can't be loaded
  virtual int play(SoundId s, int channel = -1) = 0;      // channel used, or 0 when nothing played
  virtual void reserveChannels(int count) = 0;            // channels 1..count are played only by number
  virtual void setVolume(int channel, double volume01) = 0;
  virtual double volume(int channel) const = 0;
  virtual void release(SoundId s) = 0;
  virtual void setMixWithOthers(bool on) = 0;             // phones: don't stop other apps' sound
};

struct PlayedSound {
  std::string path;
  int channel;
};

// Plays nothing and records what was asked for.
class SilentAudio final : public IAudio {
 public:
  SoundId load(std::string_view path) override;
  int play(SoundId s, int channel = -1) override;
  void reserveChannels(int count) override { reserved_ = count; }
  void setVolume(int channel, double volume01) override;
  double volume(int channel) const override;
  void release(SoundId s) override;
  void setMixWithOthers(bool on) override { mix_ = on; }
  const std::vector<PlayedSound>& played() const { return played_; }
  size_t loadedCount() const;
  int reserved() const { return reserved_; }
  bool mixWithOthers() const { return mix_; }

 private:
  struct Slot {
    std::string path;
    uint32_t gen = 1;
    bool used = false;
  };
  std::vector<Slot> slots_;
  std::vector<PlayedSound> played_;
  std::vector<double> volumes_ = std::vector<double>(33, 1.0);
  int reserved_ = 0;
  int nextChannel_ = 0;
  bool mix_ = false;
};

// SDL_mixer at 22050 Hz over the asset roots; falls back to SilentAudio when no device opens.
std::unique_ptr<IAudio> makeMixerAudio(int hz, std::vector<std::string> assetRoots);

}  // namespace eng
