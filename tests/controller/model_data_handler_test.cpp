/*
 * Tests ModelDataHandler end to end on generated TensorFlow Lite models: each case writes a model
 * as pieces into a sandbox bundle, makes a handler from them and runs it on a frame buffer built
 * from an RGB picture. Constant-output models set the boxes, classes, scores and count so
 * formatting, filtering and sorting can be checked exactly. Echo models reveal how input pixels
 * are fed, and the marker model checks detections on a drawn scene. Simulated scaling, buffer,
 * lock and interpreter failures check that a run or construction yields nothing and logs what it
 * should.
 */
#include "controller/model_data_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <plat/gfx/sim.h>
#include <plat/log/log.h>
#include <plat/tflite/sim.h>

#include "card_marker_model.h"
#include "card_model_fixture.h"
#include "card_scene.h"
#include "constant_output_model.h"
#include "controller/pixel_buffer_resize.h"
#include "frame_buffer.h"

namespace molk_zuzo {
namespace {

using plat::gfx::PixelFormat;
using testing::CardModelSandbox;
using tflite_gen::ConstantModelSpec;
using tflite_gen::ConstantOutput;
using tflite_gen::TensorType;

// Quiet NaN used to poison counts, classes, scores, boxes and sizes.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Writes the model's pieces where make looks for them, then builds the handler with the SSD model
// and label names; a null result means the model was refused.
std::shared_ptr<ModelDataHandler> handler_for(const CardModelSandbox& sandbox,
                                              const std::vector<uint8_t>& model) {
  testing::write_model_pieces(model, sandbox.nested_bundle());
  return ModelDataHandler::make(MobileNetSSD::model_info, MobileNetSSD::labels_info, 1);
}

// A 1280 x 720 card scene without markers; the constant models ignore its content.
std::shared_ptr<plat::gfx::PixelBuffer> grey_frame(PixelFormat format = PixelFormat::bgra32) {
  return testing::frame_buffer(tflite_gen::card_scene(1280, 720, {}), format);
}

struct Expected {
  std::string class_name;
  float confidence;
};

// Detections are compared position by position, so order matters; confidences are compared within
// four units in the last place.
void expect_inferences(const std::vector<Inference>& actual,
                       const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].class_name, expected[i].class_name) << "detection " << i;
    EXPECT_FLOAT_EQ(actual[i].confidence, expected[i].confidence) << "detection " << i;
  }
}

// Repeats the same box n times, four floats each, so only the other outputs vary.
std::vector<float> boxes(size_t n) {
  std::vector<float> values;
  for (size_t i = 0; i < n; ++i) values.insert(values.end(), {0.1f, 0.2f, 0.5f, 0.6f});
  return values;
}

