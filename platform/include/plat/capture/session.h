#pragma once
// A capture session: a preset, device inputs and outputs (one of each kind), the connections
// between them and the preview layer, and the running capture that feeds the outputs.
//
// Configuration: changes between `begin_configuration` and `commit_configuration` (which nest)
// show in `inputs()` and `outputs()` at once and take effect together at the outermost commit:
// the preset sets the camera's active format, connections are formed or dropped, and a running
// capture reopens its sources at the new format. Outside a bracket each change takes effect at
// once.
//
// Running: `start_running` and `stop_running` block the calling thread (the client's session
// queue) until the capture runs or has stopped; they wait for the session's own capture queue and,
// on a stop, for a delivery in progress to return from its delegate. So a sample-buffer delegate,
// or a handler of the notices a source failure posts on the capture queue, must never wait for
// the queue that starts or stops the session. A start posts the input-port format notice and the
// running notice on the calling thread; a stop posts the stopped notice there. A start that
// fails (a device missing or busy, or `sim::fail_start_running`) posts a runtime error and then
// the stopped notice, and leaves the session not running. A source that fails or ends while
// running makes the session post a runtime error and the stopped notice on its capture queue and
// stop. A source's runtime error carries the source's code and description ("cannot open
// /dev/video9: No such file or directory"). Buffers go to the outputs' delegates with `async`;
// none reaches a delegate after `stop_running` returned. A session without inputs starts, runs
// without buffers and posts its notices like any other.
//
// Threads: every member may be called from any thread. Held by `std::shared_ptr`.

#include <memory>
#include <mutex>
#include <vector>

#include <plat/base/error.h>
#include <plat/capture/data_output.h>
#include <plat/capture/device_input.h>
#include <plat/capture/output.h>
#include <plat/capture/preset.h>

namespace plat::capture {

class PreviewLayer;
namespace detail {
class CaptureRun;
class DeliveryGate;
}  // namespace detail

class Session : public std::enable_shared_from_this<Session> {
 public:
  static std::shared_ptr<Session> make();
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // `high` at first.
  Preset preset() const;
  // True when the camera input has a format of the preset's size; always for `high`, `photo`
  // and `input_priority`, and without a camera; false when `sim::refuse_preset` says so.
  bool can_set_preset(const Preset& preset) const;
  // REQUIRES: can_set_preset(preset); otherwise nothing changes.
  void set_preset(Preset preset);

  void begin_configuration();
  void commit_configuration();

  // In order of addition.
  std::vector<std::shared_ptr<DeviceInput>> inputs() const;
  std::vector<OutputPtr> outputs() const;
  // False for an input already present, a second input of the same media, or when refused by
  // `sim::refuse_add_input`.
  bool can_add_input(const std::shared_ptr<DeviceInput>& input) const;
  // REQUIRES: can_add_input(input); otherwise nothing changes.
  void add_input(std::shared_ptr<DeviceInput> input);
  void remove_input(const std::shared_ptr<DeviceInput>& input);
  // False for an output already in this or another session, a second output of its kind, or
  // when refused by `sim::refuse_add_output`.
  bool can_add_output(const OutputPtr& output) const;
  // REQUIRES: can_add_output(output); otherwise nothing changes.
  void add_output(OutputPtr output);
  void remove_output(const OutputPtr& output);

  void start_running();
  void stop_running();
  bool is_running() const;
  bool is_interrupted() const;

  bool configures_app_audio() const;
  void set_configures_app_audio(bool configures);

  // For the preview layer: attaches or detaches it (see PreviewLayer::set_session).
  void attach_preview(const std::shared_ptr<PreviewLayer>& layer);
  void detach_preview(const PreviewLayer& layer);
  // For the test controls.
  void sim_interrupt(bool interrupted);
  void sim_post_runtime_error(int code);
  // For the capture: a source failed or ended while running, for the reason `error` gives.
  void source_stopped(const detail::CaptureRun& run, const base::Error& error);

 private:
  struct Graph;
  void apply_locked(std::unique_lock<std::mutex>& lock);
  void restart_capture_if_running();
  void post_runtime_error(const base::Error& error);

  mutable std::mutex mutex_;
  std::unique_ptr<Graph> graph_;
  int configuration_depth_ = 0;
  bool running_ = false;
  bool interrupted_ = false;
  bool configures_app_audio_ = true;
  std::shared_ptr<detail::DeliveryGate> gate_;
  std::shared_ptr<detail::CaptureRun> run_;
};

using SessionPtr = std::shared_ptr<Session>;

}  // namespace plat::capture
