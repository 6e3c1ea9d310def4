#include "picture_size.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace molk_demo {

namespace {

using Header = std::array<unsigned char, 32>;

uint32_t big_endian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

uint32_t little_endian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

int64_t little_endian_signed32(const unsigned char* bytes) {
  return static_cast<int32_t>(little_endian(bytes, 4));
}

std::optional<PictureSize> png_size(const Header& h) {
  static constexpr unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(signature), std::end(signature), h.begin())) return std::nullopt;
  if (big_endian(&h[12], 4) != big_endian(reinterpret_cast<const unsigned char*>("IHDR"), 4)) {
    return std::nullopt;
  }
  return PictureSize{big_endian(&h[16], 4), big_endian(&h[20], 4)};
}

std::optional<PictureSize> bmp_size(const Header& h) {
  if (h[0] != 'B' || h[1] != 'M') return std::nullopt;
  // The OS/2 core header, 12 bytes, gives the sides in 16 bits.
  if (little_endian(&h[14], 4) == 12) {
    return PictureSize{little_endian(&h[18], 2), little_endian(&h[20], 2)};
  }
  // BITMAPINFOHEADER and its successors; a negative height is a top-down picture.
  return PictureSize{std::abs(little_endian_signed32(&h[18])),
                     std::abs(little_endian_signed32(&h[22]))};
}

// The frame header of a JPEG file: markers are walked segment by segment up to the first
// start-of-frame (SOF0..SOF15 apart from DHT, JPG and DAC), which holds height and width.
std::optional<PictureSize> jpeg_size(std::ifstream& file) {
  file.clear();
  file.seekg(2);
  unsigned char marker[4];
  while (file.read(reinterpret_cast<char*>(marker), 4)) {
    if (marker[0] != 0xff) return std::nullopt;
    const int kind = marker[1];
    const uint32_t length = big_endian(&marker[2], 2);
    if (length < 2) return std::nullopt;
    if (kind >= 0xc0 && kind <= 0xcf && kind != 0xc4 && kind != 0xc8 && kind != 0xcc) {
      unsigned char frame[5];
      if (!file.read(reinterpret_cast<char*>(frame), 5)) return std::nullopt;
      return PictureSize{big_endian(&frame[3], 2), big_endian(&frame[1], 2)};
    }
    file.seekg(length - 2, std::ios::cur);
  }
  return std::nullopt;
}

// P1..P6: the magic number, then width and height as decimal text between blanks and comments.
std::optional<PictureSize> pnm_size(std::ifstream& file) {
  file.clear();
  file.seekg(2);
  int64_t numbers[2] = {0, 0};
  for (int64_t& number : numbers) {
    int c = file.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
      if (c == '#')
        while (c != EOF && c != '\n') c = file.get();
      c = file.get();
    }
    if (c == EOF || !std::isdigit(c)) return std::nullopt;
    for (int digits = 0; c != EOF && std::isdigit(c) && digits < 12; ++digits, c = file.get()) {
      number = number * 10 + (c - '0');
    }
  }
  return PictureSize{numbers[0], numbers[1]};
}

plat::base::Error size_error(const std::string& text) {
  return plat::base::Error("molk_demo", plat::base::code::invalid_argument, text);
}

}  // namespace

plat::base::Result<PictureSize> read_picture_size(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A header shorter than the array leaves zeros, which no kind accepts.
  Header h{};
  file.read(reinterpret_cast<char*>(h.data()), h.size());
  if (file.bad() || file.gcount() < 4) return size_error("not a readable image: " + path);
  std::optional<PictureSize> size;
  if (h[0] == 0xff && h[1] == 0xd8) {
    size = jpeg_size(file);
  } else if (h[0] == 'P' && h[1] >= '1' && h[1] <= '6') {
    size = pnm_size(file);
  } else if (!(size = png_size(h))) {
    size = bmp_size(h);
  }
  if (!size || size->width <= 0 || size->height <= 0) {
    return size_error("not a readable image (PNG, JPEG, BMP or PNM): " + path);
  }
  return *size;
}

}  // namespace molk_demo
