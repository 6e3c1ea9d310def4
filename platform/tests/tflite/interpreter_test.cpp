/*
 * Tests that Interpreter::load checks a model file and a caller's ModelSignature before it hands
 * back an interpreter, and that copy_to_input and invoke then carry data through the model. Models
 * are built in memory by tflite_gen, written into a scratch directory and loaded from their path.
 * Each load failure maps to a code in error_domain: a file that cannot be used gives not_found, a
 * signature the model does not meet gives unsupported, and a failure injected into the simulated
 * library gives invalid_state. TearDown resets the simulation so an injected failure cannot reach
 * the next test.
 */
#include <plat/tflite/interpreter.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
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
  // The three zeros in output 1 give it one value per input channel, so it has room for the three
  // means.
  return {.input_shape = {1, 2, 2, 3},
          .outputs = {{{0.25f, 0.5f}}, {{0, 0, 0}}},
          .echo_input_mean_at = 1};
}

// What the code reading the echo model reads: the float input and two float outputs of 2 and 3
// values.
ModelSignature echo_signature() {
  // shaped fixes the whole shape and counted only the element count. The of_types signatures used
  // below fix only the type.
  return {{TensorSignature::shaped({ElementType::float32}, {1, 2, 2, 3})},
          {TensorSignature::counted({ElementType::float32}, 2),
           TensorSignature::counted({ElementType::float32}, 3)},
          false};
}

// The echo model's signature with input and outputs as `change` makes them.
ModelSignature echo_signature_but(const std::function<void(ModelSignature&)>& change) {
  // Each call starts from a fresh echo_signature(), so a change made for one case never reaches
  // another.
  ModelSignature signature = echo_signature();
  change(signature);
  return signature;
}

// The card detector's reading: a 300 x 300 RGB input, four float outputs or more.
ModelSignature card_signature() {
  // The input may be uint8 or float32. The card models under damaged_models are checked against
  // this signature.
  return {{TensorSignature::shaped({ElementType::uint8, ElementType::float32}, {1, 300, 300, 3})},
          std::vector<TensorSignature>(4, TensorSignature::of_types({ElementType::float32})),
          true};
}

// The trailing slash lets a file name be appended directly, as in damaged_models + "segv.tflite".
const std::string damaged_models = DAMAGED_MODELS_DIR "/";

class InterpreterTest : public ::testing::Test {
 protected:
  // Undoes simulated-library state such as sim::fail_options_creation, so it does not carry over
  // into later tests.
  void TearDown() override { sim::reset(); }

  // A file of the same name is overwritten, so repeated calls with the default name replace one
  // file.
  std::string write_model(const std::vector<uint8_t>& bytes, const std::string& name = "m.tflite") {
    const std::string path = scratch_.path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::sim::ScratchDirectory scratch_;
};

// Reads the tensor's bytes as floats, for example 8 bytes as 2 floats.
std::vector<float> floats_of(const Tensor& tensor) {
  std::vector<float> values(tensor.byte_size() / sizeof(float));
  std::memcpy(values.data(), tensor.data(), tensor.byte_size());
  return values;
}

TEST_F(InterpreterTest, RunsTheModelOnTheInputCopiedIn) {
  auto loaded = Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1, echo_signature());
  ASSERT_TRUE(loaded) << loaded.error().description;
  Interpreter& interpreter = **loaded;
  ASSERT_EQ(interpreter.input_count(), 1);
  EXPECT_EQ(interpreter.input(0).type(), ElementType::float32);
  EXPECT_EQ(interpreter.input(0).shape(), (std::vector<int>{1, 2, 2, 3}));
  // 1 x 2 x 2 x 3 gives 12 floats, which is 48 bytes.
  EXPECT_EQ(interpreter.input(0).byte_size(), 12 * sizeof(float));
  ASSERT_EQ(interpreter.output_count(), 2);

