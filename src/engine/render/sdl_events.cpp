// Temporary stand-in until the SDL event pump lands.
#include "engine/engine.h"

namespace eng {
bool pumpPlatformEvents(Engine&) { return true; }
}  // namespace eng
