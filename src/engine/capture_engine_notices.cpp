// Handlers of the platform's session, device and application notices.

#include <mutex>

#include <plat/capture/notices.h>
#include <plat/log/log.h>
#include <plat/ui/application.h>
#include <plat/ui/device.h>

#include <molk_zuzo/engine/capture_engine.h>

namespace molk_zuzo {

namespace {

constexpr int device_not_available_in_background =
    static_cast<int>(plat::capture::ErrorCode::device_not_available_in_background);

// A camera or microphone that could not be opened, failed while running or ended.
bool is_source_error(const plat::base::Error& error) {
  using plat::capture::ErrorCode;
  return error.domain == plat::capture::error_domain &&
         (error.code == static_cast<int>(ErrorCode::source_unavailable) ||
          error.code == static_cast<int>(ErrorCode::source_failed) ||
          error.code == static_cast<int>(ErrorCode::source_ended));
}

}  // namespace

// The engine as the notice handlers see it: a strong reference while the engine lives, none once
// its destructor has begun (the destructor forgets it before it ends the registrations, and a
// post may already be calling a handler on another thread).
class CaptureEngine::NoticeTarget {
 public:
  explicit NoticeTarget(CaptureEngine* engine) : engine_(engine) {}

  std::shared_ptr<CaptureEngine> lock() {
    std::lock_guard lock(mutex_);
    return engine_ ? engine_->weak_from_this().lock() : nullptr;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    engine_ = nullptr;
  }

 private:
  std::mutex mutex_;
  CaptureEngine* engine_;
};

void CaptureEngine::forget_notice_target() {
  if (notice_target_) notice_target_->forget();
}

void CaptureEngine::add_notice_observers() {
  notice_target_ = std::make_shared<NoticeTarget>(this);
  auto& center = plat::notify::Center::shared();
  const auto add = [&](plat::notify::Name name,
                       std::function<void(CaptureEngine&, const plat::notify::Notification&)> handler) {
    notice_registrations_.push_back(center.add(
        name, nullptr, [target = notice_target_, handler = std::move(handler)](const auto& notice) {
          if (const auto engine = target->lock()) handler(*engine, notice);
        }));
  };
  add(plat::ui::application_did_enter_background,
      [](auto& engine, const auto&) { engine.handle_application_did_enter_background(); });
  add(plat::capture::session_did_start_running,
      [](auto& engine, const auto&) { engine.handle_session_did_start_running(); });
  add(plat::capture::session_did_stop_running,
      [](auto& engine, const auto&) { engine.handle_session_did_stop_running(); });
  add(plat::capture::session_runtime_error,
      [](auto& engine, const auto& notice) { engine.handle_session_runtime_error(notice); });
  add(plat::capture::session_was_interrupted,
      [](auto& engine, const auto&) { engine.handle_session_was_interrupted(); });
  add(plat::capture::session_interruption_ended,
      [](auto& engine, const auto&) { engine.handle_session_interruption_ended(); });
  add(plat::capture::device_subject_area_did_change,
      [](auto& engine, const auto&) { engine.device_subject_area_did_change(); });
  add(plat::capture::input_port_format_did_change,
      [](auto& engine, const auto&) { engine.device_input_port_format_description_did_change(); });
  add(plat::ui::device_orientation_did_change,
      [](auto& engine, const auto&) { engine.device_orientation_did_change(); });
}

void CaptureEngine::handle_application_did_enter_background() {
  const auto self = shared_from_this();
  execute_closure_async_on_session_queue_if_necessary([self] {
    if (self->recording_) self->pause();
  });
}

void CaptureEngine::handle_session_did_start_running() {
  notify_on_main<CaptureEngineDelegate>(
      &CaptureEngine::delegate, [](auto& delegate, auto& engine) { delegate.session_did_start(engine); });
}

// The stopped notice means that a start is taken again: it goes to the main queue only after the
// session-queue work queued before it, the teardown of a failed start or of an ended source
// among it, has run.
void CaptureEngine::handle_session_did_stop_running() {
  const auto self = shared_from_this();
  execute_closure_async_on_session_queue_if_necessary([self] {
    self->notify_on_main<CaptureEngineDelegate>(
        &CaptureEngine::delegate, [](auto& delegate, auto& engine) { delegate.session_did_stop(engine); });
  });
}

void CaptureEngine::handle_session_runtime_error(const plat::notify::Notification& notice) {
  const auto self = shared_from_this();
  std::optional<plat::base::Error> error;
  if (const auto entry = notice.user_info.find(plat::capture::key::session_error);
      entry != notice.user_info.end())
    error = entry->second.as_error();
  execute_closure_async_on_session_queue_if_necessary([self, error, sender = notice.sender] {
    if (error && error->domain == plat::capture::error_domain &&
        error->code == device_not_available_in_background)
      plat::log::print("CaptureEngine, error, media services are not available in the background");
    if (error && is_source_error(*error)) print_capture_stopped(*error);
    // A session of ours that failed to start or whose source stopped is torn down, so the host
    // sees it stopped and a later start works.
    const auto session = self->capture_session();
    if (session && session.get() == sender && !session->is_running())
      self->tear_down_capture_session(session);
  });
}

void CaptureEngine::print_capture_stopped(const plat::base::Error& why) {
  plat::log::print("CaptureEngine, capture stopped: " + why.description);
}

// On the posting thread. A device that is busy adjusting, or whose focus is locked, keeps its
// focus; otherwise the delegate hears that a focus starts and the camera refocuses at the centre.
void CaptureEngine::device_subject_area_did_change() {
  const auto device = current_device();
  if (!device || device->adjusting_focus.get() || device->adjusting_exposure.get() ||
      device->focus_mode() == plat::capture::FocusMode::locked)
    return;
  if (const auto delegate = device_delegate().lock()) delegate->will_start_focus(*this);
  focus_at_adjusted_point_of_interest({0.5, 0.5});
}

void CaptureEngine::handle_session_was_interrupted() {
  const auto self = shared_from_this();
  plat::dispatch::Queue::main()->async([self] {
    if (self->recording_) {
      if (const auto delegate = self->delegate().lock()) delegate->session_did_stop(*self);
    }
    self->notify_on_main<CaptureEngineDelegate>(
        &CaptureEngine::delegate,
        [](auto& delegate, auto& engine) { delegate.session_was_interrupted(engine); });
  });
}

void CaptureEngine::handle_session_interruption_ended() {
  notify_on_main<CaptureEngineDelegate>(&CaptureEngine::delegate, [](auto& delegate, auto& engine) {
    delegate.session_interruption_ended(engine);
  });
}

void CaptureEngine::device_input_port_format_description_did_change() {
  const auto session = capture_session();
  if (!session) return;
  const auto inputs = session->inputs();
  if (inputs.empty() || inputs.front()->ports().empty()) return;
  const auto format = inputs.front()->ports().front()->format_description();
  if (!format) return;
  if (const auto delegate = device_delegate().lock())
    delegate->did_change_clean_aperture(*this, format->clean_aperture(true));
}

void CaptureEngine::device_orientation_did_change() {
  if (!automatically_updates_device_orientation()) return;
  execute_on_session_queue_inline_or_sync([this] { reset_empty_recording_session(); });
}

}  // namespace molk_zuzo