TEST(ModelDataHandler, FormatsTheModelsOutputs) {
  struct Case {
    const char* name;
    std::vector<ConstantOutput> outputs;  // boxes, classes, scores, count
    std::vector<Expected> expected;
  };
  // Class indices map to labels as the cases show: 0 corner, 1 symbol, 2 finger, 3 cmnd_mt, 4
  // cmnd_ms, 5 cccd_mt, 6 cccd_ms, 8 cccd_chip_ms, while 9 is dropped. Scores below 0.2 are
  // dropped, fractional classes and counts truncate toward zero, and a NaN or negative count gives
  // nothing.
  const std::vector<Case> cases = {
      {"count 0 gives an empty list", {{boxes(2)}, {{0, 1}}, {{0.9f, 0.8f}}, {{0}}}, {}},
      {"a score of 0.19 is dropped, 0.2 stays",
       {{boxes(2)}, {{0, 1}}, {{0.19f, 0.2f}}, {{2}}},
       {{"symbol", 0.2f}}},
      {"class 8.7 is class 8, 9.0 is dropped",
       {{boxes(2)}, {{8.7f, 9.0f}}, {{0.9f, 0.9f}}, {{2}}},
       {{"cccd_chip_ms", 0.9f}}},
      {"best first; equal confidences keep the model's order",
       {{boxes(4)}, {{1, 2, 3, 0}}, {{0.5f, 0.5f, 0.7f, 0.5f}}, {{4}}},
       {{"cmnd_mt", 0.7f}, {"symbol", 0.5f}, {"finger", 0.5f}, {"corner", 0.5f}}},
      {"the count is truncated",
       {{boxes(3)}, {{0, 1, 2}}, {{0.9f, 0.8f, 0.7f}}, {{2.9f}}},
       {{"corner", 0.9f}, {"symbol", 0.8f}}},
      // Output that does not keep its promises is read only as far as it goes.
      {"count beyond the scores",
       {{boxes(5)}, {{0, 1, 2, 3, 4}}, {{0.9f, 0.8f}}, {{5}}},
       {{"corner", 0.9f}, {"symbol", 0.8f}}},
      {"count beyond the classes",
       {{boxes(3)}, {{4}}, {{0.9f, 0.8f, 0.7f}}, {{3}}},
       {{"cmnd_ms", 0.9f}}},
      {"count beyond the boxes",
       {{boxes(1)}, {{5, 6}}, {{0.9f, 0.8f}}, {{2}}},
       {{"cccd_mt", 0.9f}}},
      {"huge count", {{boxes(1)}, {{6}}, {{0.9f}}, {{1e30f}}}, {{"cccd_ms", 0.9f}}},
      {"NaN count", {{boxes(1)}, {{6}}, {{0.9f}}, {{nan}}}, {}},
      {"negative count", {{boxes(1)}, {{6}}, {{0.9f}}, {{-3}}}, {}},
      {"negative, NaN and fractional negative classes",
       {{boxes(3)}, {{-1, nan, -0.5f}}, {{0.9f, 0.8f, 0.7f}}, {{3}}},
       {{"corner", 0.7f}}},
      {"a NaN score", {{boxes(2)}, {{0, 1}}, {{nan, 0.3f}}, {{2}}}, {{"symbol", 0.3f}}},
      {"a NaN box",
       {{{0.1f, nan, 0.5f, 0.6f, 0.1f, 0.2f, 0.5f, 0.6f}}, {{0, 1}}, {{0.9f, 0.8f}}, {{2}}},
       {{"symbol", 0.8f}}},
  };
  // Every case runs with a float and a quantised uint8 input, which must give the same detections.
  for (auto input_type : {TensorType::float32, TensorType::uint8}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (input_type == TensorType::uint8 ? " (quantised)" : ""));
      CardModelSandbox sandbox;
      auto handler = handler_for(sandbox, tflite_gen::build_constant_output_model(
                                              {.input_type = input_type, .outputs = c.outputs}));
      ASSERT_TRUE(handler);
      const auto result = handler->run_model(*grey_frame());
      ASSERT_TRUE(result);
      expect_inferences(result->inferences, c.expected);
    }
  }
}

TEST(ModelDataHandler, BoxesComeInFramePixels) {
  CardModelSandbox sandbox;
  auto handler = handler_for(sandbox, tflite_gen::build_constant_output_model(
                                          {.outputs = {{boxes(1)}, {{2}}, {{0.9f}}, {{1}}}}));
  ASSERT_TRUE(handler);
  const auto result = handler->run_model(*grey_frame());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->inferences.size(), 1u);
  // Worked example: the box {0.1, 0.2, 0.5, 0.6} reads as top, left, bottom, right fractions, so
  // on 1280 x 720 it gives x = 0.2 x 1280 = 256, y = 0.1 x 720 = 72, width 0.4 x 1280 = 512 and
  // height 0.4 x 720 = 288.
  const auto& rect = result->inferences[0].rect;
  EXPECT_NEAR(rect.origin.x, 256, 1e-3);
  EXPECT_NEAR(rect.origin.y, 72, 1e-3);
  EXPECT_NEAR(rect.width(), 512, 1e-3);
  EXPECT_NEAR(rect.height(), 288, 1e-3);
  EXPECT_GE(result->inference_time, 0);
}

