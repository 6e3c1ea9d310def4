// Damaged card models through the whole assembly: random byte changes, truncations, swapped
// runs of bytes and cut-out runs of the demo models, split into the library's pieces, assembled,
// loaded and run. Every case either gives no instance or runs; none may crash the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <plat/fs/sim.h>
#include <plat/log/log.h>

#include "card_marker_model.h"
#include "card_model_fixture.h"
#include "card_scene.h"
#include "controller/model_data_handler.h"
#include "frame_buffer.h"

namespace molk_zuzo {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Mutation { change_bytes, truncate, swap_runs, cut_run };

Bytes mutated(const Bytes& model, Mutation mutation, std::mt19937& random) {
  Bytes bytes = model;
  const auto position = [&](size_t end) {
    return std::uniform_int_distribution<size_t>(0, end - 1)(random);
  };
  switch (mutation) {
    case Mutation::change_bytes: {
      const int count = std::uniform_int_distribution<int>(1, 8)(random);
      for (int i = 0; i < count; ++i)
        bytes[position(bytes.size())] = static_cast<uint8_t>(random());
      break;
    }
    case Mutation::truncate: bytes.resize(position(bytes.size())); break;
    case Mutation::swap_runs: {
      const size_t length = std::uniform_int_distribution<size_t>(4, 256)(random);
      const size_t a = position(bytes.size() - length), b = position(bytes.size() - length);
      if (a + length <= b || b + length <= a)
        std::swap_ranges(bytes.begin() + a, bytes.begin() + a + length, bytes.begin() + b);
      break;
    }
    case Mutation::cut_run: {
      const size_t start = position(bytes.size());
      const size_t length = std::min(bytes.size() - start,
                                     std::uniform_int_distribution<size_t>(1, 512)(random));
      bytes.erase(bytes.begin() + start, bytes.begin() + start + length);
      break;
    }
  }
  return bytes;
}

// Sanitized builds run a model many times slower, so they take fewer cases unless asked.
#if defined(__SANITIZE_THREAD__)
constexpr int default_cases_per_seed = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int default_cases_per_seed = 50;
#else
constexpr int default_cases_per_seed = 200;
#endif

TEST(ModelMutation, DamagedModelsAreRefusedOrRunButNeverCrash) {
  // The seeds: the demo card model in its float and its quantised form.
  const std::vector<Bytes> seeds = {tflite_gen::build_card_marker_model({}),
                                    tflite_gen::build_card_marker_model({.quantized = true})};
  // Each case assembles the model from its pieces on the disk; a longer run sets
  // MOLK_MUTATION_CASES (cases per seed).
  const char* asked = std::getenv("MOLK_MUTATION_CASES");
  const int cases_per_seed = asked ? std::atoi(asked) : default_cases_per_seed;
  std::mt19937 random(20261214);
  const auto frame = testing::frame_buffer(tflite_gen::card_scene(640, 360, {}),
                                           plat::gfx::PixelFormat::bgra32);
  testing::CardModelSandbox sandbox;
  plat::fs::sim::skip_disk_flushes(true);
  plat::log::sim::Capture console;  // keeps thousands of refusals off the test's output
  int refused = 0, ran = 0;
  for (const Bytes& seed : seeds) {
    for (int i = 0; i < cases_per_seed; ++i) {
      const auto mutation = static_cast<Mutation>(i % 4);
      const Bytes model = mutated(seed, mutation, random);
      if (model.empty()) continue;
      testing::write_model_pieces(model, sandbox.nested_bundle());
      const auto handler =
          ModelDataHandler::make(MobileNetSSD::model_info, MobileNetSSD::labels_info, 1);
      if (!handler) {
        ++refused;
        continue;
      }
      std::ignore = handler->run_model(*frame);
      ++ran;
    }
  }
  // Both outcomes occur: the check neither lets everything through nor refuses everything.
  EXPECT_GT(refused, 0);
  EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace molk_zuzo