  std::vector<float> pixels;
  // Four pixels of (0.1 i, 1, -2), so channel 0 averages (0 + 0.1 + 0.2 + 0.3) / 4 = 0.15, and the
  // other channels average 1 and -2.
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
  auto loaded = Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1, echo_signature());
  ASSERT_TRUE(loaded);
  // 10 bytes against the 48 the input takes, and the error description is expected to give both
  // numbers.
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
    ModelSignature signature = echo_signature();
  };
  // Written once under its own name, so the "not a model" case, which writes m.tflite, cannot
  // overwrite it. The link case points at this file.
  const std::string echo_file =
      write_model(tflite_gen::build_constant_output_model(echo_model()), "echo.tflite");
  // Each case prepares its file in arrange and may replace the signature. The signature defaults
  // to echo_signature(), so a case that passes the echo file fails only through its changed
  // signature.
  const Case cases[] = {
      {"no file", [&] { return scratch_.path() + "/missing.tflite"; }, base::code::not_found},
      {"not a model", [&] { return write_model(std::vector<uint8_t>(100, 'x')); },
       base::code::not_found},
      {"a directory",
       [&] {
         std::filesystem::create_directory(scratch_.path() + "/dir.tflite");
         return scratch_.path() + "/dir.tflite";
       },
       base::code::not_found},
      {"a FIFO, which is not waited on",
       [&] {
         const std::string path = scratch_.path() + "/fifo.tflite";
         // EXPECT rather than ASSERT, because this lambda returns a string. The load must fail
         // without blocking on a FIFO that has no writer.
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
       },
       base::code::not_found},
      {"a link to a sound model",
       [&] {
         const std::string path = scratch_.path() + "/link.tflite";
         // The link is rejected even though it leads to a model that loads when opened directly.
         std::filesystem::create_symlink(echo_file, path);
         return path;
       },
       base::code::not_found},
      {"larger than a model may be",
       [&] {
         const std::string path = write_model({}, "huge.tflite");
         // One byte over the limit. resize_file extends the empty file with zero bytes.
         std::filesystem::resize_file(path, Interpreter::max_file_bytes + 1);
         return path;
       },
       base::code::not_found},
      {"a tensor read as another shape",
       [&] { return echo_file; },
       base::code::unsupported,
       echo_signature_but([](ModelSignature& s) {
         // A 3x3 spatial size against the model's 2x2.
         s.inputs[0] = TensorSignature::shaped({ElementType::float32}, {1, 3, 3, 3});
       })},
      {"an output read as bytes",
       [&] { return echo_file; },
       base::code::unsupported,
       echo_signature_but([](ModelSignature& s) {
         // The model's output 0 is float32.
         s.outputs[0] = TensorSignature::of_types({ElementType::uint8});
       })},
      {"one output fewer than read", [&] { return echo_file; }, base::code::unsupported,
       echo_signature_but([](ModelSignature& s) {
         // Asks for a third output from a model that has two.
         s.outputs.push_back(TensorSignature::of_types({ElementType::float32}));
       })},
      // Card models with random byte changes that crashed the library when it read them.
      {"a card model whose tables are shifted", [] { return damaged_models + "segv.tflite"; },
       base::code::not_found, card_signature()},
      {"a card model with a zero divisor", [] { return damaged_models + "sigfpe.tflite"; },
       base::code::not_found, card_signature()},
      {"interpreter options cannot be made",
       [&] {
         // The file is sound here, so the failure can only come from the armed option creation,
         // and it is expected as invalid_state.
         sim::fail_options_creation(1);
         return echo_file;
       },
       base::code::invalid_state},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // arrange runs here, so each case prepares its file just before its own load.
    const auto loaded = Interpreter::load(c.arrange(), 1, c.signature);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().domain, error_domain);
    EXPECT_EQ(loaded.error().code, c.code);
    EXPECT_FALSE(loaded.error().description.empty());
    // Clears any injection inside the loop so that it cannot affect later cases.
    sim::reset();
  }
  // m.tflite still holds the 100 'x' bytes from the "not a model" case, so this call overwrites it
  // with a sound model before loading.
  EXPECT_TRUE(Interpreter::load(write_model(tflite_gen::build_constant_output_model(echo_model())), 1, echo_signature()))
      << "an injected failure is used up";
}

}  // namespace
}  // namespace plat::tflite
