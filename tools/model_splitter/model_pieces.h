#pragma once
// Splits a model file into the text resources the library assembles it from, named and ordered
// as the library's controller/model_piece_names.h lists them. Each piece holds a run of the
// model's bytes as UTF-32 text, one character per byte (U+0000..U+00FF), little-endian, without a
// byte-order mark, so that the pieces joined byte by byte form one UTF-32 text. Pure functions apart from
// write_pieces; thread-safe.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <plat/base/status.h>

namespace model_splitter {

struct Piece {
  int index;
  std::vector<uint8_t> utf32;
};

// The model split into 19 runs of near-equal length, in index order.
std::vector<Piece> split_model(std::span<const uint8_t> model);

// Writes every piece into `directory` (created when missing), replacing older pieces.
plat::base::Status write_pieces(std::span<const uint8_t> model,
                                const std::filesystem::path& directory);

}  // namespace model_splitter
