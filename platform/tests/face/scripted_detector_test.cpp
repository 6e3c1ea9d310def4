/*
 * Tests a detector that answers from a script. Queued answers are handed out in order, then empty
 * ones, and an answer function set with answer_with comes before the queue and sees the input.
 * hold keeps completions waiting until they are released or the hold ends. Every input is
 * recorded, and Detector::make picks this detector or the landmark one by the sim backend.
 * TearDown resets the sim after each test.
 */
#include <plat/face/scripted_detector.h>

#include <gtest/gtest.h>

#include <plat/face/landmark_detector.h>
#include <plat/face/sim.h>

#include "frames.h"

namespace plat::face {
namespace {

// A 20 x 20 face at (x, 10); its x is the tag that xs reads back to tell answers apart.
Face face_at(double x) {
  Face f;
  f.frame = {x, 10, 20, 20};
  f.euler_z = 0;
  return f;
}

Input input(gfx::Orientation orientation = gfx::Orientation::up) {
  return {media::sim::make_video_buffer(), orientation};
}

// -1 marks an answer with an empty face list or with no list, as an error answer has.
std::vector<double> xs(const frames::Answers& answers) {
  std::vector<double> out;
  for (const auto& d : answers.got)
    out.push_back(d.answer.faces && !d.answer.faces->empty() ? d.answer.faces->front().frame.origin.x
                                                              : -1);
  return out;
}

class ScriptedDetectorTest : public ::testing::Test {
 protected:
  void TearDown() override { sim::reset(); }
  std::shared_ptr<ScriptedDetector> detector_ = ScriptedDetector::make();
  frames::Answers answers_;
};

TEST_F(ScriptedDetectorTest, PreparedAnswersInOrderThenNoFace) {
  detector_->enqueue(Answer::found({face_at(1)}));
  detector_->enqueue(Answer::failure(base::Error("test", 7, "broken")));
  detector_->enqueue(Answer::found({face_at(3)}));
  for (int i = 0; i < 4; ++i) detector_->process(input(), answers_.completion());
  EXPECT_TRUE(answers_.got.empty());  // never inside `process`
  ASSERT_TRUE(answers_.wait_for(4));
  // After the three queued answers run out, the fourth call gets an empty face list, shown as -1.
  EXPECT_EQ(xs(answers_), (std::vector<double>{1, -1, 3, -1}));
  EXPECT_EQ(answers_.got[1].answer.error->code, 7);
  EXPECT_FALSE(answers_.got[1].answer.faces.has_value());
  ASSERT_TRUE(answers_.got[3].answer.faces.has_value());
  EXPECT_TRUE(answers_.got[3].answer.faces->empty());
  for (const auto& d : answers_.got) EXPECT_TRUE(d.on_main);
}

TEST_F(ScriptedDetectorTest, AnswerFunctionSeesTheInputAndComesFirst) {
  detector_->enqueue(Answer::found({face_at(99)}));
  detector_->answer_with([](const Input& in) {
    return Answer::found({face_at(in.orientation == gfx::Orientation::right ? 5 : 6)});
  });
  detector_->process(input(gfx::Orientation::right), answers_.completion());
  detector_->process(input(gfx::Orientation::left_mirrored), answers_.completion());
  detector_->answer_with(nullptr);
  detector_->process(input(), answers_.completion());
  ASSERT_TRUE(answers_.wait_for(3));
  EXPECT_EQ(xs(answers_), (std::vector<double>{5, 6, 99}));
}

TEST_F(ScriptedDetectorTest, HeldAnswersWaitUntilReleasedInOrder) {
  // The counter numbers the answers as the function is called, so released answers read 1, 2, 3
  // and so on.
  detector_->answer_with([n = 0](const Input&) mutable { return Answer::found({face_at(++n)}); });
  detector_->hold(true);
  for (int i = 0; i < 4; ++i) detector_->process(input(), answers_.completion());
  dispatch::MainLoop::drain();
  EXPECT_TRUE(answers_.got.empty());
  EXPECT_EQ(detector_->waiting(), 4u);

  // Releasing one lets exactly the oldest held answer through; the others stay waiting.
  detector_->release(1);
  ASSERT_TRUE(answers_.wait_for(1));
  dispatch::MainLoop::drain();
  EXPECT_EQ(xs(answers_), (std::vector<double>{1}));

  // Releasing more than are waiting lets the remaining three through, while the hold itself stays
  // on.
  detector_->release(9);  // more than wait
  ASSERT_TRUE(answers_.wait_for(4));
  detector_->process(input(), answers_.completion());
  dispatch::MainLoop::drain();
  EXPECT_EQ(answers_.got.size(), 4u);  // still held

  // Ending the hold lets the answer that was submitted during the hold through.
  detector_->hold(false);
  ASSERT_TRUE(answers_.wait_for(5));
  EXPECT_EQ(xs(answers_), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(detector_->waiting(), 0u);
}

TEST_F(ScriptedDetectorTest, RecordsEverySubmittedInput) {
  const auto first = input(gfx::Orientation::left_mirrored);
  detector_->process(first, answers_.completion());
  detector_->process(input(gfx::Orientation::right), answers_.completion());
  // Inputs are recorded at process time, so they can be read before any answer arrives.
  const auto seen = detector_->submitted();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].buffer, first.buffer);
  EXPECT_EQ(seen[0].orientation, gfx::Orientation::left_mirrored);
  EXPECT_EQ(seen[1].orientation, gfx::Orientation::right);
  ASSERT_TRUE(answers_.wait_for(2));
}

TEST_F(ScriptedDetectorTest, MakeFollowsTheChosenBackend) {
  Options options;
  options.min_face_size = 0.25;
  EXPECT_FALSE(sim::last_options().has_value());

  // With the scripted backend, make returns the one shared scripted detector whatever the options.
  // last_options keeps those of the latest call, the defaults, whose min_face_size is 0.1.
  sim::set_backend(sim::Backend::scripted);
  const auto a = Detector::make(options);
  const auto b = Detector::make({});
  EXPECT_EQ(a, sim::scripted());
  EXPECT_EQ(b, sim::scripted());
  EXPECT_EQ(sim::last_options()->min_face_size, 0.1);

  sim::set_backend(sim::Backend::landmarks);
  EXPECT_NE(std::dynamic_pointer_cast<LandmarkDetector>(Detector::make(options)), nullptr);
  EXPECT_EQ(sim::last_options()->min_face_size, 0.25);

  // reset restores the landmarks backend, replaces the shared scripted detector and clears the
  // recorded options.
  sim::reset();
  EXPECT_EQ(sim::backend(), sim::Backend::landmarks);
  EXPECT_NE(sim::scripted(), a);
  EXPECT_FALSE(sim::last_options().has_value());
}

}  // namespace
}  // namespace plat::face
