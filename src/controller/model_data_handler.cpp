/*
 * Loads the card model into a TensorFlow Lite interpreter and turns one frame into ranked
 * detections. make assembles the model file through FileMN and builds the handler only once that
 * file exists on disk. run_model scales the frame, converts it to the input tensor's layout,
 * invokes the interpreter and copies the four outputs into float lists. format_results then
 * filters those lists, scales the boxes to the frame's pixels and sorts the detections by
 * confidence. Labels and colours are fixed tables indexed by the class number the model writes.
 */
#include "controller/model_data_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <plat/clock/clock.h>
#include <plat/fs/files.h>
#include <plat/gfx/vector_image.h>
#include <plat/log/log.h>

#include "controller/color_modified.h"
#include "controller/file_mn.h"
#include "controller/pixel_buffer_resize.h"

namespace molk_zuzo {

namespace gfx = plat::gfx;

namespace {

// The outputs are read in the order boxes, classes, scores, count; run_model refuses a model with
// fewer outputs.
constexpr int output_tensors = 4;

// format_results drops any class number outside 0..8, the index range of these nine labels.
std::vector<std::string> class_labels() {
  return {"corner",  "symbol",  "finger",       "cmnd_mt",     "cmnd_ms",
          "cccd_mt", "cccd_ms", "cccd_chip_mt", "cccd_chip_ms"};
}

// There are ten colours for nine labels; color_for_class wraps the index modulo this array's size.
std::array<gfx::Color, 10> class_colors() {
  return {gfx::Color::system_red(),
          gfx::Color::display_p3(90.0 / 255.0, 200.0 / 255.0, 250.0 / 255.0, 1.0),
          gfx::Color::system_green(),
          gfx::Color::system_orange(),
          gfx::Color::system_blue(),
          gfx::Color::system_purple(),
          gfx::Color::magenta(),
          gfx::Color::system_yellow(),
          gfx::Color::cyan(),
          gfx::Color::brown()};
}

// A byte buffer read as 32-bit floats; none when the byte count is not a multiple of 4.
std::optional<std::vector<float>> floats_from(const void* data, size_t byte_count) {
  // A buffer with a trailing partial float is refused as a whole. run_model then treats that
  // output as empty, and any empty boxes, classes or scores list yields zero detections.
  if (byte_count % sizeof(float) != 0) return std::nullopt;
  std::vector<float> values(byte_count / sizeof(float));
  // Copying bytes rather than casting the pointer avoids alignment and aliasing problems.
  if (!values.empty()) std::memcpy(values.data(), data, byte_count);
  return values;
}

// The number of detections to read: the model's count truncated, none for NaN or a negative
// count, and never more than every output list holds.
size_t detection_count(float output_count, size_t boxes, size_t classes, size_t scores) {
  // Each box takes four floats. For example, 40 box floats, 10 classes and 8 scores give a limit
  // of 8, so a model count of 12.7 reads 8 detections and 3.9 reads 3.
  const double limit = static_cast<double>(std::min({boxes / 4, classes, scores}));
  // Written as a negated comparison so that NaN, for which every comparison is false, also gives
  // zero.
  if (!(output_count >= 0)) return 0;
  return static_cast<size_t>(std::min(std::trunc(static_cast<double>(output_count)), limit));
}

// A 300 x 300 RGB input of bytes or floats, and at least the four float outputs read.
plat::tflite::ModelSignature model_signature() {
  using plat::tflite::ElementType;
  using plat::tflite::TensorSignature;
  return {{TensorSignature::shaped(
              {ElementType::uint8, ElementType::float32},
              {ModelDataHandler::batch_size, ModelDataHandler::input_height,
               ModelDataHandler::input_width, ModelDataHandler::input_channels})},
          std::vector<TensorSignature>(output_tensors,
                                       TensorSignature::of_types({ElementType::float32})),
          true};
}

}  // namespace

std::shared_ptr<ModelDataHandler> ModelDataHandler::make(const FileInfo& model_file_info,
                                                         const FileInfo& labels_file_info,
                                                         int thread_count) {
  // The existence check below, not the result of this assembly step, decides whether make goes on.
  // Each failing step returns null.
  const auto text = FileMN::shared()->crap_txt_file();
  if (!text) return nullptr;
  FileMN::shared()->create_model_in_library(*text);
  const auto model_path = FileMN::model_file_url().path();
  if (!plat::fs::exists(model_path)) return nullptr;
  // The constructor is private, so make_shared cannot reach it; plain new inside the member is
  // used instead.
  std::shared_ptr<ModelDataHandler> handler(new ModelDataHandler(thread_count));
  if (!handler->create_interpreter(model_path)) return nullptr;
  return handler;
}

ModelDataHandler::ModelDataHandler(int thread_count)
    : thread_count(thread_count), labels(class_labels()), colors(class_colors()) {}

bool ModelDataHandler::create_interpreter(const std::string& model_path) {
  // Any load failure is logged with the loader's description, and make then returns null.
  auto loaded = plat::tflite::Interpreter::load(model_path, thread_count, model_signature());
  if (!loaded) {
    plat::log::print("Failed to create the interpreter with error: " + loaded.error().description);
    return false;
  }
  interpreter_ = std::move(*loaded);
  return true;
}

// Width and height are read before scaling so that the boxes come back in the original frame's
// pixels, not in the 300 x 300 input.
std::optional<Result> ModelDataHandler::run_model(gfx::PixelBuffer& on_frame) {
  const double width = on_frame.width();
  const double height = on_frame.height();
  const auto scaled = resized(on_frame, {input_width, input_height});
  if (!scaled) return std::nullopt;

  // Interpreter-side failures share this log prefix and yield none; a scaling failure returns none
  // without logging.
  const auto fail = [](const std::string& description) -> std::optional<Result> {
    plat::log::print("Failed to invoke the interpreter with error: " + description);
    return std::nullopt;
  };
  if (interpreter_->input_count() < 1) return fail("the model has no input");
  // The input tensor's element type picks the conversion: uint8 gets raw RGB bytes, and any other
  // type gets normalised floats.
  const bool is_model_quantized =
      interpreter_->input(0).type() == plat::tflite::ElementType::uint8;

  // The expected size is 1 x 300 x 300 x 3 = 270000 channel values; any extra bytes the converter
  // returns are cut off.
  const auto rgb = rgb_data_from_buffer(
      *scaled, batch_size * input_width * input_height * input_channels, is_model_quantized);
  if (!rgb) {
    plat::log::print("Failed to convert the image buffer to RGB data.");
    return std::nullopt;
  }

  if (auto copied = interpreter_->copy_to_input(0, *rgb); !copied) {
    return fail(copied.error().description);
  }
  // Only invoke is timed; the difference is multiplied by 1000 to give the milliseconds that
  // Result records.
  const double start = plat::clock::media_now();
  if (auto ran = interpreter_->invoke(); !ran) return fail(ran.error().description);
  const double inference_time = (plat::clock::media_now() - start) * 1000;

  const int outputs = interpreter_->output_count();
  if (outputs < output_tensors) {
    return fail("the model has " + std::to_string(outputs) + " outputs, " +
                std::to_string(output_tensors) + " are needed");
  }
  std::vector<float> lists[output_tensors];
  for (int i = 0; i < output_tensors; ++i) {
    const plat::tflite::Tensor tensor = interpreter_->output(i);
    const void* data = tensor.data();
    if (!data) return fail("output " + std::to_string(i) + " has no data");
    // An output whose byte size is not a whole number of floats becomes an empty list rather than
    // failing the run.
    lists[i] = floats_from(data, tensor.byte_size()).value_or(std::vector<float>{});
  }
  // The count output is a single float; an empty list counts as zero detections.
  const float count = lists[3].empty() ? 0.0f : lists[3][0];
  return Result{inference_time, format_results(lists[0], lists[1], lists[2], count, width, height)};
}

std::optional<std::vector<uint8_t>> ModelDataHandler::rgb_data_from_buffer(
    gfx::PixelBuffer& buffer, size_t byte_count, bool is_model_quantized) const {
  // The lock covers only the conversion; the RGB copy is owned, so normalising happens after the
  // unlock.
  if (!buffer.lock(gfx::LockFlags::read_only)) return std::nullopt;
  auto rgb = buffer.base_address() ? gfx::to_rgb888(buffer) : std::nullopt;
  buffer.unlock(gfx::LockFlags::read_only);
  // A converter result shorter than the input needs is refused rather than padded.
  if (!rgb || rgb->size() < byte_count) return std::nullopt;
  rgb->resize(byte_count);
  if (is_model_quantized) return rgb;
  std::vector<uint8_t> floats(byte_count * sizeof(float));
  for (size_t i = 0; i < byte_count; ++i) {
    // (v − 127.5) / 127.5 maps 0..255 to −1..1: 0 gives −1, 255 gives 1, and 128 gives about
    // 0.0039.
    const float value = (static_cast<float>((*rgb)[i]) - image_mean) / image_std;
    // Floats are written bytewise in host order into the byte vector that copy_to_input takes.
    std::memcpy(&floats[i * sizeof(float)], &value, sizeof(float));
  }
  return floats;
}

std::vector<Inference> ModelDataHandler::format_results(const std::vector<float>& bounding_box,
                                                        const std::vector<float>& output_classes,
                                                        const std::vector<float>& output_scores,
                                                        float output_count, double width,
                                                        double height) const {
  std::vector<Inference> inferences;
  const size_t count = detection_count(output_count, bounding_box.size(), output_classes.size(),
                                       output_scores.size());
  // A detection is skipped, never failing the run, when its score is below 0.2 or non-finite, when
  // its class is non-finite or outside the labels, or when any box value is non-finite.
  for (size_t i = 0; i < count; ++i) {
    const float score = output_scores[i];
    if (!std::isfinite(score) || score < threshold) continue;
    const float class_value = output_classes[i];
    if (!std::isfinite(class_value)) continue;
    // Truncates toward zero: a class value of 3.9 reads as 3 ("cmnd_mt"), and −0.5 truncates to
    // −0, which passes the range check as class 0.
    const double class_index = std::trunc(static_cast<double>(class_value));
    if (class_index < 0 || class_index >= static_cast<double>(labels.size())) continue;
    const float* box = &bounding_box[4 * i];
    if (!std::all_of(box, box + 4, [](float v) { return std::isfinite(v); })) continue;
    // Box values are taken as fractions of the frame. For example, (0.1, 0.2, 0.5, 0.6) on a 1000
    // x 800 frame gives x 200, y 80, width 400 and height 320.
    const double ymin = box[0], xmin = box[1], ymax = box[2], xmax = box[3];
    const auto rect = plat::geo::Rect{xmin, ymin, xmax - xmin, ymax - ymin}.applying(
        plat::geo::Transform::scale(width, height));
    const int index = static_cast<int>(class_index);
    inferences.push_back({score, labels[index], rect, color_for_class(index)});
  }
  // stable_sort keeps the model's own order among equal confidences.
  std::stable_sort(
      inferences.begin(), inferences.end(),
      [](const Inference& a, const Inference& b) { return a.confidence > b.confidence; });
  return inferences;
}

// For every index the nine labels allow (0..8), the integer division gives 0, so the percentage is
// always 50. Index 3, for example, takes system_orange adjusted by 50. If get_modified gives none,
// the base colour is used.
gfx::Color ModelDataHandler::color_for_class(int index) const {
  const auto& base = colors[index % colors.size()];
  const double percentage = (5 - index / color_stride_value) * 10;
  return get_modified(base, percentage).value_or(base);
}

}  // namespace molk_zuzo
