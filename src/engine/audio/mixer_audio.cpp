// Temporary stand-in until the SDL_mixer backend lands.
#include "engine/audio/audio.h"

namespace eng {
std::unique_ptr<IAudio> makeMixerAudio(int, std::vector<std::string>) { return std::make_unique<SilentAudio>(); }
}  // namespace eng
