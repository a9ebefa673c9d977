/*
 * Writes sprite-sheet data and matching PNG atlases into a scratch asset root, so that sheet
 * loading can be tested without the real art. TempAssets makes the root, turns a sheet name into
 * the two paths the game derives from it and fills them through sheetJson and writePng; its
 * destructor deletes the tree. The PNG is put together by hand with stored, uncompressed data, so
 * its lengths and checksums have to be right for a decoder to take it. RecordingCanvas keeps image
 * calls for tests to inspect.
 */
#include "avatar/sheet_fixture.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "avatar/sheet_paths.h"

namespace testsheets {

namespace fs = std::filesystem;

std::string sheetJson(const std::vector<Frame>& frames) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  int n = 0;
  for (const Frame& f : frames) {
    nlohmann::ordered_json j;
    j["name"] = "frame" + std::to_string(++n) + ".png";
    j["spriteColorRect"] = {{"x", f.cx}, {"y", f.cy}, {"width", f.w}, {"height", f.h}};
    j["textureRect"] = {{"x", f.tx}, {"y", f.ty}, {"width", f.w}, {"height", f.h}};
    j["spriteSourceSize"] = {{"width", f.boxW}, {"height", f.boxH}};
    // Worked out from the numbers because the parser refuses a flag that disagrees with them: 100
    // x 100 at 50, 50 in a 200 x 200 box is trimmed, 10 x 10 at 0, 0 in a 10 x 10 box is not.
    j["spriteTrimmed"] = !(f.cx == 0 && f.cy == 0 && f.w == f.boxW && f.h == f.boxH);
    j["textureRotated"] = false;
    list.push_back(j);
  }
  nlohmann::ordered_json doc;
  doc["frames"] = list;
  return doc.dump();
}

namespace {

uint32_t crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// The length counts `data` alone, while the checksum covers the four type letters and the data.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

}  // namespace

void writePng(const fs::path& file, int width, int height) {
  std::vector<unsigned char> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      raw.insert(raw.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 128, 255});
    }
  }
  std::vector<unsigned char> z{0x78, 0x01};
  // Adler-32 over the unpacked bytes, filter bytes included; zlib wants it after the last block,
  // high byte first.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits, so the data is cut at 65535 bytes: a 512 x 512 image has
  // 512 * 2049 = 1049088 bytes and needs 17 blocks, the last of 528. `pos == 0` lets empty data
  // still get its closing block.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n & 0xff));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n & 0xff));
    z.push_back(static_cast<unsigned char>((~n >> 8) & 0xff));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    if (last) break;
  }
  put32(z, (b << 16) | a);
  std::vector<unsigned char> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> ihdr;
  put32(ihdr, static_cast<uint32_t>(width));
  put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  fs::create_directories(file.parent_path());
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

TempAssets::TempAssets() {
  static std::atomic<int> counter{0};
  // Process id and counter keep parallel test processes, and several roots in one process, apart;
  // remove_all then clears what an earlier process with the same id may have left.
  root_ = fs::path(TW_TEST_OUTPUT) / "sheet-assets" /
          (std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(root_);
  fs::create_directories(root_);
}

TempAssets::~TempAssets() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempAssets::write(const std::string& relative, const std::string& text) const {
  const fs::path p = root_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o << text;
}

void TempAssets::addSheet(const std::string& name, int count, int boxW, int boxH) const {
  // A 200 x 200 box gives a 100 x 100 picture at 50, 50 and an atlas 104 wide and high, which
  // leaves 2 pixels round the picture placed at 2, 2.
  Frame f{boxW / 4, boxH / 4, boxW / 2, boxH / 2, 2, 2, boxW, boxH};
  addSheet(name, std::vector<Frame>(static_cast<size_t>(count), f), boxW / 2 + 4, boxH / 2 + 4);
}

void TempAssets::addSheet(const std::string& name, const std::vector<Frame>& frames, int atlasW,
                          int atlasH) const {
  const std::string data = game::sheetDataPath(name), image = game::sheetImagePath(name);
  if (data.empty() || image.empty()) throw std::invalid_argument("not a sheet name: " + name);
  write(data, sheetJson(frames));
  writePng(root_ / image, atlasW, atlasH);
}

void RecordingCanvas::image(const std::string& path, const eng::Affine& m, double w, double h,
                            const eng::DrawStyle& s, const eng::SourceRect* src) {
  // `hasSrc` keeps a null `src` apart from a given rectangle that happens to hold the default
  // values.
  ImageCall c{path, m, w, h, src != nullptr, src ? *src : eng::SourceRect{}, s};
  images.push_back(c);
}

}  // namespace testsheets
