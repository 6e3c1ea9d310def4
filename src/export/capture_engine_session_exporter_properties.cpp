/*
 * Holds the exporter's settable properties behind one mutex and reports on its current run. Every
 * getter and setter goes through the read and write templates, which lock the mutex and copy a
 * single field out or move it in through a pointer to member. settings() copies the whole struct
 * under one lock, so all its fields come from the same moment. status() reads the current run's
 * writer under the same mutex, while progress comes from an atomic without locking.
 * create_video_composition builds the fallback composition from a settings snapshot rather than
 * from the live fields.
 */
#include <molk_zuzo/export/capture_engine_session_exporter.h>

#include "export/default_video_composition.h"
#include "export/exporter_run.h"

namespace molk_zuzo {

// The input queue is serial, so its work items run one at a time, and it targets the default-QoS
// global queue. Settings start at the struct's defaults, for example an MP4 file type and a time
// range from zero to positive infinity.
CaptureEngineSessionExporter::CaptureEngineSessionExporter(Passkey)
    : input_queue_(plat::dispatch::Queue::serial(
          std::string(input_queue_label),
          {.qos = plat::dispatch::QoS::unspecified,
           .autorelease_work_item = true,
           .target = plat::dispatch::Queue::global(plat::dispatch::QoS::default_qos)})),
      settings_(std::make_unique<Settings>()) {}

CaptureEngineSessionExporter::~CaptureEngineSessionExporter() = default;

// Returns a shared_ptr, which a run can copy into keep_alive so the exporter outlives the export
// until it reports.
std::shared_ptr<CaptureEngineSessionExporter> CaptureEngineSessionExporter::make() {
  return std::make_shared<CaptureEngineSessionExporter>(Passkey{});
}

// A null asset is accepted; create_video_composition then finds no video track and returns an
// empty composition.
std::shared_ptr<CaptureEngineSessionExporter> CaptureEngineSessionExporter::make(
    std::shared_ptr<const plat::av::Asset> asset) {
  auto exporter = make();
  exporter->set_asset(std::move(asset));
  return exporter;
}

// Returns a copy taken while the mutex is held, so a concurrent setter cannot change the field
// partway through. T is deduced from the member pointer: &Settings::time_range gives TimeRange.
template <typename T>
T CaptureEngineSessionExporter::read(T Settings::*field) const {
  std::lock_guard lock(mutex_);
  return (*settings_).*field;
}

// The value is moved in under the lock. Because both parameters share T, each setter must pass
// exactly the field's type.
template <typename T>
void CaptureEngineSessionExporter::write(T Settings::*field, T value) {
  std::lock_guard lock(mutex_);
  (*settings_).*field = std::move(value);
}

std::shared_ptr<const plat::av::Asset> CaptureEngineSessionExporter::asset() const {
  return read(&Settings::asset);
}
void CaptureEngineSessionExporter::set_asset(std::shared_ptr<const plat::av::Asset> value) {
  write(&Settings::asset, std::move(value));
}
std::optional<plat::av::VideoComposition> CaptureEngineSessionExporter::video_composition() const {
  return read(&Settings::video_composition);
}
void CaptureEngineSessionExporter::set_video_composition(
    std::optional<plat::av::VideoComposition> value) {
  write(&Settings::video_composition, std::move(value));
}
std::optional<plat::av::AudioMix> CaptureEngineSessionExporter::audio_mix() const {
  return read(&Settings::audio_mix);
}
void CaptureEngineSessionExporter::set_audio_mix(std::optional<plat::av::AudioMix> value) {
  write(&Settings::audio_mix, std::move(value));
}
std::optional<plat::fs::Url> CaptureEngineSessionExporter::output_url() const {
  return read(&Settings::output_url);
}
void CaptureEngineSessionExporter::set_output_url(std::optional<plat::fs::Url> value) {
  write(&Settings::output_url, std::move(value));
}
std::optional<plat::av::FileType> CaptureEngineSessionExporter::output_file_type() const {
  return read(&Settings::output_file_type);
}
void CaptureEngineSessionExporter::set_output_file_type(std::optional<plat::av::FileType> value) {
  write(&Settings::output_file_type, std::move(value));
}
plat::media::TimeRange CaptureEngineSessionExporter::time_range() const {
  return read(&Settings::time_range);
}
void CaptureEngineSessionExporter::set_time_range(plat::media::TimeRange value) {
  write(&Settings::time_range, std::move(value));
}
bool CaptureEngineSessionExporter::expects_media_data_in_real_time() const {
  return read(&Settings::expects_media_data_in_real_time);
}
void CaptureEngineSessionExporter::set_expects_media_data_in_real_time(bool value) {
  write(&Settings::expects_media_data_in_real_time, std::move(value));
}
bool CaptureEngineSessionExporter::optimize_for_network_use() const {
  return read(&Settings::optimize_for_network_use);
}
void CaptureEngineSessionExporter::set_optimize_for_network_use(bool value) {
  write(&Settings::optimize_for_network_use, std::move(value));
}
std::optional<std::vector<plat::av::MetadataItem>> CaptureEngineSessionExporter::metadata() const {
  return read(&Settings::metadata);
}
void CaptureEngineSessionExporter::set_metadata(
    std::optional<std::vector<plat::av::MetadataItem>> value) {
  write(&Settings::metadata, std::move(value));
}
std::optional<plat::base::Dict> CaptureEngineSessionExporter::video_input_configuration() const {
  return read(&Settings::video_input_configuration);
}
void CaptureEngineSessionExporter::set_video_input_configuration(
    std::optional<plat::base::Dict> value) {
  write(&Settings::video_input_configuration, std::move(value));
}
std::optional<plat::base::Dict> CaptureEngineSessionExporter::video_output_configuration() const {
  return read(&Settings::video_output_configuration);
}
void CaptureEngineSessionExporter::set_video_output_configuration(
    std::optional<plat::base::Dict> value) {
  write(&Settings::video_output_configuration, std::move(value));
}
std::optional<plat::base::Dict> CaptureEngineSessionExporter::audio_output_configuration() const {
  return read(&Settings::audio_output_configuration);
}
void CaptureEngineSessionExporter::set_audio_output_configuration(
    std::optional<plat::base::Dict> value) {
  write(&Settings::audio_output_configuration, std::move(value));
}

// Reading the fields one getter at a time could mix values from before and after a setter. This
// copy takes one lock for all twelve fields.
CaptureEngineSessionExporter::Settings CaptureEngineSessionExporter::settings() const {
  std::lock_guard lock(mutex_);
  return *settings_;
}

// Hands out a shared copy of the run pointer, which stays usable after a newer export replaces
// run_. It may be null.
std::shared_ptr<CaptureEngineSessionExporter::Run> CaptureEngineSessionExporter::current_run()
    const {
  std::lock_guard lock(mutex_);
  return run_;
}

// Unknown when there is no run or its writer is not yet made; otherwise the writer's status is
// mapped, so writing gives exporting. Holding the lock pairs with set-up assigning the writer
// under the same mutex.
plat::av::ExportStatus CaptureEngineSessionExporter::status() const {
  std::lock_guard lock(mutex_);
  return run_ && run_->writer ? export_status(run_->writer->status())
                              : plat::av::ExportStatus::unknown;
}

// A plain atomic load, so it can be polled from any thread without contending for the settings
// mutex.
float CaptureEngineSessionExporter::progress() const { return progress_.load(); }

plat::kvo::Observation CaptureEngineSessionExporter::observe(
    std::string key, std::function<void(plat::kvo::Phase)> handler) {
  return notifier_.observe(std::move(key), std::move(handler));
}

// True only when an output configuration is set and both its width and height are finite numbers
// from 1 to 16384. For example, width 1920 with height 0 fails.
bool CaptureEngineSessionExporter::validate_video_output_configuration() const {
  const auto configuration = video_output_configuration();
  return configuration && output_size(*configuration).has_value();
}

// Only the first video track is used. With no asset or no video track, it passes a null track and
// a zero duration, which gives an empty composition.
plat::av::VideoComposition CaptureEngineSessionExporter::create_video_composition(
    const Settings& settings) const {
  const auto tracks = settings.asset ? settings.asset->tracks(plat::media::MediaType::video)
                                     : std::vector<plat::av::Track>{};
  return default_video_composition(
      tracks.empty() ? nullptr : &tracks.front(),
      tracks.empty() ? plat::media::Time::zero() : settings.asset->duration(),
      settings.video_output_configuration);
}

}  // namespace molk_zuzo
