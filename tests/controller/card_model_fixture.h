#pragma once
// Test fixtures of the card-model path: a private sandbox with a library bundle and a host bundle,
// and model bundles written from generated models.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <plat/fs/sim.h>

namespace molk_zuzo::testing {

// While alive: a fresh sandbox (Caches empty), an empty library bundle and a host bundle whose
// "CFBundleName" is "Host". Every file-area control is reset on destruction.
class CardModelSandbox {
 public:
  CardModelSandbox();
  ~CardModelSandbox();

  std::filesystem::path library() const { return root() / "library"; }
  // The nested "MOLK-ZUZO.bundle" of the library bundle (not created until written to).
  std::filesystem::path nested_bundle() const { return library() / "MOLK-ZUZO.bundle"; }
  std::filesystem::path caches() const;
  void set_host_name(const std::string& name) const;

 private:
  std::filesystem::path root() const { return scratch_.path(); }
  plat::fs::sim::ScratchDirectory scratch_;
};

// Splits the model into the 19 resources inside `directory`.
void write_model_pieces(const std::vector<uint8_t>& model, const std::filesystem::path& directory);
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
// A damaged model file of the test data (random byte changes to the demo card model).
std::filesystem::path damaged_model(const std::string& name);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// File names in a directory, sorted.
std::vector<std::string> file_names(const std::filesystem::path& directory);

}  // namespace molk_zuzo::testing
