/*
 * Tests DetectorSlots, which hands the face adapter out for one frame at a time.
 * try_begin_face_frame returns the adapter and then null until face_frame_answered is called.
 * Setting a new adapter starts it with no frame awaited, and a reader's strong copy keeps a
 * replaced adapter alive.
 */
#include "controller/detector_slots.h"

#include <gtest/gtest.h>

#include <plat/capture/preview_layer.h>
#include <plat/face/sim.h>
#include <plat/ui/view.h>

#include "controller/face_detection.h"

namespace molk_zuzo {
namespace {

class DetectorSlotsTest : public ::testing::Test {
 protected:
  // The scripted backend lets FaceDetection::make build a detector for these tests, and the
  // destructor resets it for the next test.
  DetectorSlotsTest() { plat::face::sim::set_backend(plat::face::sim::Backend::scripted); }
  ~DetectorSlotsTest() override { plat::face::sim::reset(); }

  static std::shared_ptr<FaceDetection> make_face_detection() {
    return FaceDetection::make(plat::ui::View::make({0, 0, 100, 100}), {0, 0, 100, 100},
                               plat::capture::PreviewLayer::make());
  }
  DetectorSlots slots;
};

TEST_F(DetectorSlotsTest, TheFaceAdapterGetsOneFrameAtATime) {
  EXPECT_EQ(slots.try_begin_face_frame(), nullptr);
  const auto face = make_face_detection();
  slots.set_face_detection(face);
  EXPECT_EQ(slots.try_begin_face_frame(), face);
  EXPECT_EQ(slots.try_begin_face_frame(), nullptr);
  slots.face_frame_answered();
  EXPECT_EQ(slots.try_begin_face_frame(), face);
}

TEST_F(DetectorSlotsTest, ANewFaceAdapterStartsWithNoFrameAwaited) {
  slots.set_face_detection(make_face_detection());
  ASSERT_NE(slots.try_begin_face_frame(), nullptr);
  const auto replacement = make_face_detection();
  slots.set_face_detection(replacement);
  EXPECT_EQ(slots.try_begin_face_frame(), replacement);
}

TEST_F(DetectorSlotsTest, AReadersCopyOutlivesTheReplacement) {
  slots.set_face_detection(make_face_detection());
  // first is only a weak reference, so its staying unexpired after the replacement shows that
  // held, the strong copy, keeps the old adapter alive.
  std::weak_ptr<FaceDetection> first = slots.face_detection();
  const auto held = slots.face_detection();
  slots.set_face_detection(make_face_detection());
  EXPECT_FALSE(first.expired());
  EXPECT_NE(slots.face_detection(), held);
}

}  // namespace
}  // namespace molk_zuzo