TEST(ModelDataHandler, FeedsRgbBytesOrNormalisedFloats) {
  // The scores echo the mean of each input channel as the model received it (summed in single
  // precision over 90,000 pixels, hence the tolerance).
  const cv::Mat colour(720, 1280, CV_8UC3, cv::Scalar(255, 204, 166));
  struct Case {
    TensorType input_type;
    float r, g, b;
  };
  // For float input a byte v becomes (v - 127.5) / 127.5, so 255 gives 1; for uint8 input the
  // echoed mean reads back as v / 255.
  const Case cases[] = {
      {TensorType::float32, 1.0f, (204 - 127.5f) / 127.5f, (166 - 127.5f) / 127.5f},
      {TensorType::uint8, 1.0f, 204 / 255.0f, 166 / 255.0f},
  };
  for (const auto& c : cases) {
    // Both frame formats must give the same channel means, so the handler undoes BGRA and ARGB
    // ordering alike.
    for (auto format : {PixelFormat::bgra32, PixelFormat::argb32}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.input_type)) + " " +
                   std::to_string(static_cast<uint32_t>(format)));
      CardModelSandbox sandbox;
      auto handler =
          handler_for(sandbox, tflite_gen::build_constant_output_model(
                                   {.input_type = c.input_type,
                                    .outputs = {{boxes(3)}, {{0, 1, 2}}, {{0, 0, 0}}, {{3}}},
                                    .echo_input_mean_at = 2}));
      ASSERT_TRUE(handler);
      const auto result = handler->run_model(*testing::frame_buffer(colour, format));
      ASSERT_TRUE(result);
      ASSERT_EQ(result->inferences.size(), 3u);
      for (const auto& inference : result->inferences) {
        // Classes 0, 1 and 2 carry the red, green and blue means, labelled corner, symbol and
        // finger.
        const float expected = inference.class_name == "corner"   ? c.r
                               : inference.class_name == "symbol" ? c.g
                                                                  : c.b;
        EXPECT_NEAR(inference.confidence, expected, 1e-3) << inference.class_name;
      }
    }
  }
}

TEST(ModelDataHandler, FindsTheMarkersOfACardScene) {
  // Each marker is a class index, a grid row and a grid column of the scene, with an optional
  // colour; the class 2 marker is drawn off its palette colour.
  const std::vector<tflite_gen::Marker> markers = {
      {0, 3, 4}, {1, 10, 20}, {5, 20, 5}, {8, 29, 29}, {2, 0, 0, tflite_gen::Rgb{0, 230, 0}}};
  const cv::Mat scene =
      tflite_gen::card_scene(1280, 720, markers, tflite_gen::CellRange{2, 2, 25, 27});
  for (bool quantized : {false, true}) {
    SCOPED_TRACE(quantized ? "quantised" : "float");
    CardModelSandbox sandbox;
    auto handler =
        handler_for(sandbox, tflite_gen::build_card_marker_model({.quantized = quantized}));
    ASSERT_TRUE(handler);
    const auto result = handler->run_model(*testing::frame_buffer(scene, PixelFormat::bgra32));
    ASSERT_TRUE(result);
    // Exactly one detection per marker, nothing extra.
    ASSERT_EQ(result->inferences.size(), markers.size());
    for (const auto& m : markers) {
      const auto& label = handler->labels[m.class_index];
      const auto found = std::find_if(result->inferences.begin(), result->inferences.end(),
                                      [&](const Inference& i) { return i.class_name == label; });
      ASSERT_NE(found, result->inferences.end()) << label;
      // The expected box is the marker's grid cell in frame pixels.
      const auto cell = tflite_gen::cell_rect(m.row, m.col, 1280, 720);
      EXPECT_NEAR(found->rect.origin.x, cell.x, 1e-3) << label;
      EXPECT_NEAR(found->rect.origin.y, cell.y, 1e-3) << label;
      EXPECT_NEAR(found->rect.width(), cell.width, 1e-3) << label;
      EXPECT_NEAR(found->rect.height(), cell.height, 1e-3) << label;
      const auto colour = m.colour.value_or(tflite_gen::marker_palette[m.class_index]);
      // The score depends on the drawn colour and the class, so the off-colour marker is checked
      // too.
      EXPECT_NEAR(found->confidence, tflite_gen::marker_score(colour, m.class_index), 1e-5)
          << label;
    }
    // Detections are sorted best first, so the lowest score is last.
    EXPECT_EQ(result->inferences.back().class_name,
              "finger");  // the off-colour marker scores least
  }
}

