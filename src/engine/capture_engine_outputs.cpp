// The capture session's preset and outputs for the capture mode, the metadata output, and the
// removal of outputs at the teardown. Session queue only.

#include <algorithm>
#include <string_view>

#include <plat/log/log.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

// Removes `field`'s output from `session` when the session holds it, and then empties the field.
template <typename OutputType>
void remove_if_held(plat::capture::Session& session, std::shared_ptr<OutputType> output,
                    const std::function<void()>& empty_field) {
  // With no output the field is left as is.
  if (!output) return;
  const auto outputs = session.outputs();
  // An output the session does not hold is kept in its field, so a refused output is reused by the
  // next add.
  if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) return;
  session.remove_output(output);
  // The field is emptied only after the session has dropped the output.
  empty_field();
}

// Adds `output` to `session`, or writes `refusal_line` when there is no session or it cannot
// take the output.
bool add_to_session(const plat::capture::SessionPtr& session, const plat::capture::OutputPtr& output,
                    std::string_view refusal_line) {
  // Both a missing session and a refused output are logged and return false; callers then skip
  // setting a delegate.
  if (!session || !session->can_add_output(output)) {
    plat::log::print(refusal_line);
    return false;
  }
  session->add_output(output);
  return true;
}

}  // namespace

// Runs removal, preset and additions inside one begin/commit pair, so the session sees the mode
// change as a single configuration. Nothing happens without a session.
void CaptureEngine::configure_session() {
  const auto session = capture_session();
  if (!session) return;
  begin_session_configuration();
  remove_unused_outputs_for_current_camera_mode(*session);
  switch (capture_mode()) {
    case CaptureEngineCaptureMode::photo:
      // Audio mode keeps the current preset, and movie mode adds nothing here. Add failures are
      // already logged inside the add functions, so their results are dropped.
      apply_preset(*session, photo_configuration()->preset());
      (void)add_photo_output();
      break;
    case CaptureEngineCaptureMode::audio:
      (void)add_audio_output();
      break;
    case CaptureEngineCaptureMode::movie:
      break;
    case CaptureEngineCaptureMode::video:
      apply_preset(*session, video_configuration()->preset());
      (void)add_audio_output();
      (void)add_video_output();
      break;
    case CaptureEngineCaptureMode::video_without_audio:
      apply_preset(*session, video_configuration()->preset());
      (void)add_video_output();
      break;
  }
  commit_session_configuration();
}

// The removals depend on the mode. Video drops photo. Photo drops video, audio and metadata. Audio
// drops video and photo. Video without audio drops photo and audio. Movie drops the movie-file
// output. Each removal affects only an output that the session holds.
void CaptureEngine::remove_unused_outputs_for_current_camera_mode(plat::capture::Session& session) {
  const auto remove_photo = [&] {
    remove_if_held(session, photo_output(), [&] { set_photo_output(nullptr); });
  };
  const auto remove_video = [&] {
    remove_if_held(session, video_output(), [&] { set_video_output(nullptr); });
  };
  const auto remove_audio = [&] {
    remove_if_held(session, audio_output(), [&] { set_audio_output(nullptr); });
  };
  switch (capture_mode()) {
    case CaptureEngineCaptureMode::video:
      remove_photo();
      break;
    case CaptureEngineCaptureMode::photo:
      remove_video();
      remove_audio();
      remove_if_held(session, metadata_output(), [&] { set_metadata_output(nullptr); });
      break;
    case CaptureEngineCaptureMode::audio:
      remove_video();
      remove_photo();
      break;
    case CaptureEngineCaptureMode::video_without_audio:
      remove_photo();
      remove_audio();
      break;
    case CaptureEngineCaptureMode::movie:
      // The movie-file field is reset directly under mutex_ rather than through a setter.
      remove_if_held(session, movie_file_output(), [&] {
        std::lock_guard lock(mutex_);
        movie_file_output_.reset();
      });
      break;
  }
}

