/*
 * Drives a platform asset writer through one clip at a time. setup_video and setup_audio build
 * writer inputs from settings or format hints, begin_clip creates a writer on a fixed raw file in
 * the output directory and attaches those inputs, and end_clip finishes or discards it and reports
 * a CaptureEngineClip on the main queue. Work is serialized on a session queue, caller-supplied or
 * owned, and on an audio queue, while a mutex guards shared state so the plain getters can be read
 * from any thread. Setup calls must already run on the session queue; begin_clip, end_clip and
 * reset hop onto it, and merge_clips exports the last clip asynchronously.
 */
#include <molk_zuzo/recording/capture_engine_session.h>

#include <tuple>

#include <plat/av/export_session.h>
#include <plat/av/settings_keys.h>
#include <plat/dispatch/thread_check.h>
#include <plat/fs/directories.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/capture_engine/capture_engine_error.h>

#include "capture_engine/capture_engine_queue_label.h"
#include "recording/asset_writer_metadata.h"

namespace molk_zuzo {

namespace {

using plat::base::Dict;
using plat::fs::Url;
using plat::media::Time;

// Uses the first documents search path, falling back to the directory URL's path when the search
// returns none.
std::string documents_path() {
  const auto paths = plat::fs::search_paths(plat::fs::Directory::documents);
  if (!paths.empty()) return paths.front();
  return plat::fs::directory_url(plat::fs::Directory::documents).path();
}

// True only when settings exist and contain the key; the value's type is not checked.
bool has_entry(const std::optional<Dict>& settings, std::string_view key) {
  return settings && plat::base::lookup(*settings, key).has_value();
}

// The session's own queues: unspecified quality of service, no target.
plat::dispatch::Attributes own_queue_attributes() {
  plat::dispatch::Attributes attributes;
  attributes.qos = plat::dispatch::QoS::unspecified;
  return attributes;
}

void on_main_queue(std::function<void()> work) {
  plat::dispatch::Queue::main()->async(std::move(work));
}

}  // namespace

std::shared_ptr<CaptureEngineSession> CaptureEngineSession::make() {
  return std::make_shared<CaptureEngineSession>(Passkey{}, nullptr, nullptr);
}

std::shared_ptr<CaptureEngineSession> CaptureEngineSession::make(
    plat::dispatch::QueueRef queue, const plat::dispatch::SpecificKey& queue_key) {
  return std::make_shared<CaptureEngineSession>(Passkey{}, std::move(queue), &queue_key);
}

std::string CaptureEngineSession::audio_queue_identifier() {
  return std::string(capture_engine_queue_label_prefix) + ".session.audioQueue";
}

std::string CaptureEngineSession::session_queue_identifier() {
  return std::string(capture_engine_queue_label_prefix) + ".sessionQueue";
}

CaptureEngineSession::CaptureEngineSession(Passkey, plat::dispatch::QueueRef queue,
                                           const plat::dispatch::SpecificKey* queue_key)
    : audio_queue_(plat::dispatch::Queue::serial(audio_queue_identifier(), own_queue_attributes())),
      session_queue_(queue ? std::move(queue)
                           : plat::dispatch::Queue::serial(session_queue_identifier(),
                                                           own_queue_attributes())),
      session_queue_key_(queue_key ? queue_key : &own_session_queue_key_),
      output_directory_(documents_path()) {
  // The key is set on the queue only when the session owns it; a supplied key is used as given for
  // the queue checks.
  if (session_queue_key_ == &own_session_queue_key_) {
    session_queue_->set_specific(own_session_queue_key_);
  }
}

CaptureEngineSession::~CaptureEngineSession() = default;

std::string CaptureEngineSession::output_directory() const {
  std::lock_guard lock(mutex_);
  return output_directory_;
}

void CaptureEngineSession::set_output_directory(std::string directory) {
  std::lock_guard lock(mutex_);
  output_directory_ = std::move(directory);
}

plat::av::FileType CaptureEngineSession::file_type() const {
  std::lock_guard lock(mutex_);
  return file_type_;
}

void CaptureEngineSession::set_file_type(plat::av::FileType type) {
  std::lock_guard lock(mutex_);
  file_type_ = type;
}

std::string CaptureEngineSession::file_extension() const {
  std::lock_guard lock(mutex_);
  return file_extension_;
}

void CaptureEngineSession::set_file_extension(std::string extension) {
  std::lock_guard lock(mutex_);
  file_extension_ = std::move(extension);
}

std::shared_ptr<CaptureEngineClip> CaptureEngineSession::clip() const {
  std::lock_guard lock(mutex_);
  return clip_;
}

void CaptureEngineSession::set_clip(std::shared_ptr<CaptureEngineClip> clip) {
  std::lock_guard lock(mutex_);
  clip_ = std::move(clip);
}

// Returns the path of the raw file the writer uses, derived from the current directory and
// extension, not the last finished clip's URL.
std::optional<Url> CaptureEngineSession::url() const {
  std::lock_guard lock(mutex_);
  return video_file_location_locked();
}

bool CaptureEngineSession::is_video_setup() const {
  std::lock_guard lock(mutex_);
  return video_input_ != nullptr;
}

bool CaptureEngineSession::is_video_ready() const {
  std::lock_guard lock(mutex_);
  return video_input_ && video_input_->is_ready_for_more_media_data();
}

bool CaptureEngineSession::is_audio_setup() const {
  std::lock_guard lock(mutex_);
  return audio_input_ != nullptr;
}

bool CaptureEngineSession::is_audio_ready() const {
  std::lock_guard lock(mutex_);
  return audio_input_ && audio_input_->is_ready_for_more_media_data();
}

bool CaptureEngineSession::is_ready() const {
  std::lock_guard lock(mutex_);
  return writer_ != nullptr;
}

bool CaptureEngineSession::current_clip_has_started() const {
  std::lock_guard lock(mutex_);
  return current_clip_has_started_;
}

Time CaptureEngineSession::current_clip_duration() const {
  std::lock_guard lock(mutex_);
  return current_clip_duration_;
}

bool CaptureEngineSession::current_clip_has_video() const {
  std::lock_guard lock(mutex_);
  return current_clip_has_video_;
}

bool CaptureEngineSession::current_clip_has_audio() const {
  std::lock_guard lock(mutex_);
  return current_clip_has_audio_;
}

std::shared_ptr<const plat::av::Asset> CaptureEngineSession::asset() {
  std::shared_ptr<const plat::av::Asset> result;
  // Runs on the session queue, so a call from another thread waits for queued session work; null
  // when no clip has finished.
  on_session_queue([&] {
    if (const auto last = clip()) result = last->asset();
  });
  return result;
}

std::shared_ptr<plat::gfx::PixelBufferPool> CaptureEngineSession::pixel_buffer_pool() const {
  std::lock_guard lock(mutex_);
  return pixel_buffer_adapter_ ? pixel_buffer_adapter_->pixel_buffer_pool() : nullptr;
}

std::optional<Url> CaptureEngineSession::last_clip_url() const {
  const auto last = clip();
  return last ? last->url() : std::nullopt;
}

bool CaptureEngineSession::setup_video(
    std::optional<Dict> settings, std::shared_ptr<CaptureEngineVideoConfiguration> configuration,
    std::shared_ptr<const plat::media::FormatDescription> format) {
  // Only asserts the calling queue; it does not hop onto it.
  plat::dispatch::check_queue(*session_queue_key_,
                              "CaptureEngineSession::setup_video: on the session queue");
  std::lock_guard lock(mutex_);
  // The setup is stored before building, so a later rebuild in setup_writer_locked reuses it even
  // when this attempt fails; the configuration is kept only on success.
  video_setup_ = {std::move(settings), std::move(format)};
  if (!make_video_input_locked(video_setup_, configuration)) return false;
  video_configuration_ = std::move(configuration);
  return true;
}

bool CaptureEngineSession::make_video_input_locked(
    const InputSetup& setup,
    const std::shared_ptr<CaptureEngineVideoConfiguration>& configuration) {
  namespace key = plat::av::key;
  std::shared_ptr<plat::av::WriterInput> input;
  // A format hint wins; otherwise the settings must name codec, width and height, else video is
  // left unset and false is returned.
  if (setup.format) {
    input =
        plat::av::WriterInput::make(plat::media::MediaType::video, setup.settings, setup.format);
  } else if (has_entry(setup.settings, key::codec) && has_entry(setup.settings, key::width) &&
             has_entry(setup.settings, key::height)) {
    input = plat::av::WriterInput::make(plat::media::MediaType::video, setup.settings);
  } else {
    plat::log::print("CaptureEngineSession, configuration failure for video output");
    video_input_ = nullptr;
    return false;
  }
  video_input_ = input;
  video_input_used_ = false;
  // A null input from make still replaces the previous one, and the call returns false.
  if (!input) return false;
  input->set_expects_media_data_in_real_time(true);
  if (configuration) input->set_transform(configuration->transform());

  // Source pixel buffers for the adaptor are requested as full-range bi-planar 4:2:0, sized from
  // the format's dimensions or, failing that, the settings' width and height.
  Dict attributes{{plat::gfx::key::pixel_format,
                   static_cast<uint32_t>(plat::gfx::PixelFormat::ycbcr420_bi_full)}};
  if (setup.format) {
    const plat::media::Dimensions size = setup.format->video_dimensions();
    attributes[plat::gfx::key::width] = static_cast<float>(size.width);
    attributes[plat::gfx::key::height] = static_cast<float>(size.height);
  } else if (has_entry(setup.settings, key::width) && has_entry(setup.settings, key::height)) {
    attributes[plat::gfx::key::width] = *plat::base::lookup(*setup.settings, key::width);
    attributes[plat::gfx::key::height] = *plat::base::lookup(*setup.settings, key::height);
  }
  // Each rebuilt input gets a new adaptor, so pixel_buffer_pool() changes along with it.
  pixel_buffer_adapter_ = plat::av::PixelBufferAdaptor::make(input, std::move(attributes));
  return true;
}

bool CaptureEngineSession::setup_audio(
    std::optional<Dict> settings, std::shared_ptr<CaptureEngineAudioConfiguration> configuration,
    std::shared_ptr<const plat::media::FormatDescription> format) {
  plat::dispatch::check_queue(*session_queue_key_,
                              "CaptureEngineSession::setup_audio: on the session queue");
  std::lock_guard lock(mutex_);
  audio_setup_ = {std::move(settings), std::move(format)};
  if (!make_audio_input_locked(audio_setup_)) return false;
  audio_configuration_ = std::move(configuration);
  return true;
}

bool CaptureEngineSession::make_audio_input_locked(const InputSetup& setup) {
  // Unlike video, no settings are checked here; whatever make returns decides success.
  audio_input_ =
      plat::av::WriterInput::make(plat::media::MediaType::audio, setup.settings, setup.format);
  audio_input_used_ = false;
  if (!audio_input_) return false;
  audio_input_->set_expects_media_data_in_real_time(true);
  return true;
}

void CaptureEngineSession::begin_clip() {
  on_session_queue([&] {
    std::lock_guard lock(mutex_);
    // A second begin_clip while a writer exists only logs, including while a finished clip's
    // writer is still completing.
    if (writer_) {
      plat::log::print("CaptureEngine, clip has already been created.");
      return;
    }
    setup_writer_locked();
    // These counters are reset even when setup_writer_locked failed and left writer_ null.
    current_clip_duration_ = Time::zero();
    current_clip_has_audio_ = false;
    current_clip_has_video_ = false;
  });
}

Url CaptureEngineSession::video_file_location_locked() const {
  return Url::file(output_directory_, true)
      .appending("video_raw")
      .appending_extension(file_extension_);
}

Url CaptureEngineSession::next_file_url_locked() {
  // Every clip is written to the same "video_raw" name, so with an unchanged directory and
  // extension any file there, the previous finished clip's included, is deleted before the new
  // writer opens it.
  const Url url = video_file_location_locked();
  if (plat::fs::name_exists(url.path())) {
    if (const auto removed = plat::fs::remove(url.path()); !removed) {
      plat::log::print(removed.error().description);
    } else {
      plat::log::print("file \"video_raw\" removed");
    }
  }
  remove_file(url);
  return url;
}

void CaptureEngineSession::setup_writer_locked() {
  // The output folder may have been removed since the last clip; a failure shows in the writer's.
  std::ignore = plat::fs::create_directories(output_directory_);
  const Url url = next_file_url_locked();
  auto made = plat::av::AssetWriter::make(url, file_type_);
  if (!made) {
    plat::log::print("CaptureEngine could not create asset writer");
    return;
  }
  const auto writer = *made;
  writer_ = writer;
  writer->set_should_optimize_for_network_use(true);
  writer->set_metadata(asset_writer_metadata());

  // An input already attached to an earlier writer is rebuilt from the saved setup before being
  // added; a fresh one is attached as is and then marked used.
  if (video_input_) {
    if (video_input_used_) make_video_input_locked(video_setup_, video_configuration_);
  }
  if (video_input_) {
    if (writer->can_add(*video_input_)) {
      writer->add(video_input_);
      video_input_used_ = true;
    } else {
      plat::log::print("CaptureEngine, could not add video input to session");
    }
  }
  // Audio follows the same rule; a rebuild that fails leaves audio_input_ null and the clip
  // without audio.
  if (audio_input_ && audio_input_used_) make_audio_input_locked(audio_setup_);
  if (audio_input_) {
    if (writer->can_add(*audio_input_)) {
      writer->add(audio_input_);
      audio_input_used_ = true;
    } else {
      plat::log::print("CaptureEngine, could not add audio input to session");
    }
  }

  // Success starts the clip with no time offset and no start time; the first appended buffer then
  // fixes the start through fix_start_locked.
  if (writer->start_writing()) {
    time_offset_ = Time::zero();
    start_timestamp_ = Time::invalid();
    current_clip_has_started_ = true;
    return;
  }
  plat::log::print("CaptureEngine, writer encountered an error " +
                   plat::base::describe(writer->error()));
  // On failure the writer is dropped and any partial file removed, so is_ready() reports false.
  writer_ = nullptr;
  if (plat::fs::exists(url.path())) std::ignore = plat::fs::remove(url.path());
}

void CaptureEngineSession::end_clip(ClipCompletion completion) {
  // The sync hop onto the serial audio queue runs after every audio batch already queued by
  // append_audio, so those buffers are written before the clip ends.
  on_session_queue([&] { audio_queue_->sync([&] { end_clip_on_audio_queue(completion); }); });
}

void CaptureEngineSession::end_clip_on_audio_queue(ClipCompletion completion) {
  std::shared_ptr<plat::av::AssetWriter> finishing;
  std::shared_ptr<plat::av::AssetWriter> discarding;
  Time end_time;
  {
    std::lock_guard lock(mutex_);
    // There are three outcomes: a started clip with any media is finished; a started clip with no
    // media is cancelled and its file deleted; anything else reports not_ready_to_record.
    if (current_clip_has_started_ && writer_) {
      if (current_clip_has_audio_ || current_clip_has_video_) {
        // writer_ stays set until writer_did_finish, so a begin_clip in between is refused.
        finishing = writer_;
        // The session ends at the start timestamp plus the clip duration; e.g. a start of 10 s and
        // a duration of 2.5 s end it at 12.5 s.
        end_time = current_clip_duration_ + start_timestamp_;
        current_clip_has_started_ = false;
        skipped_audio_buffers_.clear();
      } else {
        discarding = std::move(writer_);
        clear_clip_locked();
      }
    } else {
      current_clip_has_started_ = false;
    }
  }
  if (finishing) {
    finishing->end_session(end_time);
    // The callback holds the session alive until the writer finishes.
    finishing->finish_writing([self = shared_from_this(), finishing, completion] {
      self->writer_did_finish(finishing, completion);
    });
    return;
  }
  if (discarding) {
    discarding->cancel_writing();
    remove_file(discarding->output_url());
    // Discarding is not an error: the completion gets no clip and no error.
    if (completion) on_main_queue([completion] { completion(nullptr, std::nullopt); });
    return;
  }
  if (!completion) return;
  on_main_queue(
      [completion] { completion(nullptr, to_error(CaptureEngineError::not_ready_to_record)); });
}

void CaptureEngineSession::writer_did_finish(const std::shared_ptr<plat::av::AssetWriter>& writer,
                                             ClipCompletion completion) {
  on_session_queue([&] {
    const Url url = writer->output_url();
    const auto error = writer->error();
    std::shared_ptr<CaptureEngineClip> finished;
    if (error) {
      // A failed writer's file is deleted and no clip is made; the completion receives the
      // writer's error.
      if (plat::fs::exists(url.path())) std::ignore = plat::fs::remove(url.path());
    } else {
      finished = CaptureEngineClip::make(url);
    }
    {
      std::lock_guard lock(mutex_);
      if (finished) clip_ = finished;
      // writer_ is cleared only if it is still the writer that finished.
      if (writer_ == writer) writer_ = nullptr;
      clear_clip_locked();
    }
    if (completion) on_main_queue([completion, finished, error] { completion(finished, error); });
  });
}

void CaptureEngineSession::clear_clip_locked() {
  current_clip_has_started_ = false;
  time_offset_ = Time::zero();
  start_timestamp_ = Time::invalid();
  current_clip_duration_ = Time::zero();
  current_clip_has_audio_ = false;
  current_clip_has_video_ = false;
  skipped_audio_buffers_.clear();
  skipped_audio_dropped_ = false;
}

void CaptureEngineSession::reset() {
  on_session_queue([&] {
    // end_clip runs inline here because on_session_queue sees it is already on the session queue;
    // the inputs are dropped only after the clip has ended.
    end_clip(nullptr);
    std::lock_guard lock(mutex_);
    video_input_ = nullptr;
    audio_input_ = nullptr;
    pixel_buffer_adapter_ = nullptr;
    skipped_audio_buffers_.clear();
    video_configuration_ = nullptr;
    audio_configuration_ = nullptr;
    video_setup_ = {};
    audio_setup_ = {};
  });
}

void CaptureEngineSession::merge_clips(std::string preset, MergeCompletion completion) {
  session_queue_->async(
      [self = shared_from_this(), preset = std::move(preset), completion = std::move(completion)] {
        // Exports only the last finished clip's asset, to a fixed "video_merge" file whose
        // previous copy is removed first.
        const Url output = Url::file(self->output_directory(), true)
                               .appending("video_merge")
                               .appending_extension(self->file_extension());
        if (const auto asset = self->asset()) {
          remove_file(output);
          // When no clip asset exists or no export session can be made, the completion gets no URL
          // and CaptureEngineError::unknown.
          if (auto session = plat::av::ExportSession::make(asset, plat::av::ExportPreset(preset))) {
            session->set_should_optimize_for_network_use(true);
            session->set_output_url(output);
            session->set_output_file_type(self->file_type());
            session->export_async([session, output, completion] {
              // The export error is read when the export callback runs, then handed to the
              // completion on the main queue.
              on_main_queue([completion, output, error = session->error()] {
                if (completion) completion(output, error);
              });
            });
            return;
          }
        }
        on_main_queue([completion] {
          if (completion) completion(std::nullopt, to_error(CaptureEngineError::unknown));
        });
      });
}

void CaptureEngineSession::on_session_queue(const std::function<void()>& body) {
  // Runs inline when already on the session queue, so nested calls don't deadlock on sync;
  // otherwise it blocks until the body has run there.
  if (plat::dispatch::current_queue_has(*session_queue_key_)) {
    body();
  } else {
    session_queue_->sync(body);
  }
}

void CaptureEngineSession::remove_file(const Url& url) {
  // A missing file is not an error, and a failed delete only logs.
  if (!plat::fs::name_exists(url.path())) return;
  if (!plat::fs::remove(url.path()))
    plat::log::print("CaptureEngine, could not remove file at path");
}

}  // namespace molk_zuzo
