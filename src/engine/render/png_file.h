#pragma once
// PNG files of rendered frames: the image is encoded in memory, then the file is replaced in one
// checked step (engine/storage/files.h), so a full disk never leaves a cut PNG behind.
#include <string>

struct SDL_Surface;

namespace eng {

// Empty when written, else the reason, naming the file.
std::string writePngFile(SDL_Surface* surface, const std::string& file);

}  // namespace eng
