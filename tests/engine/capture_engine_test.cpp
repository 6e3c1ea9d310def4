/*
 * Tests the state CaptureEngine starts with and the parts it builds lazily. shared() must return
 * one instance each time, with no delegates, no session, no AR configuration and the listed
 * configuration defaults. The other tests use make() to get a fresh engine, so the writes they
 * make leave the shared instance untouched. Those tests check how the session queue is set up and
 * marked, and that the shared image context is created on first read, recreated after being
 * cleared, and left null when no GPU is available. They also check that written stored properties
 * read back unchanged. Compile-time checks show CaptureEngineBufferRenderer cannot be default- or
 * copy-constructed.
 */
#include <molk_zuzo/engine/capture_engine.h>

#include <gtest/gtest.h>

#include <type_traits>

#include <plat/av/settings_keys.h>
#include <plat/gfx/sim.h>
#include <plat/testing/capture_fixture.h>

#include <molk_zuzo/engine/capture_engine_buffer_renderer.h>

namespace molk_zuzo {
namespace {

using CaptureEngineDefaults = plat::testing::CaptureTest;

TEST_F(CaptureEngineDefaults, TheSharedEngineHasEveryDefault) {
  const auto engine = CaptureEngine::shared();
  EXPECT_EQ(CaptureEngine::shared(), engine);
  // Delegates are held as weak references, so an expired one means none has been set.
  EXPECT_TRUE(engine->delegate().expired());
  EXPECT_TRUE(engine->preview_delegate().expired());
  EXPECT_TRUE(engine->device_delegate().expired());
  EXPECT_TRUE(engine->flash_delegate().expired());
  EXPECT_TRUE(engine->video_delegate().expired());
  EXPECT_TRUE(engine->photo_delegate().expired());
  EXPECT_TRUE(engine->portrait_effects_matte_delegate().expired());
  EXPECT_TRUE(engine->metadata_objects_delegate().expired());
  // The preview layer exists from the start, but it has no session until a capture session is
  // created, matching session() being null below.
  ASSERT_NE(engine->preview_layer(), nullptr);
  EXPECT_EQ(engine->preview_layer()->gravity(), plat::capture::Gravity::resize_aspect_fill);
  EXPECT_EQ(engine->preview_layer()->session(), nullptr);

  ASSERT_NE(engine->video_configuration(), nullptr);
  EXPECT_EQ(engine->video_configuration()->bit_rate(),
            CaptureEngineVideoConfiguration::video_bit_rate_default);
  // nullopt for options, sample rate and channel count means those settings are left unset, while
  // bit rate and format have fixed defaults.
  const auto audio = engine->audio_configuration();
  EXPECT_EQ(audio->preset(), plat::capture::Preset::high());
  EXPECT_EQ(audio->options(), std::nullopt);
  EXPECT_EQ(audio->bit_rate(), 96000);
  EXPECT_EQ(audio->sample_rate(), std::nullopt);
  EXPECT_EQ(audio->channels_count(), std::nullopt);
  EXPECT_EQ(audio->format(), plat::media::audio_format::mpeg4_aac);
  // Photo capture starts with HEVC, no thumbnail, high resolution, matte or raw capture, and the
  // flash off.
  const auto photo = engine->photo_configuration();
  EXPECT_EQ(photo->preset(), plat::capture::Preset::high());
  EXPECT_EQ(photo->options(), std::nullopt);
  EXPECT_EQ(photo->codec(), plat::av::codec::hevc);
  EXPECT_FALSE(photo->generate_thumbnail());
  EXPECT_FALSE(photo->is_high_resolution_enabled());
  EXPECT_FALSE(photo->is_portrait_effects_matte_enabled());
  EXPECT_FALSE(photo->is_raw_capture_enabled());
  EXPECT_EQ(photo->flash_mode(), plat::capture::FlashMode::off);
  EXPECT_EQ(engine->ar_configuration(), nullptr);

  EXPECT_TRUE(engine->automatically_configures_application_audio_session());
  EXPECT_EQ(engine->capture_mode(), CaptureEngineCaptureMode::video);
  EXPECT_EQ(engine->device_position(), plat::capture::Position::back);
  EXPECT_FALSE(engine->automatically_updates_device_orientation());
  EXPECT_EQ(engine->device_orientation(), plat::capture::VideoOrientation::portrait);
  EXPECT_FALSE(engine->photo_stabilization_enabled());
  EXPECT_EQ(engine->video_stabilization_mode(), plat::capture::Stabilization::automatic);
  EXPECT_FALSE(engine->portrait_effects_matte_capture_enabled());
  EXPECT_EQ(engine->metadata_object_types(), std::nullopt);
  // A new engine neither records nor runs, and it has no capture session.
  EXPECT_FALSE(engine->is_recording());
  EXPECT_FALSE(engine->is_running());
  EXPECT_EQ(engine->session(), nullptr);
  EXPECT_FALSE(engine->capture_session_exists());
  // frame_rate reads 0 while there is no session.
  EXPECT_EQ(engine->frame_rate(), 0);
}

TEST_F(CaptureEngineDefaults, TheSessionQueueIsSerialAndMarked) {
  const auto queue = CaptureEngine::shared()->session_queue();
  EXPECT_TRUE(queue->is_serial());
  // The queue's label must be exactly this text, and it targets the global default-QoS queue while
  // running at user-interactive QoS.
  EXPECT_EQ(queue->label(), "org.molk-zuzo.CaptureEngineCaptureSession");
  EXPECT_EQ(queue->attributes().qos, plat::dispatch::QoS::user_interactive);
  EXPECT_EQ(queue->attributes().target,
            plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos));
  // The queue carries the specific key so code can test whether it is already on the session
  // queue. The address check shows that every call returns the same key object, which is what a
  // lookup by key identity needs.
  EXPECT_TRUE(queue->has_specific(capture_engine_capture_session_queue_specific_key()));
  EXPECT_EQ(&capture_engine_capture_session_queue_specific_key(),
            &capture_engine_capture_session_queue_specific_key());
}

TEST_F(CaptureEngineDefaults, TheSharedImageContextIsMadeOnFirstRead) {
  const auto engine = CaptureEngine::make();
  const auto first = engine->shared_ci_context();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->is_gpu());
  // Repeated reads return the same context until it is cleared.
  EXPECT_EQ(engine->shared_ci_context(), first);
  // Setting null discards the cached context, so the next read builds a new one with a different
  // address.
  engine->set_shared_ci_context(nullptr);
  const auto second = engine->shared_ci_context();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  plat::gfx::sim::set_gpu_available(false);
  engine->set_shared_ci_context(nullptr);
  // With no GPU, a read after clearing gives null instead of a context.
  EXPECT_EQ(engine->shared_ci_context(), nullptr);
  // Restores the simulated GPU so later tests in the process get a context again.
  plat::gfx::sim::set_gpu_available(true);
}

