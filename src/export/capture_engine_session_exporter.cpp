/*
 * Re-encodes an asset through a reader and a writer, one export at a time. export_asset builds a
 * Run from a copy of the settings, set_up wires reader outputs to writer inputs and claims a
 * partial output file, and start begins reading and writing and asks each writer input for data on
 * input_queue_. Each track's callback encodes samples until the track ends; when both have ended,
 * finish and complete run on the main queue, move the partial file to the output name on success
 * and call the completion handler once. A newer run replaces the current one, cancelling its
 * reader and writer and dropping its partial file.
 */
#include <molk_zuzo/export/capture_engine_session_exporter.h>

#include <utility>

#include <plat/av/settings_keys.h>
#include <plat/fs/files.h>
#include <plat/log/log.h>

#include <molk_zuzo/export/capture_engine_session_exporter_error.h>

#include "export/default_video_composition.h"
#include "export/exporter_run.h"
#include "export/partial_output.h"
#include "export/pixel_copy.h"

namespace molk_zuzo {

using plat::av::AssetReader;
using plat::av::AssetWriter;
using plat::av::ExportStatus;
using plat::av::ReaderStatus;
using plat::av::WriterStatus;
using plat::media::Time;

namespace {

constexpr std::string_view progress_key = "progress";

// Attributes of the output frames the render callback draws: RGBA at the render size.
plat::base::Dict output_frame_attributes(const plat::av::VideoComposition& composition) {
  // The buffers have the composition's render size, so a render handler draws into frames the size
  // of the output canvas.
  return {{plat::gfx::key::pixel_format, static_cast<int64_t>(plat::gfx::PixelFormat::rgba32)},
          {plat::gfx::key::width, static_cast<int64_t>(composition.render_size.width)},
          {plat::gfx::key::height, static_cast<int64_t>(composition.render_size.height)},
          {"IOSurfaceOpenGLESTextureCompatibility", true},
          {"IOSurfaceOpenGLESFBOCompatibility", true}};
}

// The video writer input's settings. The default composition has already fitted the picture
// into the output's proportions on a canvas of the source's shape, so the writer only resizes
// that canvas: any other scaling would crop or stretch the picture once more.
std::optional<plat::base::Dict> writer_video_settings(
    std::optional<plat::base::Dict> configuration, bool default_composition) {
  // Only the default composition forces resize; with a composition of the caller's, the
  // configuration's own scaling is kept.
  if (configuration && default_composition) {
    (*configuration)[std::string(plat::av::key::scaling_mode)] = plat::av::scaling::resize;
  }
  return configuration;
}

}  // namespace

void CaptureEngineSessionExporter::fail_set_up(const std::shared_ptr<Run>& run,
                                               const std::string& line) {
  plat::log::print(line);
  // Marking the run reported keeps complete from calling the handler a second time; the partial
  // file is dropped under the lock because replacement and completion touch it too.
  run->reported = true;
  {
    std::lock_guard lock(mutex_);
    run->drop_partial();
  }
  if (!run->completion) return;
  plat::dispatch::Queue::main()->async([completion = run->completion] {
    completion(to_error(CaptureEngineSessionExporterError::setup_failure));
  });
}

void CaptureEngineSessionExporter::export_asset(RenderHandler render_handler,
                                                ProgressHandler progress_handler,
                                                CompletionHandler completion_handler) {
  auto run = std::make_shared<Run>();
  run->render = std::move(render_handler);
  run->progress = std::move(progress_handler);
  run->completion = std::move(completion_handler);
  // The settings are read once into a local, and the rest of the set-up works from that copy.
  Settings settings = this->settings();
  // Without an asset, an output URL or a file type the export fails before any reader exists.
  if (!settings.asset || !settings.output_url || !settings.output_file_type) {
    fail_set_up(run,
                "CaptureEngineSessionExporter, an asset and output URL are required for encoding");
    return;
  }
  // A call whose set-up fails leaves a running export alone; one that passes replaces it.
  if (!set_up(run, settings).ok()) return;
  replace_running(run);
  // Progress is zeroed only after the old run has been replaced, so the old run can no longer
  // report into it.
  progress_ = 0;
  start(run);
}

plat::base::Status CaptureEngineSessionExporter::set_up(const std::shared_ptr<Run>& run,
                                                        Settings& settings) {
  const auto setup_failure = [] {
    return to_error(CaptureEngineSessionExporterError::setup_failure);
  };
  // A video output configuration whose size cannot be read fails before a reader is made.
  if (settings.video_output_configuration && !output_size(*settings.video_output_configuration)) {
    fail_set_up(run,
                "CaptureEngineSessionExporter, could not setup with the specified video output "
                "configuration");
    return setup_failure();
  }
  auto reader = AssetReader::make(settings.asset);
  if (!reader) {
    fail_set_up(run,
                "CaptureEngineSessionExporter, could not setup a reader for the provided asset " +
                    settings.asset->description());
    return setup_failure();
  }
  run->reader = *reader;
  // The running export's file is this one's to write: that export ends here.
  if (const auto running = current_run();
      running && running->writer && running->output_url.path() == settings.output_url->path()) {
    replace_running(run);
  }
  const std::string& output = settings.output_url->path();
  const auto refuse_writer = [&](const std::string& why) {
    fail_set_up(run, "CaptureEngineSessionExporter, could not setup a writer for " + output +
                         ": " + why);
    return setup_failure();
  };
  if (settings.output_url->is_directory()) return refuse_writer(output + " is a directory");
  // What holds the output name (the host's own file) is never replaced.
  if (plat::fs::name_exists(output)) return refuse_writer(output + " exists");
  auto partial = claim_partial_output(*settings.output_url);
  if (!partial) return refuse_writer(partial.error().description);
  {
    std::lock_guard lock(mutex_);
    // The claim is stored under the lock because replace_running and complete drop or move it.
    run->partial = *partial;
  }
  auto writer = AssetWriter::make(*partial, *settings.output_file_type);
  if (!writer) return refuse_writer(writer.error().description);
  {
    std::lock_guard lock(mutex_);
    run->writer = std::move(*writer);
  }

  const plat::media::TimeRange range = settings.time_range;
  run->reader->set_time_range(range);
  run->writer->set_should_optimize_for_network_use(settings.optimize_for_network_use);
  if (settings.metadata) run->writer->set_metadata(*settings.metadata);
  run->output_url = *settings.output_url;
  run->range_start = range.start;
  // An open-ended range runs to the asset's end.
  run->duration = range.duration.is_valid() && !range.duration.is_positive_infinity()
                      ? range.duration.seconds()
                      : std::max(0.0, (settings.asset->duration() - range.start).seconds());

  // The H.264 default is also written back into the exporter's stored settings, so later reads of
  // the configuration show the codec used.
  if (settings.video_output_configuration &&
      !plat::base::lookup(*settings.video_output_configuration, plat::av::key::codec)) {
    plat::log::print(
        "CaptureEngineSessionExporter, warning a video output configuration codec wasn't "
        "specified");
    (*settings.video_output_configuration)[std::string(plat::av::key::codec)] =
        plat::av::codec::h264;
    std::lock_guard lock(mutex_);
    settings_->video_output_configuration = settings.video_output_configuration;
  }

  if (auto video = set_up_video_output(*run, settings); !video.ok()) {
    fail_set_up(run,
                "CaptureEngineSessionExporter, could not setup with the specified video input "
                "configuration: " +
                    video.error().description);
    return setup_failure();
  }
  set_up_audio_output(*run, settings);
  set_up_audio_input(*run, settings);
  return {};
}

plat::base::Status CaptureEngineSessionExporter::set_up_video_output(Run& run,
                                                                     const Settings& settings) {
  const auto tracks = settings.asset->tracks(plat::media::MediaType::video);
  // An asset without video tracks sets up no video side, and the video track ends as soon as
  // samples are requested.
  if (tracks.empty()) return {};
  auto output = plat::av::VideoCompositionOutput::make(tracks, settings.video_input_configuration);
  if (!output) return output.error();
  run.video_output = *output;
  run.video_output->set_always_copies_sample_data(false);
  run.video_output->set_video_composition(settings.video_composition
                                              ? *settings.video_composition
                                              : create_video_composition(settings));
  if (run.reader->can_add(*run.video_output)) run.reader->add(run.video_output);

  const auto configuration = writer_video_settings(settings.video_output_configuration,
                                                   !settings.video_composition);
  // When the writer cannot take this configuration, the export goes on without video: the message
  // is logged, success is returned and request_samples ends the video track at once.
  if (run.writer->can_apply(configuration, plat::media::MediaType::video)) {
    auto input = plat::av::WriterInput::make(plat::media::MediaType::video, configuration);
    if (input) {
      input->set_expects_media_data_in_real_time(settings.expects_media_data_in_real_time);
      // An input the writer refuses would never take data: the export goes on without it.
      if (run.writer->can_add(*input)) {
        run.writer->add(input);
        run.video_input = input;
      }
      run.adaptor = plat::av::PixelBufferAdaptor::make(
          input, output_frame_attributes(*run.video_output->video_composition()));
      return {};
    }
  }
  plat::log::print("Unsupported output configuration");
  return {};
}

void CaptureEngineSessionExporter::set_up_audio_output(Run& run, const Settings& settings) {
  const auto tracks = settings.asset->tracks(plat::media::MediaType::audio);
  if (tracks.empty()) return;
  // The audio settings handed to the writer input come from the configuration; the mix output
  // itself gets none.
  auto output = plat::av::AudioMixOutput::make(tracks, std::nullopt);
  if (!output) return;
  run.audio_output = *output;
  run.audio_output->set_always_copies_sample_data(false);
  run.audio_output->set_audio_mix(settings.audio_mix);
  if (run.reader->can_add(*run.audio_output)) run.reader->add(run.audio_output);
}

void CaptureEngineSessionExporter::set_up_audio_input(Run& run, const Settings& settings) {
  // An audio writer input is made only when the asset gave an audio output.
  if (!run.audio_output) return;
  auto input = plat::av::WriterInput::make(plat::media::MediaType::audio,
                                           settings.audio_output_configuration);
  if (!input) return;
  input->set_expects_media_data_in_real_time(settings.expects_media_data_in_real_time);
  if (!run.writer->can_add(*input)) return;
  run.writer->add(input);
  run.audio_input = input;
}

void CaptureEngineSessionExporter::replace_running(const std::shared_ptr<Run>& run) {
  std::shared_ptr<Run> previous;
  {
    std::lock_guard lock(mutex_);
    // Replacing with the run already current does nothing; set_up may install the run early and
    // export_asset replaces with it again.
    if (run_ == run) return;
    previous = std::exchange(run_, run);
    // Releasing the old run's keep-alive under the lock lets the exporter go once no current run
    // holds it.
    if (previous) previous->keep_alive.reset();
  }
  if (!previous) return;
  // A superseded run is no longer active, so its callbacks, progress and completion all stop here.
  previous->superseded = true;
  if (previous->writer && previous->writer->status() == WriterStatus::writing) {
    previous->writer->cancel_writing();
  }
  if (previous->reader && previous->reader->status() == ReaderStatus::reading) {
    previous->reader->cancel_reading();
  }
  // The replaced export's partial file goes with it.
  std::lock_guard lock(mutex_);
  previous->drop_partial();
}

void CaptureEngineSessionExporter::start(const std::shared_ptr<Run>& run) {
  {
    std::lock_guard lock(mutex_);
    // The run holds the exporter alive until complete, reset or a replacement releases it.
    run->keep_alive = shared_from_this();
  }
  // A reader or writer that cannot start ends the export at once with its error.
  if (!run->writer->start_writing() || !run->reader->start_reading()) {
    plat::dispatch::Queue::main()->async([self = shared_from_this(), run] { self->finish(run); });
    return;
  }
  // The writer's session starts at the range's start, matching the asset times that frames keep
  // when appended.
  run->writer->start_session(run->range_start);
  // Both tracks are requested; a missing one ends at once and lowers tracks_left.
  request_samples(run, true);
  request_samples(run, false);
}

void CaptureEngineSessionExporter::request_samples(const std::shared_ptr<Run>& run, bool video) {
  const auto& input = video ? run->video_input : run->audio_input;
  const bool has_output = video ? run->video_output != nullptr : run->audio_output != nullptr;
  if (!input || !has_output) {
    (video ? run->video_ended : run->audio_ended) = true;
    track_ended(run);
    return;
  }
  input->request_media_data_when_ready(
      input_queue_, [weak_self = weak_from_this(), weak_run = std::weak_ptr<Run>(run),
                     weak_input = std::weak_ptr<plat::av::WriterInput>(input), video] {
        const auto self = weak_self.lock();
        const auto run = weak_run.lock();
        if (!self || !run) {
          if (const auto input = weak_input.lock()) input->mark_as_finished();
          return;
        }
        // A track already ended ignores any later callback.
        if ((video ? run->video_ended : run->audio_ended).load()) return;
        // True means the input is not ready for more yet, and the writer calls again when it is.
        if (self->encode_ready_samples(*run, video)) return;
        // The track is over: no more calls for it.
        (video ? run->video_input : run->audio_input)->mark_as_finished();
        (video ? run->video_ended : run->audio_ended) = true;
        self->track_ended(run);
      });
}

bool CaptureEngineSessionExporter::encode_ready_samples(Run& run, bool video) {
  plat::av::WriterInput& input = video ? *run.video_input : *run.audio_input;
  plat::av::ReaderOutput& output =
      video ? static_cast<plat::av::ReaderOutput&>(*run.video_output) : *run.audio_output;
  for (;;) {
    // The cancel flag set by cancel_export is checked before every sample, and stopping the reader
    // and writer makes the status check just below end the track.
    if (run.cancel_requested) run.stop_reading_and_writing();
    if (!run.active() || run.reader->status() != ReaderStatus::reading ||
        run.writer->status() != WriterStatus::writing) {
      input.mark_as_finished();
      return false;
    }
    if (!input.is_ready_for_more_media_data()) return true;
    const auto sample = output.copy_next_sample_buffer();
    // No further sample means the reader has reached the end of its range or has stopped, and the
    // track is finished.
    if (!sample) {
      input.mark_as_finished();
      return false;
    }
    if (video) {
      // Times are measured from the range's start: with a start of 2 s, a sample at 5 s and a
      // duration of 8 s, progress is 3 / 8 = 0.375.
      run.last_sample_presentation_time = sample->presentation_time() - run.range_start;
      report_progress(run, run.duration == 0
                               ? 1.0f
                               : static_cast<float>(run.last_sample_presentation_time.seconds() /
                                                    run.duration));
      const auto pool = run.adaptor ? run.adaptor->pixel_buffer_pool() : nullptr;
      const auto source = sample->image_buffer();
      // A frame goes through the adaptor only when there is a pool and an image buffer; otherwise
      // the sample is appended as read, as for audio.
      if (const auto frame = pool && source ? pool->create_buffer() : nullptr) {
        if (run.render) {
          run.render(source, run.last_sample_presentation_time, frame);
        } else {
          copy_pixels(*source, *frame);
        }
        // The writer's timeline starts at the range's start: frames keep the asset's times.
        if (!run.adaptor->append(frame, sample->presentation_time())) return false;
        continue;
      }
    }
    if (!input.append(sample)) return false;
  }
}

void CaptureEngineSessionExporter::report_progress(Run& run, float progress) {
  // A replaced run reports no progress; observers of "progress" are told before and after the
  // stored value changes, and then the run's own handler gets it.
  if (!run.active()) return;
  notifier_.will_change(progress_key);
  progress_ = progress;
  notifier_.did_change(progress_key);
  if (run.progress) run.progress(progress);
}

void CaptureEngineSessionExporter::track_ended(const std::shared_ptr<Run>& run) {
  // Only the last track to end posts finish to the main queue.
  if (--run->tracks_left > 0) return;
  plat::dispatch::Queue::main()->async([self = shared_from_this(), run] { self->finish(run); });
}

void CaptureEngineSessionExporter::finish(const std::shared_ptr<Run>& run) {
  AssetReader& reader = *run->reader;
  AssetWriter& writer = *run->writer;
  // Whether the run is still current is checked first: one that has been replaced completes
  // nothing.
  if (!run->active()) {
    // Replaced: only this export's own reader and writer are stopped.
    if (writer.status() == WriterStatus::writing) writer.cancel_writing();
    if (reader.status() == ReaderStatus::reading) reader.cancel_reading();
    return;
  }
  const ReaderStatus reading = reader.status();
  const WriterStatus writing = writer.status();
  // Cancellation is handled before either failure; on a writer failure a still-running reader is
  // cancelled, and on a reader failure a still-running writer.
  if (reading == ReaderStatus::cancelled || writing == WriterStatus::cancelled) {
    complete(run);
  } else if (writing == WriterStatus::failed) {
    if (reading == ReaderStatus::reading) reader.cancel_reading();
    complete(run);
  } else if (reading == ReaderStatus::failed) {
    if (writing == WriterStatus::writing) writer.cancel_writing();
    complete(run);
  } else {
    // With nothing failed or cancelled the writer finishes the file, and complete runs from its
    // callback.
    writer.finish_writing([self = shared_from_this(), run] { self->complete(run); });
  }
}

void CaptureEngineSessionExporter::complete(const std::shared_ptr<Run>& run) {
  // The exchange lets only the first caller report, whether that is finish, cancel_export or a
  // failed set-up that marked the run earlier.
  if (!run->active() || run->reported.exchange(true)) return;
  const auto failure = [](const std::optional<plat::base::Error>& error,
                          CaptureEngineSessionExporterError otherwise) {
    return error ? *error : to_error(otherwise);
  };
  const ReaderStatus reading = run->reader->status();
  const WriterStatus writing = run->writer->status();
  std::optional<plat::base::Result<ExportStatus>> result;
  // A failure is reported as such even when the other side was cancelled because of it.
  if (reading == ReaderStatus::failed) {
    result = failure(run->reader->error(), CaptureEngineSessionExporterError::reading_failure);
  } else if (writing == WriterStatus::failed) {
    result = failure(run->writer->error(), CaptureEngineSessionExporterError::writing_failure);
  } else if (reading == ReaderStatus::cancelled || writing == WriterStatus::cancelled) {
    result = to_error(CaptureEngineSessionExporterError::cancelled);
  } else {
    // Otherwise the result comes from the writer's final status.
    result = export_status(writing);
  }
  CompletionHandler completion;
  {
    std::lock_guard lock(mutex_);
    // Replaced meanwhile: the partial name is the newer export's to write.
    if (run_ != run) return;
    // A name that appeared meanwhile (a file of the host's) is kept: the export fails instead.
    // Once moved, the claim is settled and its file is not removed.
    if (run->partial && result->ok() && writing == WriterStatus::completed) {
      if (auto renamed = run->partial->move_to(run->output_url.path(),
                                               plat::fs::ClaimedFile::AtDestination::keep);
          !renamed) {
        result = renamed.error();
      }
    }
    // The claim is dropped whether or not the move happened; after a successful move its file
    // stays.
    run->drop_partial();
    completion = std::move(run->completion);
    run->keep_alive.reset();
  }
  // The handler is taken under the lock but called outside it.
  if (completion) completion(std::move(*result));
}

void CaptureEngineSessionExporter::cancel_export() {
  const auto run = current_run();
  // The flag is set at once, so a running encode loop stops itself at its next sample.
  if (run) run->cancel_requested = true;
  // Queued on input_queue_, the stop runs behind any sample callback already queued there;
  // completion and reset then follow on the main queue.
  input_queue_->async([self = shared_from_this(), run] {
    if (run) run->stop_reading_and_writing();
    plat::dispatch::Queue::main()->async([self, run] {
      // complete reports cancelled unless a failure is already recorded or the run was already
      // reported.
      if (run && run->reader && run->writer) self->complete(run);
      self->reset(run);
    });
  });
}

void CaptureEngineSessionExporter::reset(const std::shared_ptr<Run>& run) {
  {
    std::lock_guard lock(mutex_);
    // Only the run given is cleared: an export started meanwhile stays current, and with no run
    // only an empty exporter is reset.
    if (run_ != run) return;
    run_.reset();
    if (run) run->keep_alive.reset();
  }
  if (run) run->superseded = true;
  progress_ = 0;
}

}  // namespace molk_zuzo
