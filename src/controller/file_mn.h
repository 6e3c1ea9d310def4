#pragma once
// FileMN: assembles the card detection model file from the library's text resources. The model
// travels as the resources "opencv_<i>.txt", i = 0..19 without 13, each a piece of one UTF-32
// text with one character per model byte. The assembly joins them into Caches "opencv.txt",
// reads that back as text and writes it as ISO Latin-1 to Caches "model.tflite", which is the
// model file byte for byte. Both files stay and are overwritten by the next assembly.
//
// Threads: called on the main queue while a card detector is made; nothing else touches the two
// Caches files. The class has no state; `shared()` is safe to reach from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <plat/fs/bundle.h>
#include <plat/fs/url.h>

namespace molk_zuzo {

class FileMN {
 public:
  static std::shared_ptr<FileMN> shared();

  // Joins the resources into "opencv.txt" and gives its content, none on failure. Every piece
  // must be there: a missing one prints a line naming it and gives none, so a model with a hole
  // never reaches the interpreter. A piece that is not a regular file (a link, FIFO or device),
  // is larger than 16 MiB, or pieces together larger than the text of the largest model the
  // interpreter reads, stop the join before anything is written, with the line "Model resources
  // could not be joined: <reason>". The text is written under a new name and renamed over
  // "opencv.txt" when whole: whatever held that name (a link, a FIFO) is replaced, never opened.
  std::optional<std::u32string> crap_txt_file();
  // Writes "model.tflite" atomically in ISO Latin-1. On failure (a character above U+00FF, a
  // failed write) a line is printed and an earlier "model.tflite" stays as it was.
  void create_model_in_library(std::u32string_view content);
  // "opencv.txt" read as UTF-32 text; none when the file is missing or not valid UTF-32 (the
  // reason is printed).
  std::optional<std::u32string> load_txt();
  // The bundle holding the model resources: the nested "MOLK-ZUZO.bundle" of the library's own
  // bundle, or the library's bundle itself when the host's "CFBundleName" is "Demo" or the nested
  // bundle is missing.
  std::shared_ptr<plat::fs::Bundle> get_bundle();

  // Caches "opencv.txt" and "model.tflite".
  static plat::fs::Url text_file_url();
  static plat::fs::Url model_file_url();

  FileMN() = default;
  FileMN(const FileMN&) = delete;
  FileMN& operator=(const FileMN&) = delete;
};

}  // namespace molk_zuzo