// Each setter is followed by a read of the same value, with no conversion or clamping.
TEST_F(CaptureEngineDefaults, StoredPropertiesKeepWhatIsWritten) {
  const auto engine = CaptureEngine::make();
  engine->set_capture_mode(CaptureEngineCaptureMode::photo);
  engine->set_device_position(plat::capture::Position::front);
  engine->set_device_orientation(plat::capture::VideoOrientation::landscape_left);
  engine->set_video_stabilization_mode(plat::capture::Stabilization::cinematic);
  engine->set_metadata_object_types(std::vector<std::string>{"face"});
  EXPECT_EQ(engine->capture_mode(), CaptureEngineCaptureMode::photo);
  EXPECT_EQ(engine->device_position(), plat::capture::Position::front);
  EXPECT_EQ(engine->device_orientation(), plat::capture::VideoOrientation::landscape_left);
  EXPECT_EQ(engine->video_stabilization_mode(), plat::capture::Stabilization::cinematic);
  EXPECT_EQ(engine->metadata_object_types(), std::vector<std::string>{"face"});
}

TEST(CaptureEngineBufferRenderer, NothingCanMakeOne) {
  // Checked at compile time: the type cannot be built without arguments or copied from another
  // instance.
  static_assert(!std::is_default_constructible_v<CaptureEngineBufferRenderer>);
  static_assert(!std::is_copy_constructible_v<CaptureEngineBufferRenderer>);
}

}  // namespace
}  // namespace molk_zuzo
