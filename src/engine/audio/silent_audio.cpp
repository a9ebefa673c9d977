/*
 * Goes through the motions of sound without a device: ids, channels and volumes are kept as plain
 * data. A load takes a slot without looking for the file, and a play that is accepted appends its
 * path and channel to a list. Release ends an id by raising its slot's generation.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr int kChannels = 32;
}

SoundId SilentAudio::load(std::string_view path) {
  for (uint32_t i = 0; i < slots_.size(); ++i)
    if (!slots_[i].used) {
      slots_[i].used = true;
      slots_[i].path = path;
      return {i + 1, slots_[i].gen};
    }
  slots_.push_back({std::string(path), 1, true});
  return {static_cast<uint32_t>(slots_.size()), 1};
}

int SilentAudio::play(SoundId s, int channel) {
  if (!s || s.slot == 0 || s.slot > slots_.size() || !slots_[s.slot - 1].used || slots_[s.slot - 1].gen != s.gen) return 0;
  if (channel > kChannels) return 0;
  if (channel <= 0) {
    // Any free channel: one above the reserved ones; none left when all are reserved.
    int reserved = std::clamp(reserved_, 0, kChannels);
    int span = kChannels - reserved;
    if (span <= 0) return 0;
    // With 2 channels reserved the span is 30, so counter values 0, 29 and 30 give channels 3, 32
    // and 3 again.
    channel = reserved + 1 + (nextChannel_++ % span);
  }
  played_.push_back({slots_[s.slot - 1].path, channel});
  return channel;
}

void SilentAudio::setVolume(int channel, double v) {
  if (!std::isfinite(v)) return;
  if (channel >= 0 && channel < static_cast<int>(volumes_.size())) volumes_[channel] = std::clamp(v, 0.0, 1.0);
}

double SilentAudio::volume(int channel) const {
  return channel >= 0 && channel < static_cast<int>(volumes_.size()) ? volumes_[channel] : 0.0;
}

void SilentAudio::release(SoundId s) {
  if (!s || s.slot == 0 || s.slot > slots_.size()) return;
  Slot& slot = slots_[s.slot - 1];
  if (!slot.used || slot.gen != s.gen) return;
  slot.used = false;
  // Copies of the old id no longer match, even after load() hands the slot out again.
  ++slot.gen;
}

size_t SilentAudio::loadedCount() const {
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

}  // namespace eng