void CaptureEngine::apply_preset(plat::capture::Session& session, const plat::capture::Preset& preset) {
  // Equal presets cause no call. A refused preset is logged and the session keeps its old one.
  if (session.preset() == preset) return;
  if (session.can_set_preset(preset))
    session.set_preset(preset);
  else
    plat::log::print("CaptureEngine, could not set preset on session");
}

// An existing output is reused. A new one is stored before the add attempt, so it stays in the
// field even when the session refuses it.
bool CaptureEngine::add_audio_output() {
  auto output = audio_output();
  if (!output) {
    output = plat::capture::AudioDataOutput::make();
    set_audio_output(output);
  }
  if (!add_to_session(capture_session(), output, "CaptureEngine, couldn't add audio output to session"))
    return false;
  // The delegate is set only after a successful add and runs on session_queue_.
  output->set_delegate(weak_from_this(), session_queue_);
  return true;
}

bool CaptureEngine::add_video_output() {
  auto output = video_output();
  if (!output) {
    // Late frames are delivered, not dropped; frames come as 32-bit BGRA.
    output = plat::capture::VideoDataOutput::make();
    output->set_always_discards_late_video_frames(false);
    set_video_output(output);
  }
  if (!add_to_session(capture_session(), output, "CaptureEngine, couldn't add video output to session"))
    return false;
  output->set_delegate(weak_from_this(), session_queue_);
  const auto connection = output->connection(plat::media::MediaType::video);
  // Stabilization is requested only when the video connection exists and supports it; otherwise
  // the connection keeps its own setting.
  if (connection && connection->supports_stabilization())
    connection->set_preferred_stabilization(video_stabilization_mode());
  return true;
}

bool CaptureEngine::add_photo_output() {
  auto output = photo_output();
  if (!output) {
    output = plat::capture::PhotoOutput::make();
    set_photo_output(output);
  }
  if (!add_to_session(capture_session(), output,
                      "CaptureEngine, couldn't add photo output to session"))
    return false;
  // Observers are attached only once the output is in the session.
  add_capture_output_observers();
  return true;
}

void CaptureEngine::configure_metadata_objects() {
  const auto session = capture_session();
  const auto types = metadata_object_types();
  // Returns with no session or with a null or empty type list. An output that is already held
  // returns before any configuration, and a refused one returns silently without logging.
  if (!session || !types || types->empty()) return;
  auto output = metadata_output();
  if (!output) {
    output = plat::capture::MetadataOutput::make();
    set_metadata_output(output);
  }
  const auto outputs = session->outputs();
  if (std::find(outputs.begin(), outputs.end(), output) != outputs.end()) return;
  if (!session->can_add_output(output)) return;
  begin_session_configuration();
  session->add_output(output);
  // Metadata callbacks are delivered on the main queue, unlike the other outputs' delegates.
  output->set_delegate(metadata_objects_receiver(), plat::dispatch::Queue::main());
  // The output lists its available types only once it is connected to the camera, which the
  // outermost commit does.
  metadata_object_types_owed_ = true;
  commit_session_configuration();
}

void CaptureEngine::choose_metadata_object_types() {
  const auto output = metadata_output();
  const auto types = metadata_object_types();
  if (!output || !types) return;
  // Keeps the requested types that are available, in requested order. E.g. requested {a, b, c}
  // with available {c, a} gives {a, c}. An empty available list sets an empty selection.
  const auto available = output->available_object_types();
  std::vector<std::string> chosen;
  for (const auto& type : *types)
    if (std::find(available.begin(), available.end(), type) != available.end())
      chosen.push_back(type);
  output->set_object_types(std::move(chosen));
}

void CaptureEngine::remove_outputs(plat::capture::Session& session) {
  // Observers are removed only when a photo output exists.
  if (photo_output()) remove_capture_output_observers();
  // Removes every output the session holds, including ones not kept in a field. The fields are
  // then cleared together under mutex_.
  for (const auto& output : session.outputs()) session.remove_output(output);
  std::lock_guard lock(mutex_);
  video_output_.reset();
  audio_output_.reset();
  photo_output_.reset();
  movie_file_output_.reset();
  metadata_output_.reset();
}

}  // namespace molk_zuzo
