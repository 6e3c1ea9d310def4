/*
 * Test helpers for code that loads the card model. CardModelSandbox resets the simulated file
 * system, points the sandbox, library bundle and main bundle at folders under root(), and writes a
 * host Info.tsv naming the host; its destructor resets the file system again. The free functions
 * write a model split into pieces, locate damaged model files, read and write raw bytes, and list
 * file names in sorted order.
 */
#include "card_model_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <plat/fs/directories.h>

#include "model_pieces.h"

namespace molk_zuzo::testing {

CardModelSandbox::CardModelSandbox() {
  // The reset comes first so that no setting from an earlier test reaches this one.
  plat::fs::sim::reset();
  std::filesystem::create_directories(library());
  std::filesystem::create_directories(root() / "host");
  plat::fs::sim::set_sandbox((root() / "sandbox").string());
  plat::fs::sim::set_library_bundle(library().string());
  plat::fs::sim::set_main_bundle((root() / "host").string());
  set_host_name("Host");
}

CardModelSandbox::~CardModelSandbox() { plat::fs::sim::reset(); }

std::filesystem::path CardModelSandbox::caches() const {
  return plat::fs::directory_url(plat::fs::Directory::caches).path();
}

void CardModelSandbox::set_host_name(const std::string& name) const {
  // Truncating means a later call replaces the name instead of adding a second line.
  std::ofstream(root() / "host" / "Info.tsv", std::ios::trunc) << "CFBundleName\t" << name << "\n";
}

void write_model_pieces(const std::vector<uint8_t>& model, const std::filesystem::path& directory) {
  const auto written = model_splitter::write_pieces(model, directory);
  // ASSERT_TRUE returns only from this helper, so the calling test itself continues after a failed
  // write.
  ASSERT_TRUE(written) << written.error().description;
}

std::filesystem::path damaged_model(const std::string& name) {
  return std::filesystem::path(DAMAGED_MODELS_DIR) / name;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file; a file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> file_names(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Sorting gives a stable list, because directory_iterator order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace molk_zuzo::testing
