/*
 * Turns model bytes into indexed pieces and writes them to disk. split_model deals the bytes out
 * in order across the indices model_pieces lists, widening each byte into a four-byte code unit,
 * and write_pieces stores each piece under the file name model_pieces gives its index.
 */
#include "model_pieces.h"

#include <fstream>

#include "controller/model_piece_names.h"

namespace model_splitter {

namespace model_pieces = molk_zuzo::model_pieces;

std::vector<Piece> split_model(std::span<const uint8_t> model) {
  const auto& indices = model_pieces::indices;
  const size_t count = indices.size();
  std::vector<Piece> pieces;
  size_t at = 0;
  for (size_t p = 0; p < count; ++p) {
    // The first size % count pieces get one extra byte; for example, 100 bytes over 19 pieces
    // gives 5 pieces of 6 and 14 of 5, and an empty model yields only empty pieces.
    const size_t length = model.size() / count + (p < model.size() % count ? 1 : 0);
    Piece piece{indices[p], {}};
    piece.utf32.reserve(length * 4);
    for (size_t i = at; i < at + length; ++i) {
      piece.utf32.push_back(model[i]);
      // The byte followed by three zeros is the little-endian 32-bit unit whose value equals the
      // byte.
      piece.utf32.insert(piece.utf32.end(), {0, 0, 0});
    }
    at += length;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

plat::base::Status write_pieces(std::span<const uint8_t> model,
                                const std::filesystem::path& directory) {
  const auto failure = [](std::string description) {
    return plat::base::Error(plat::base::platform_domain, plat::base::code::io_failure,
                             std::move(description));
  };
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return failure("cannot create " + directory.string() + ": " + ec.message());
  for (const auto& piece : split_model(model)) {
    const auto path = directory / model_pieces::file_name(piece.index);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(piece.utf32.data()),
               static_cast<std::streamsize>(piece.utf32.size()));
    file.close();
    // Checking after close catches a failed open, write or flush; the first failure returns at
    // once and leaves the earlier pieces on disk.
    if (!file) return failure("cannot write " + path.string());
  }
  return {};
}

}  // namespace model_splitter
