#include <plat/tflite/interpreter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <plat/fs/sim.h>
#include <plat/tflite/sim.h>

#include "constant_output_model.h"

namespace plat::tflite {
namespace {

using tflite_gen::ConstantModelSpec;
using tflite_gen::TensorType;

// A 1x2x2x3 float input whose channel means come out at output 1; output 0 holds constants.
ConstantModelSpec echo_model() {
  return {.input_shape = {1, 2, 2, 3},
          .outputs = {{{0.25f, 0.5f}}, {{0, 0, 0}}},
          .echo_input_mean_at = 1};
}

class InterpreterTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }

  std::string write_model(const std::vector<uint8_t>& bytes, const std::string& name = "m.tflite") {
    const std::string path = scratch_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::sim::ScratchDirectory scratch_;
};

std::vector<float> floats_of(const Tensor& tensor) {
  std::vector<float> values(tensor.byte_size() / sizeof(float));
  std::memcpy(values.data(), tensor.data(), tensor.byte_size());
  return values;
}

TEST_F(InterpreterTest, RunsTheModelOnTheInputCopiedIn) {
  auto loaded = Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1);
  ASSERT_TRUE(loaded) << loaded.error().description;
  Interpreter& interpreter = **loaded;
  ASSERT_EQ(interpreter.input_count(), 1);
  EXPECT_EQ(interpreter.input(0).type(), ElementType::float32);
  EXPECT_EQ(interpreter.input(0).shape(), (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(interpreter.input(0).byte_size(), 12 * sizeof(float));
  ASSERT_EQ(interpreter.output_count(), 2);

  std::vector<float> pixels;
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {0.1f * i, 1.0f, -2.0f});
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  ASSERT_TRUE(interpreter.copy_to_input(0, {bytes, pixels.size() * sizeof(float)}));
  ASSERT_TRUE(interpreter.invoke());
  EXPECT_EQ(floats_of(interpreter.output(0)), (std::vector<float>{0.25f, 0.5f}));
  const auto means = floats_of(interpreter.output(1));
  ASSERT_EQ(means.size(), 3u);
  EXPECT_FLOAT_EQ(means[0], 0.15f);
  EXPECT_FLOAT_EQ(means[1], 1.0f);
  EXPECT_FLOAT_EQ(means[2], -2.0f);
}

TEST_F(InterpreterTest, AnInputOfAnotherSizeIsRefusedAndNamesBothSizes) {
  auto loaded = Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1);
  ASSERT_TRUE(loaded);
  const std::vector<uint8_t> bytes(10);
  const auto copied = (*loaded)->copy_to_input(0, bytes);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().domain, error_domain);
  EXPECT_EQ(copied.error().code, base::code::invalid_argument);
  EXPECT_EQ(copied.error().description, "the input takes 48 bytes, the frame gives 10");
}

TEST_F(InterpreterTest, LoadFailuresSayWhichStepFailed) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // gives the model path
    int code;
  };
  const Case cases[] = {
      {"no file", [&] { return scratch_.path() + "/missing.tflite"; }, base::code::not_found},
      {"not a model", [&] { return write_model(std::vector<uint8_t>(100, 'x')); },
       base::code::not_found},
      {"interpreter options cannot be made",
       [&] {
         sim::fail_options_creation(1);
         return write_model(tflite_gen::build_constant_output_model(echo_model()));
       },
       base::code::invalid_state},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = Interpreter::load(c.arrange(), 1);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().domain, error_domain);
    EXPECT_EQ(loaded.error().code, c.code);
    EXPECT_FALSE(loaded.error().description.empty());
    sim::reset();
  }
  EXPECT_TRUE(Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1))
      << "an injected failure is used up";
}

}  // namespace
}  // namespace plat::tflite
