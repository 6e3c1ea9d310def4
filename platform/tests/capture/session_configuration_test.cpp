/*
 * Checks how a session is configured without running it: nested configuration brackets, which
 * presets a camera accepts, the limits on inputs and outputs, the connections formed between them,
 * and how a preview layer follows its session's camera. Each test builds its own session on the
 * fixture's simulated cameras and microphone. The sim:: calls force refusals and failures so the
 * can_ checks and input creation can be seen to report them.
 */
#include <gtest/gtest.h>

#include <plat/capture/metadata_output.h>
#include <plat/capture/photo_output.h>
#include <plat/capture/preview_layer.h>
#include <plat/capture/session.h>
#include <plat/capture/sim.h>
#include <plat/testing/capture_fixture.h>

namespace plat::capture {
namespace {

using SessionConfiguration = testing::CaptureTest;

TEST_F(SessionConfiguration, ChangesTakeEffectTogetherAtTheOutermostCommit) {
  const auto session = Session::make();
  const auto camera = *DeviceInput::make(back_camera());
  const auto output = VideoDataOutput::make();
  session->begin_configuration();
  // Brackets nest; only the commit that closes the first begin applies anything.
  session->begin_configuration();
  session->add_input(camera);
  session->add_output(output);
  session->set_preset(Preset::hd1920x1080());
  // Listed at once, applied only at the outermost commit.
  EXPECT_EQ(session->inputs().size(), 1u);
  EXPECT_EQ(session->outputs().size(), 1u);
  session->commit_configuration();
  // After the inner commit the camera is still at its earlier 640 x 480 format, and the output has
  // no connection yet.
  EXPECT_EQ(back_camera()->active_format()->dimensions, (media::Dimensions{640, 480}));
  EXPECT_EQ(output->connection(media::MediaType::video), nullptr);
  session->commit_configuration();
  // The outermost commit applies the 1920 x 1080 preset and joins the camera to the output.
  EXPECT_EQ(back_camera()->active_format()->dimensions, (media::Dimensions{1920, 1080}));
  const auto connection = output->connection(media::MediaType::video);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->input(), camera);
  // Outside a bracket a change applies at once; a kept pair keeps its connection.
  session->set_preset(Preset::hd1280x720());
  EXPECT_EQ(back_camera()->active_format()->dimensions, (media::Dimensions{1280, 720}));
  // Changing the preset keeps the same connection object, compared by pointer.
  EXPECT_EQ(output->connection(media::MediaType::video), connection);
  session->remove_input(camera);
  // Removing the input drops the connection at once.
  EXPECT_EQ(output->connection(media::MediaType::video), nullptr);
}

TEST_F(SessionConfiguration, PresetsTheCameraCanTake) {
  const auto session = Session::make();
  EXPECT_TRUE(session->can_set_preset(Preset::hd4k3840x2160()));  // no camera yet
  session->add_input(*DeviceInput::make(back_camera()));
  // Rows are applied in turn, so a refused preset leaves the size set by the row before it.
  const struct {
    Preset preset;
    bool can;
    media::Dimensions size;
  } cases[] = {
      {Preset::vga640x480(), true, {640, 480}},
      {Preset::hd1920x1080(), true, {1920, 1080}},
      {Preset::hd1280x720(), true, {1280, 720}},
      {Preset::high(), true, {1920, 1080}},
      {Preset::input_priority(), true, {1920, 1080}},
      {Preset::photo(), true, {1920, 1080}},
      {Preset::hd4k3840x2160(), false, {1920, 1080}},
      {Preset::medium(), false, {1920, 1080}},
      {Preset("made-up"), false, {1920, 1080}},
  };
  // The rows after photo are refused and leave the camera at photo's 1920 x 1080: setting a preset
  // the camera cannot take changes nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(session->can_set_preset(c.preset), c.can) << c.preset.name();
    session->set_preset(c.preset);
    EXPECT_EQ(back_camera()->active_format()->dimensions, c.size) << c.preset.name();
  }
  // A forced refusal makes can_set_preset reject a preset the camera supports.
  sim::refuse_preset(Preset::vga640x480());
  EXPECT_FALSE(session->can_set_preset(Preset::vga640x480()));
}

