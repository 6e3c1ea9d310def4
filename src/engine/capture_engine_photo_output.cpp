/*
 * Bridges platform photo capture to the engine's delegates. capture_photo builds settings from the
 * photo configuration and starts the capture with the one lazily made receiver. The receiver posts
 * each capture step to the photo delegate on the main queue. For a finished photo it builds a
 * dictionary holding the photo's metadata, with the engine's TIFF entries both at the top level
 * and merged into the file data, and it also forwards a portrait matte if present. The receiver
 * holds the engine weakly, so steps that arrive after the engine is gone are dropped.
 */
#include <string>

#include <plat/capture/photo_capture_delegate.h>
#include <plat/imageio/jpeg.h>
#include <plat/imageio/property_keys.h>

#include <molk_zuzo/capture_engine/capture_engine_keys.h>
#include <molk_zuzo/engine/capture_engine.h>
#include <molk_zuzo/engine/capture_engine_photo_sample_metadata.h>

namespace molk_zuzo {
namespace {

// The photo's file data with the engine's TIFF entries beside the photo's own (which win, as
// when they are added to a frame), the picture kept as encoded; as it was when that fails.
std::optional<plat::base::Data> file_data_with(const plat::capture::Photo& photo,
                                               const plat::base::Dict& tiff_entries) {
  // A photo without file data gives nullopt, so the dictionary then lacks the file-data key.
  if (!photo.file_data) return std::nullopt;
  plat::base::Dict metadata = photo.metadata;
  // The photo's own TIFF entries override the engine's entries on any shared key.
  metadata[std::string(plat::imageio::key::tiff)] = merged_tiff_entries(
      plat::base::lookup(metadata, plat::imageio::key::tiff), tiff_entries);
  auto with_entries = plat::imageio::jpeg_data_with_metadata(*photo.file_data, metadata);
  // If re-encoding with the metadata fails, the unmodified file data is returned instead.
  return with_entries ? std::move(*with_entries) : *photo.file_data;
}

}  // namespace

// The engine's side of photo-output captures: forwards each step to the photo delegate on the
// main queue. Steps arrive on the photo output's queue; holds the engine weakly.
class CaptureEngine::PhotoCaptureReceiver final : public plat::capture::PhotoCaptureDelegate {
 public:
  explicit PhotoCaptureReceiver(std::weak_ptr<CaptureEngine> engine) : engine_(std::move(engine)) {}

  void will_begin_capture(plat::capture::PhotoOutput& output,
                          const plat::capture::ResolvedPhotoSettings& settings) override {
    forward(output, settings, &CaptureEnginePhotoDelegate::will_begin_capture_for);
  }
  void will_capture_photo(plat::capture::PhotoOutput& output,
                          const plat::capture::ResolvedPhotoSettings& settings) override {
    forward(output, settings, &CaptureEnginePhotoDelegate::will_capture_photo_for);
  }
  void did_capture_photo(plat::capture::PhotoOutput& output,
                         const plat::capture::ResolvedPhotoSettings& settings) override {
    forward(output, settings, &CaptureEnginePhotoDelegate::did_capture_photo_for);
  }

  // The processing error does not stop the delivery: the dictionary holds what the photo gives.
  void did_finish_processing_photo(plat::capture::PhotoOutput&, const plat::capture::Photo& photo,
                                   const std::optional<plat::base::Error>&) override {
    const auto engine = engine_.lock();
    if (!engine) return;
    plat::base::Dict photo_dict{{std::string(CaptureEnginePhotoMetadataKey), photo.metadata}};
    // The entries are fetched once, so the top-level copy and the one inside the file data carry
    // the same date text.
    const plat::base::Dict tiff_entries = CaptureEngine::tiff_metadata();
    for (const auto& [key, value] : tiff_entries) photo_dict[key] = value;
    if (auto file_data = file_data_with(photo, tiff_entries)) {
      photo_dict[std::string(CaptureEnginePhotoFileDataKey)] = std::move(*file_data);
    }
    // The photo notification is queued before the matte notification, so the delegates see them in
    // that order.
    engine->notify_on_main<CaptureEnginePhotoDelegate>(
        &CaptureEngine::photo_delegate,
        [photo, photo_dict](CaptureEnginePhotoDelegate& delegate, CaptureEngine& engine) {
          delegate.did_finish_processing_photo(engine, photo, photo_dict,
                                               *engine.photo_configuration());
        });
    if (photo.portrait_matte) {
      engine->notify_on_main<CaptureEnginePortraitEffectsMatteDelegate>(
          &CaptureEngine::portrait_effects_matte_delegate,
          [matte = *photo.portrait_matte](CaptureEnginePortraitEffectsMatteDelegate& delegate,
                                          CaptureEngine& engine) {
            delegate.portrait_effects_matte_output(engine, matte);
          });
    }
  }

