/*
 * Loads a named image from a bundle's directory, trying name.png and then name.jpg. A file that is
 * missing or fails to decode moves on to the next extension.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <plat/fs/bundle.h>
#include <plat/gfx/image.h>

namespace plat::gfx {

std::optional<Image> Image::named(const std::string& name, const fs::Bundle& bundle) {
  for (const char* extension : {".png", ".jpg"}) {
    const std::filesystem::path path = std::filesystem::path(bundle.path()) / (name + extension);
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto image = from_data(base::Data(std::move(bytes)))) return image;
  }
  return std::nullopt;
}

}  // namespace plat::gfx
