/*
 * Checks that metadata objects emitted by the output reach the engine's delegate on the main
 * queue, converted into the preview layer's coordinates. The fixture wires a session with the back
 * camera and a metadata output to the engine's receiver, and lets the engine's preview layer show
 * that session. Each test emits batches through the simulator and settles before reading
 * ObjectsLog.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <plat/capture/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/testing/capture_fixture.h>

#include "engine_under_test.h"

namespace molk_zuzo {
namespace {

using plat::capture::MetadataObject;

// Keeps each delivery whole and in order; all_on_main turns false for good once any delivery
// arrives off the main queue.
class ObjectsLog : public CaptureEngineMetadataOutputObjectsDelegate {
 public:
  void metadata_output_objects(CaptureEngine&, const std::vector<MetadataObject>& objects) override {
    all_on_main = all_on_main && plat::dispatch::current_queue() == plat::dispatch::Queue::main();
    deliveries.push_back(objects);
  }
  std::vector<std::vector<MetadataObject>> deliveries;
  bool all_on_main = true;
};

class MetadataObjects : public plat::testing::CaptureTest {
 protected:
  // A session with the camera and the metadata output, whose objects go to the engine's
  // receiver on the main queue; the engine's preview layer shows the session.
  MetadataObjects() {
    engine_->set_metadata_objects_delegate(log_);
    session_->begin_configuration();
    session_->set_preset(plat::capture::Preset::hd1280x720());
    session_->add_input(*plat::capture::DeviceInput::make(back_camera()));
    session_->add_output(output_);
    session_->commit_configuration();
    output_->set_object_types({"face", "qr"});
    output_->set_delegate(engine_->metadata_objects_receiver(), plat::dispatch::Queue::main());
    layer_->set_bounds_size({375, 812});
    layer_->set_session(session_);
  }

  const std::shared_ptr<EngineUnderTest> engine_ = EngineUnderTest::make();
  const std::shared_ptr<ObjectsLog> log_ = std::make_shared<ObjectsLog>();
  const plat::capture::SessionPtr session_ = plat::capture::Session::make();
  const std::shared_ptr<plat::capture::MetadataOutput> output_ =
      plat::capture::MetadataOutput::make();
  // Initialized from engine_, so it must stay declared after it.
  const std::shared_ptr<plat::capture::PreviewLayer> layer_ = engine_->preview_layer();
};

TEST_F(MetadataObjects, ObjectsArriveInLayerCoordinatesWithoutThoseThatCannotBeTransformed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const plat::geo::Rect face{0.25, 0.25, 0.5, 0.5};
  const plat::geo::Rect code{0, 0, 0.1, 0.2};
  // The qr with a NaN origin cannot be transformed and is dropped, leaving the face and the other
  // code in their order.
  plat::capture::sim::emit_metadata_objects(
      *output_, {{"face", face}, {"qr", {nan, 0, 1, 1}}, {"qr", code}});
  plat::capture::sim::emit_metadata_objects(*output_, {{"face", {0, 0, nan, 1}}});
  ASSERT_TRUE(settle());
  ASSERT_EQ(log_->deliveries.size(), 2u);
  EXPECT_EQ(log_->deliveries[0],
            (std::vector<MetadataObject>{{"face", layer_->layer_rect_for_metadata_rect(face)},
                                         {"qr", layer_->layer_rect_for_metadata_rect(code)}}));
  // Shows that the conversion really changed the face's rect, so the equality above is not met
  // trivially.
  EXPECT_NE(log_->deliveries[0][0].bounds, face);
  // A batch whose only object is dropped still arrives, as an empty list.
  EXPECT_TRUE(log_->deliveries[1].empty());
  EXPECT_TRUE(log_->all_on_main);
}

TEST_F(MetadataObjects, LayerWithoutCameraTransformsNothing) {
  // Without a session the layer has no camera, so every object is dropped, yet the empty batch is
  // still delivered.
  layer_->set_session(nullptr);
  plat::capture::sim::emit_metadata_objects(*output_, {{"face", {0.25, 0.25, 0.5, 0.5}}});
  ASSERT_TRUE(settle());
  ASSERT_EQ(log_->deliveries.size(), 1u);
  EXPECT_TRUE(log_->deliveries[0].empty());
}

}  // namespace
}  // namespace molk_zuzo