  // The capture error is not examined.
  void did_finish_capture(plat::capture::PhotoOutput&, const plat::capture::ResolvedPhotoSettings&,
                          const std::optional<plat::base::Error>&) override {
    // If the engine is gone, completion is not reported.
    if (const auto engine = engine_.lock()) {
      engine->notify_on_main<CaptureEnginePhotoDelegate>(
          &CaptureEngine::photo_delegate,
          [](CaptureEnginePhotoDelegate& delegate, CaptureEngine& engine) {
            delegate.did_complete_photo_capture(engine);
          });
    }
  }

 private:
  using Step = void (CaptureEnginePhotoDelegate::*)(CaptureEngine&, plat::capture::PhotoOutput&,
                                                    const plat::capture::ResolvedPhotoSettings&,
                                                    CaptureEnginePhotoConfiguration&);

  void forward(plat::capture::PhotoOutput& output,
               const plat::capture::ResolvedPhotoSettings& settings, Step step) {
    const auto engine = engine_.lock();
    if (!engine) return;
    // The output is captured as a shared pointer, so it stays alive until the main-queue closure
    // runs. `step` is a pointer to member that selects which delegate method to call.
    engine->notify_on_main<CaptureEnginePhotoDelegate>(
        &CaptureEngine::photo_delegate,
        [output = std::static_pointer_cast<plat::capture::PhotoOutput>(output.shared_from_this()),
         settings, step](CaptureEnginePhotoDelegate& delegate, CaptureEngine& engine) {
          (delegate.*step)(engine, *output, settings, *engine.photo_configuration());
        });
  }

  const std::weak_ptr<CaptureEngine> engine_;
};

std::shared_ptr<CaptureEngine::PhotoCaptureReceiver> CaptureEngine::photo_capture_receiver() {
  std::lock_guard lock(mutex_);
  // Created once under mutex_ and reused for every capture.
  if (!photo_capture_receiver_)
    photo_capture_receiver_ = std::make_shared<PhotoCaptureReceiver>(weak_from_this());
  return photo_capture_receiver_;
}

void CaptureEngine::capture_photo() {
  const auto output = photo_output();
  // The capture is skipped silently with no photo output, with no video connection, or when the
  // configuration yields no format dictionary.
  if (!output || !output->connection(plat::media::MediaType::video)) return;
  const auto configuration = photo_configuration();
  auto format = configuration->avcapture_dictionary();
  if (!format) return;
  auto settings = plat::capture::PhotoSettings::with_format(std::move(*format));
  const bool high_resolution = configuration->is_high_resolution_enabled();
  // The high-resolution flag goes on both the per-capture settings and the output itself.
  settings.set_high_resolution_photo_enabled(high_resolution);
  output->set_high_resolution_capture_enabled(high_resolution);
  // The platform output never supports portrait-matte delivery, so the matte switch is not set.
  const auto device = current_device();
  // The flash mode is applied only when the current device has a flash and it is available now;
  // otherwise the settings keep their default.
  if (device && device->has_flash() && device->flash_available.get())
    settings.set_flash_mode(configuration->flash_mode());
  output->capture_photo(settings, photo_capture_receiver());
}

}  // namespace molk_zuzo
