#pragma once
// The names of the card model's text resources: "opencv_<i>" with extension "txt", for
// i = 0..19 without 13, taken in ascending order. The library's assembly (FileMN) and the model
// splitter tool both name the pieces through this header, so the two always agree. Header-only
// so the tool needs no library link; pure and thread-safe.

#include <array>
#include <string>
#include <string_view>

namespace molk_zuzo::model_pieces {

// 0..12 and 14..19, in ascending order.
inline constexpr std::array<int, 19> indices = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                10, 11, 12, 14, 15, 16, 17, 18, 19};

inline constexpr std::string_view extension = "txt";

// "opencv_<index>", the resource name without its extension.
inline std::string resource_name(int index) { return "opencv_" + std::to_string(index); }

// "opencv_<index>.txt"
inline std::string file_name(int index) {
  return resource_name(index) + "." + std::string(extension);
}

}  // namespace molk_zuzo::model_pieces