TEST(ModelDataHandler, RunFailuresGiveNoResult) {
  struct Case {
    const char* name;
    ConstantModelSpec model;
    std::function<void()> arrange;
    std::vector<std::string> lines;
  };
  // A valid four-output model, so only the arranged failure can make the run fail.
  const std::vector<ConstantOutput> four = {{boxes(1)}, {{0}}, {{0.9f}}, {{1}}};
  const std::vector<Case> cases = {
      {"frame cannot be scaled",
       {.outputs = four},
       [] { plat::gfx::sim::fail_next_scales(1); },
       {}},
      {"scaled frame cannot be wrapped",
       {.outputs = four},
       [] { plat::gfx::sim::fail_next_pixel_buffer_creates(1); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardModelSandbox sandbox;
    auto handler = handler_for(sandbox, tflite_gen::build_constant_output_model(c.model));
    ASSERT_TRUE(handler);
    // Failures are armed after construction, so they hit the run, not make.
    c.arrange();
    plat::log::sim::Capture console;
    EXPECT_FALSE(handler->run_model(*grey_frame()));
    // Both failures are silent: nothing is printed.
    EXPECT_EQ(console.printed(), c.lines);
    // Resetting clears any unused failure so the retry below runs normally.
    plat::gfx::sim::reset();
    // The next frame is tried afresh.
    EXPECT_EQ(handler->run_model(*grey_frame()).has_value(), c.lines.empty());
  }
}

TEST(ModelDataHandler, AFrameWithoutMemoryGivesNoResult) {
  CardModelSandbox sandbox;
  auto handler = handler_for(sandbox, tflite_gen::build_card_marker_model({}));
  ASSERT_TRUE(handler);
  auto frame = grey_frame();
  // A frame without a base address and one whose lock fails are both refused without a result.
  frame->sim_no_base_address(true);
  EXPECT_FALSE(handler->run_model(*frame));
  // Restored so only the lock failure is in force in the second run.
  frame->sim_no_base_address(false);
  frame->sim_fail_lock(true);
  EXPECT_FALSE(handler->run_model(*frame));
}

TEST(ModelDataHandler, ResizedTakesOnlyWholePixelSizes) {
  const auto frame = grey_frame(PixelFormat::argb32);
  // 300.9 is truncated to 300 pixels, and the format is kept.
  const auto scaled = resized(*frame, {300.9, 200});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 300);
  EXPECT_EQ(scaled->height(), 200);
  EXPECT_EQ(scaled->format(), PixelFormat::argb32);
  const double inf = std::numeric_limits<double>::infinity();
  // NaN, infinity, sizes beyond the int range, negatives and zero are each rejected.
  for (const plat::geo::Size size : {plat::geo::Size{nan, 300}, {300, inf}, {3e9, 300},
                                     {300, -3e9}, {0, 300}, {300, -1}}) {
    EXPECT_FALSE(resized(*frame, size)) << size.width << " x " << size.height;
  }
}

TEST(ModelDataHandler, NoInstanceWithoutAUsableModel) {
  struct Case {
    const char* name;
    std::function<void(const CardModelSandbox&)> arrange;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a missing piece never reaches the interpreter",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(tflite_gen::build_card_marker_model({}), s.nested_bundle());
         // Removing one piece is reported by its name and stops assembly.
         std::filesystem::remove(s.nested_bundle() / "opencv_5.txt");
       },
       {"Model resource opencv_5.txt is missing; the card model is not assembled"}},
      {"a piece that is not UTF-32",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(tflite_gen::build_card_marker_model({}), s.nested_bundle());
         // Three bytes do not make a whole four-byte character.
         testing::write_bytes(s.nested_bundle() / "opencv_5.txt", {1, 0, 0});
       },
       {}},
      {"a piece one character short",
       [](const CardModelSandbox& s) {
         const auto model = tflite_gen::build_card_marker_model({});
         testing::write_model_pieces(model, s.nested_bundle());
         auto piece = testing::read_bytes(s.nested_bundle() / "opencv_0.txt");
         // Dropping four bytes removes one character from the piece.
         piece.resize(piece.size() - 4);
         testing::write_bytes(s.nested_bundle() / "opencv_0.txt", piece);
       },
       {}},
      {"a character above U+00FF and no earlier model file",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(tflite_gen::build_card_marker_model({}), s.nested_bundle());
         testing::write_bytes(s.nested_bundle() / "opencv_9.txt", {0x00, 0x01, 0, 0});
       },
       {"Could not write model.tflite; an earlier model file, if any, stays"}},
      {"text that is no model",
       [](const CardModelSandbox& s) {
         // A thousand bytes of x assemble but are no model; only the refusal is checked.
         testing::write_model_pieces(std::vector<uint8_t>(1000, 'x'), s.nested_bundle());
       },
       {}},
      // Models whose tensors are not what a run reads are refused before an interpreter is made.
      {"an input of another size",
       [](const CardModelSandbox& s) {
         // An input shape other than the expected one is refused, and the message names input 0.
         testing::write_model_pieces(
             tflite_gen::build_constant_output_model(
                 {.input_shape = {1, 200, 200, 3}, .outputs = {{boxes(1)}, {{0}}, {{0.9f}}, {{1}}}}),
             s.nested_bundle());
       },
       {"Failed to create the interpreter with error: ", "the model's tensors are not the "
        "expected ones: input 0"}},
      {"fewer than four outputs",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(
             tflite_gen::build_constant_output_model({.outputs = {{boxes(1)}, {{0}}, {{0.9f}}}}),
             s.nested_bundle());
       },
       {"the model's tensors are not the expected ones: 3 outputs, 4 expected"}},
      {"a count of bytes, not floats",
       [](const CardModelSandbox& s) {
         // The true flag makes the count output hold bytes rather than floats; the refusal names
         // output 3.
         testing::write_model_pieces(
             tflite_gen::build_constant_output_model(
                 {.outputs = {{boxes(1)}, {{0}}, {{0.9f}}, {{1, 1, 1}, true}}}),
             s.nested_bundle());
       },
       {"the model's tensors are not the expected ones: output 3"}},
      {"boxes of bytes, not floats",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(
             tflite_gen::build_constant_output_model(
                 {.outputs = {{{1, 2, 3}, true}, {{0}}, {{0.9f}}, {{1}}}}),
             s.nested_bundle());
       },
       {"the model's tensors are not the expected ones: output 0"}},
      // Card models with random byte changes that crashed the process inside the library.
      {"a constant emptied, read by an operator",
       [](const CardModelSandbox& s) {
         // Damaged model fixtures are written as pieces; make must refuse them with a message
         // instead of letting the library crash.
         testing::write_model_pieces(testing::read_bytes(testing::damaged_model("segv.tflite")),
                                     s.nested_bundle());
       },
       {"the model file is damaged: operator 4 reads a tensor that holds no value"}},
      {"a pooling stride of zero",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(testing::read_bytes(testing::damaged_model("sigfpe.tflite")),
                                     s.nested_bundle());
       },
       {"the model file is damaged: operator 0 has a zero or missing stride, filter or block "
        "size"}},
      {"interpreter options cannot be made",
       [](const CardModelSandbox& s) {
         testing::write_model_pieces(tflite_gen::build_card_marker_model({}), s.nested_bundle());
         // The simulated interpreter fails once to make its options.
         plat::tflite::sim::fail_options_creation(1);
       },
       {"Failed to create the interpreter with error: the interpreter options could not be "
        "made"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CardModelSandbox sandbox;
    c.arrange(sandbox);
    plat::log::sim::Capture console;
    // Same arguments as handler_for, after the arrange step has damaged or replaced the pieces.
    EXPECT_FALSE(ModelDataHandler::make(MobileNetSSD::model_info, MobileNetSSD::labels_info, 1));
    const auto printed = console.printed();
    // Each expected text within one console line.
    for (const auto& text : c.lines) {
      // An empty list of lines checks only that make refuses; each message may be part of a longer
      // line.
      EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
      })) << text;
    }
  }
}

}  // namespace
}  // namespace molk_zuzo
