/*
 * Assembles the card model. crap_txt_file finds every piece in the bundle chosen by get_bundle,
 * joins the pieces with merge into the Caches text file, and reads it back through load_txt.
 * create_model_in_library then writes that text out as the model file. The byte bounds handed to
 * merge derive from the interpreter's largest model size.
 */
#include "controller/file_mn.h"

#include <string>
#include <vector>

#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/fs/text_file.h>
#include <plat/log/log.h>
#include <plat/tflite/interpreter.h>

#include "controller/file_manager_merge.h"
#include "controller/model_piece_names.h"

namespace molk_zuzo {

namespace fs = plat::fs;

namespace {

// The join copies at most 1,000,000 bytes at a time.
constexpr size_t merge_chunk_size = 1'000'000;
// Four bytes of text per model byte: a piece of a model of some megabytes is far smaller.
constexpr size_t max_piece_bytes = size_t{16} << 20;
// The text of the largest model the interpreter reads, with a byte-order mark.
constexpr size_t max_text_bytes = 4 * plat::tflite::Interpreter::max_file_bytes + 4;

}  // namespace

std::shared_ptr<FileMN> FileMN::shared() {
  // Made on the first call and shared by later calls. Initialisation of a function-local static is
  // thread-safe.
  static const auto instance = std::make_shared<FileMN>();
  return instance;
}

fs::Url FileMN::text_file_url() {
  return fs::directory_url(fs::Directory::caches).appending("opencv.txt");
}

fs::Url FileMN::model_file_url() {
  return fs::directory_url(fs::Directory::caches).appending("model.tflite");
}

std::shared_ptr<fs::Bundle> FileMN::get_bundle() {
  const auto name = fs::Bundle::main()->info("CFBundleName");
  // A missing name or a non-string value counts as empty. That is not "Demo", so the nested bundle
  // is tried.
  const std::string host_name = name ? name->as_string().value_or("") : "";
  auto own = fs::Bundle::library();
  if (host_name == "Demo") return own;
  if (const auto url = own->resource_url("MOLK-ZUZO", "bundle")) {
    if (auto nested = fs::Bundle::open(*url)) return nested;
  }
  return own;
}

std::optional<std::u32string> FileMN::crap_txt_file() {
  const auto destination = text_file_url();
  const auto bundle = get_bundle();
  std::vector<fs::Url> pieces;
  // Pieces are gathered in the order of model_pieces::indices, which is also the order they are
  // joined in.
  for (const int index : model_pieces::indices) {
    const auto path =
        bundle->resource_path(model_pieces::resource_name(index), model_pieces::extension);
    // Stops at the first missing piece, before merge runs, so the earlier text file is untouched.
    if (!path) {
      plat::log::print("Model resource " + model_pieces::file_name(index) +
                       " is missing; the card model is not assembled");
      return std::nullopt;
    }
    pieces.push_back(fs::Url::file(*path));
  }
  if (auto merged = merge(pieces, destination, merge_chunk_size, max_piece_bytes, max_text_bytes); !merged) {
    plat::log::print("Model resources could not be joined: " + merged.error().description);
    return std::nullopt;
  }
  // Returns the joined file as read back from disk.
  return load_txt();
}

std::optional<std::u32string> FileMN::load_txt() {
  const auto path = text_file_url().path();
  // A missing file gives none without printing a line.
  if (!fs::exists(path)) return std::nullopt;
  auto text = fs::read_utf32(path);
  if (!text) {
    plat::log::print(text.error().description);
    return std::nullopt;
  }
  return std::move(*text);
}

void FileMN::create_model_in_library(std::u32string_view content) {
  // The write is atomic, so a failure leaves any earlier model file as it was.
  if (!fs::write_latin1_atomically(model_file_url().path(), content))
    plat::log::print("Could not write model.tflite; an earlier model file, if any, stays");
}

}  // namespace molk_zuzo
