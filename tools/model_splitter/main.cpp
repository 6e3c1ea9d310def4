// Splits a .tflite file into the library's model resources.
//   model_splitter <model.tflite> <bundle directory>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model_pieces.h"

// Reads the whole file named by the first argument into memory and passes it to write_pieces with
// the second argument as the directory; it exits with 2 on a wrong argument count and with 1 when
// the file cannot be opened or writing fails, printing the reason to stderr.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <model.tflite> <bundle directory>\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> model((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (const auto written = model_splitter::write_pieces(model, argv[2]); !written) {
    std::fprintf(stderr, "%s\n", written.error().description.c_str());
    return 1;
  }
  return 0;
}
