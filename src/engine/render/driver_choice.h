#pragma once
// Which SDL render driver a window uses. An accelerated driver is asked for first; when the only
// OpenGL there is a software rasteriser (llvmpipe, softpipe: a virtual display without a GPU), it
// draws the game's frames at about twice the CPU of SDL's own software renderer (measured in
// docs/performance.md), so the software renderer is taken there. A render driver named in the
// environment (SDL_RENDER_DRIVER) is kept as asked. Internal to the engine.
#include <SDL.h>

namespace eng {

// The window's renderer by the rule above; nullptr (with SDL's error set) when none can be made.
SDL_Renderer* createWindowRenderer(SDL_Window* window);

}  // namespace eng