TEST_F(SessionConfiguration, OneInputPerMediaAndOneOutputPerKind) {
  const auto session = Session::make();
  const auto back = *DeviceInput::make(back_camera());
  EXPECT_TRUE(session->can_add_input(back));
  session->add_input(back);
  // The same input cannot be added twice. A second camera is refused because the session already
  // has video input. The microphone brings a different media type.
  EXPECT_FALSE(session->can_add_input(back));
  EXPECT_FALSE(session->can_add_input(*DeviceInput::make(front_camera())));
  EXPECT_TRUE(session->can_add_input(*DeviceInput::make(microphone())));

  const auto video = VideoDataOutput::make();
  session->add_output(video);
  EXPECT_FALSE(session->can_add_output(video));               // already present
  EXPECT_FALSE(session->can_add_output(VideoDataOutput::make()));  // second of its kind
  EXPECT_FALSE(Session::make()->can_add_output(video));        // in another session
  EXPECT_TRUE(session->can_add_output(PhotoOutput::make()));
  session->remove_output(video);
  // Once removed, the output is free to join another session.
  EXPECT_TRUE(Session::make()->can_add_output(video));

  // Forced refusals apply to a whole output kind or media type, not to one object.
  sim::refuse_add_output(OutputKind::metadata);
  EXPECT_FALSE(session->can_add_output(MetadataOutput::make()));
  sim::refuse_add_input(media::MediaType::audio);
  EXPECT_FALSE(session->can_add_input(*DeviceInput::make(microphone())));
  sim::fail_input_creation(*front_camera());
  // When input creation is set to fail, DeviceInput::make returns an error result instead of an
  // input.
  EXPECT_FALSE(DeviceInput::make(front_camera()).ok());
}

TEST_F(SessionConfiguration, ConnectionsJoinInputsToTheOutputsThatTakeTheirMedia) {
  const auto session = Session::make();
  const auto video = VideoDataOutput::make();
  const auto audio = AudioDataOutput::make();
  const auto photo = PhotoOutput::make();
  const auto metadata = MetadataOutput::make();
  // Outputs are added first; connections form when the inputs arrive.
  for (OutputPtr output : std::vector<OutputPtr>{video, audio, photo, metadata}) session->add_output(output);
  // Available metadata types come from the input, so there are none before a camera is added.
  EXPECT_TRUE(metadata->available_object_types().empty());
  session->add_input(*DeviceInput::make(front_camera()));
  session->add_input(*DeviceInput::make(microphone()));
  EXPECT_NE(video->connection(media::MediaType::video), nullptr);
  // The video data output takes only video, so it gets no audio connection even with a microphone
  // present.
  EXPECT_EQ(video->connection(media::MediaType::audio), nullptr);
  EXPECT_NE(audio->connection(media::MediaType::audio), nullptr);
  EXPECT_NE(photo->connection(media::MediaType::video), nullptr);
  // The front camera offers only flash off.
  EXPECT_EQ(photo->supported_flash_modes(), std::vector<FlashMode>{FlashMode::off});
  metadata->set_object_types({"face", "barcode"});
  // Requested types are kept only if available. Barcode is dropped and face is kept.
  EXPECT_EQ(metadata->object_types(), std::vector<std::string>{"face"});

  // Data connections deliver as the sensor does; the front camera's preview is mirrored.
  const auto data = video->connection(media::MediaType::video);
  // Data connections start at the sensor's landscape_right orientation, unmirrored.
  EXPECT_EQ(data->video_orientation(), VideoOrientation::landscape_right);
  EXPECT_FALSE(data->is_mirrored());
  data->set_mirrored(true);
  EXPECT_FALSE(data->is_mirrored());  // automatic adjustment is on
  data->set_automatically_adjusts_mirroring(false);
  data->set_mirrored(true);
  EXPECT_TRUE(data->is_mirrored());
  data->set_preferred_stabilization(Stabilization::cinematic);
  // The preferred stabilization becomes active at once.
  EXPECT_EQ(data->active_stabilization(), Stabilization::cinematic);
}

TEST_F(SessionConfiguration, ThePreviewLayerShowsTheSessionsCamera) {
  const auto session = Session::make();
  const auto layer = PreviewLayer::make();
  layer->set_bounds_size({375, 812});
  layer->set_gravity(Gravity::resize_aspect_fill);
  layer->set_session(session);
  // Attached to an empty session, the layer has no connection and no format size.
  EXPECT_EQ(layer->session(), session);
  EXPECT_EQ(layer->connection(), nullptr);
  EXPECT_EQ(layer->format_size(), std::nullopt);

  const auto front = *DeviceInput::make(front_camera());
  session->add_input(front);
  session->set_preset(Preset::hd1280x720());
  ASSERT_NE(layer->connection(), nullptr);
  // The format size follows the session's active format. The front camera's preview connection
  // starts in portrait and mirrored.
  EXPECT_EQ(layer->format_size(), (geo::Size{1280, 720}));
  EXPECT_EQ(layer->video_orientation(), VideoOrientation::portrait);
  EXPECT_TRUE(layer->is_mirrored());
  // Mirrored portrait: the sensor's top-left corner shows at the top left.
  const auto corner = layer->layer_point_for_device_point({0, 0});
  // The phone example's numbers with mirroring: the unmirrored 415.875 reflects to 375 - 415.875 =
  // -40.875.
  EXPECT_NEAR(corner.x, -40.875, 1e-9);
  EXPECT_NEAR(corner.y, 0, 1e-9);

  session->remove_input(front);
  EXPECT_EQ(layer->connection(), nullptr);
  // Once detached, the layer no longer follows the session, so the new camera gives it no
  // connection.
  layer->set_session(nullptr);
  session->add_input(*DeviceInput::make(back_camera()));
  EXPECT_EQ(layer->connection(), nullptr);
}

}  // namespace
}  // namespace plat::capture
