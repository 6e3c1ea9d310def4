#pragma once
// ModelDataHandler: runs the card detection model (a single-shot box detector with a 300 x 300
// RGB input and the four outputs boxes, classes, scores and count) through the TensorFlow Lite C
// library, on the CPU, with one interpreter thread and no delegate. Each run scales the frame to
// the model's input, converts it to RGB (bytes for a quantised model, floats in -1..1 for a float
// model), invokes the model and turns the outputs into scored, labelled boxes in the frame's own
// pixels, best first. Making an instance assembles the model file from the library's resources
// first (FileMN).
//
// Threads: made on the main queue; `run_model` is called on the background global queue, one run
// at a time (the card detector serialises them). The instance owns its interpreter and model.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <plat/gfx/color.h>
#include <plat/gfx/pixel_buffer.h>
#include <plat/tflite/interpreter.h>

#include "controller/inference.h"

namespace molk_zuzo {

// A (name, extension) pair naming a model resource; kept for the initializer's shape only.
struct FileInfo {
  std::string name;
  std::string extension;
};

namespace MobileNetSSD {
inline const FileInfo model_info{"model", "tflite"};
inline const FileInfo labels_info{"labelmap", "txt"};
}  // namespace MobileNetSSD

class ModelDataHandler {
 public:
  // None when the model file cannot be assembled or found, or the interpreter cannot be made
  // (with the console line "Failed to create the interpreter with error: ...").
  static std::shared_ptr<ModelDataHandler> make(const FileInfo& model_file_info,
                                                const FileInfo& labels_file_info, int thread_count);
  ModelDataHandler(const ModelDataHandler&) = delete;
  ModelDataHandler& operator=(const ModelDataHandler&) = delete;

  // Runs the model on a 32-bit ARGB or BGRA frame. None when the frame cannot be scaled or
  // converted, or the interpreter fails (each with its console line, see the .cpp).
  std::optional<Result> run_model(plat::gfx::PixelBuffer& on_frame);

  const int thread_count;
  static constexpr int thread_count_limit = 10;
  static constexpr float threshold = 0.2f;
  static constexpr int batch_size = 1;
  static constexpr int input_channels = 3;
  static constexpr int input_width = 300;
  static constexpr int input_height = 300;
  static constexpr float image_mean = 127.5f;
  static constexpr float image_std = 127.5f;
  static constexpr int rgb_pixel_channels = 3;
  static constexpr int color_stride_value = 10;
  // Class index -> label.
  const std::vector<std::string> labels;
  // Display colours by class.
  const std::array<plat::gfx::Color, 10> colors;

 private:
  explicit ModelDataHandler(int thread_count);
  bool create_interpreter(const std::string& model_path);

  std::vector<Inference> format_results(const std::vector<float>& bounding_box,
                                        const std::vector<float>& output_classes,
                                        const std::vector<float>& output_scores, float output_count,
                                        double width, double height) const;
  plat::gfx::Color color_for_class(int index) const;
  std::optional<std::vector<uint8_t>> rgb_data_from_buffer(plat::gfx::PixelBuffer& buffer,
                                                           size_t byte_count,
                                                           bool is_model_quantized) const;

  std::unique_ptr<plat::tflite::Interpreter> interpreter_;
};

}  // namespace molk_zuzo
