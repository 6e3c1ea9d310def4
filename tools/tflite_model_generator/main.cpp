// Writes the project's card marker model as a .tflite file.
//   tflite_model_generator [--quantized] <output.tflite>

#include <cstdio>
#include <fstream>
#include <string>

#include "card_marker_model.h"

// --quantized may appear anywhere, and the first argument not starting with a dash becomes the
// output path. Any further path or unknown flag clears that path, so usage is printed with exit
// code 2. The model is then built and written, exiting with 1 if the file could not be opened or
// written.
int main(int argc, char** argv) {
  tflite_gen::MarkerModelOptions options;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quantized") {
      options.quantized = true;
    } else if (output.empty() && !arg.starts_with("-")) {
      output = arg;
    } else {
      output.clear();
      break;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: %s [--quantized] <output.tflite>\n", argv[0]);
    return 2;
  }
  const auto model = tflite_gen::build_card_marker_model(options);
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(model.data()),
             static_cast<std::streamsize>(model.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "could not write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
