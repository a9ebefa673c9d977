/*
 * Makes a window's renderer by trial: it creates an accelerated one, asks that renderer's OpenGL
 * context for its name, and swaps it for SDL's software renderer when the name is a known CPU
 * rasteriser. The probe has to follow creation, since it reads the context the renderer made. When
 * a driver was requested by hint, the probe is skipped.
 */
#include "engine/render/driver_choice.h"

#include <cstring>
#include <string>

namespace eng {
namespace {

using GetString = const unsigned char* (*)(unsigned int);
constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

// Whether `renderer` draws through OpenGL whose implementation is a CPU rasteriser.
bool onSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // "opengl", "opengles2"
  // The renderer's context is current right after it was made.
  auto glGetString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!glGetString) return false;
  const unsigned char* name = glGetString(kGlRenderer);
  if (!name) return false;
  const std::string gl(reinterpret_cast<const char*>(name));
  return gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
         gl.find("Software Rasterizer") != std::string::npos || gl.find("SWR") != std::string::npos;
}

}  // namespace

SDL_Renderer* createWindowRenderer(SDL_Window* window) {
  const Uint32 target = SDL_RENDERER_TARGETTEXTURE;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | target);
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (r && !(asked && *asked) && onSoftwareOpenGl(r)) {
    // Destroyed first, as a window can have only one renderer.
    SDL_DestroyRenderer(r);
    r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | target);
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | target);  // as before, then
  }
  // Last resort, without asking for render targets.
  if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

}  // namespace eng
