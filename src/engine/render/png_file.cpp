/*
 * Encodes a surface as PNG into a string through a small write-only SDL stream, then hands the
 * finished bytes to replaceFile. The target file is not touched until encoding has succeeded, and
 * errors come back as text that starts with the file name.
 */
#include "engine/render/png_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/storage/files.h"

namespace eng {

namespace {

// An SDL stream that appends whatever is written to a string.
size_t appendToString(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
  // SDL passes a count of items, not bytes, and expects the number of items written back.
  out->append(static_cast<const char*>(data), size * count);
  return count;
}

Sint64 stringSize(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
}

Sint64 stringSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  // Only "where am I" is answered: the encoder only ever appends.
  if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return stringSize(rw);
  return SDL_SetError("seek not supported");
}

size_t readNothing(SDL_RWops*, void*, size_t, size_t) {
  SDL_SetError("read not supported");
  return 0;
}

int closeStream(SDL_RWops* rw) {
  // Frees the stream alone; the string belongs to writePngFile and is read after the close.
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

std::string writePngFile(SDL_Surface* surface, const std::string& file) {
  if (!surface) return file + ": no image";
  std::string bytes;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return file + ": " + SDL_GetError();
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = stringSize;
  rw->seek = stringSeek;
  rw->read = readNothing;
  rw->write = appendToString;
  rw->close = closeStream;
  rw->hidden.unknown.data1 = &bytes;
  // With freedst set, the encoder closes the stream through closeStream, so rw must not be used or
  // freed afterwards.
  if (IMG_SavePNG_RW(surface, rw, /*freedst=*/1) != 0) return file + ": " + IMG_GetError();
  // Keeps an empty result from replacing an existing file.
  if (bytes.empty()) return file + ": the image could not be encoded";
  return replaceFile(file, bytes);
}

}  // namespace eng
