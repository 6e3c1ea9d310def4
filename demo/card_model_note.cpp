/*
 * Tells which card model the library cached: reads model.tflite from the caches directory and
 * compares its bytes with the generated demo model built with default options.
 */
#include "card_model_note.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <plat/fs/directories.h>

#include "card_marker_model.h"

namespace molk_demo {

std::optional<std::string> card_model_note() {
  const std::filesystem::path path =
      std::filesystem::path(plat::fs::directory_url(plat::fs::Directory::caches).path()) /
      "model.tflite";
  std::error_code error;
  // No cached model, or one that cannot be opened, gives no note.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<uint8_t> model((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (model == tflite_gen::build_card_marker_model({})) {
    return "card model: the bundled demo model (it finds the markers of generated cards, not "
           "real cards)";
  }
  // Any other content is reported by its size in bytes.
  return "card model: the resource bundle's own model (" + std::to_string(model.size()) +
         " bytes)";
}

}  // namespace molk_demo
