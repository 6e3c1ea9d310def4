/*
 * Holds a capture session's graph: its preset, its inputs, at most one output of each kind, and an
 * optional preview layer. Every change to the graph goes through apply_locked(). That step picks
 * the camera format for the preset, rebuilds the input–output connections and reuses existing
 * ones, and restarts the capture run if the session is running. Between begin_configuration() and
 * the matching commit, changes are only recorded. A global set stops one output from joining two
 * sessions at the same time. Start, stop, interruption and failure are reported as notifications
 * on the shared center.
 */
#include <plat/capture/session.h>

#include <algorithm>
#include <set>

#include <plat/capture/notices.h>
#include <plat/capture/photo_output.h>
#include <plat/capture/preview_layer.h>
#include <plat/capture/sim.h>
#include <plat/dispatch/queue.h>
#include <plat/notify/center.h>

#include "capture/capture_run.h"
#include "capture/delivery_gate.h"
#include "capture/preset_formats.h"
#include "capture/source_errors.h"

namespace plat::capture {

namespace {

// Outputs that belong to a session: an output joins one session at a time.
struct OutputsInUse {
  std::mutex mutex;
  std::set<const Output*> outputs;
};

OutputsInUse& outputs_in_use() {
  static OutputsInUse& in_use = *new OutputsInUse;
  return in_use;
}

// Membership is keyed by raw pointer across all sessions in the process.
bool output_in_use(const Output* output) {
  std::lock_guard lock(outputs_in_use().mutex);
  return outputs_in_use().outputs.count(output) > 0;
}

void set_output_in_use(const Output* output, bool in_use) {
  std::lock_guard lock(outputs_in_use().mutex);
  if (in_use)
    outputs_in_use().outputs.insert(output);
  else
    outputs_in_use().outputs.erase(output);
}

// Returns the first output of that kind. The cast assumes that kind always identifies T.
template <typename T>
std::shared_ptr<T> first_output_of(const std::vector<OutputPtr>& outputs, OutputKind kind) {
  for (const auto& output : outputs)
    if (output->kind() == kind) return std::static_pointer_cast<T>(output);
  return nullptr;
}

}  // namespace

struct Session::Graph {
  struct Link {
    // Pairs are matched by raw pointer, so a link is found again only while the same input and
    // output objects stay in the graph.
    const DeviceInput* input;
    const Output* output;
    std::shared_ptr<Connection> connection;
  };

  Preset preset = Preset::high();
  std::vector<std::shared_ptr<DeviceInput>> inputs;
  std::vector<OutputPtr> outputs;
  std::vector<Link> links;
  std::weak_ptr<PreviewLayer> preview;
  std::shared_ptr<Connection> preview_connection;

  // Returns the first input whose device has the media type. can_add_input keeps at most one input
  // per media type.
  std::shared_ptr<DeviceInput> input_of(media::MediaType media) const {
    for (const auto& input : inputs)
      if (input->device()->has_media_type(media)) return input;
    return nullptr;
  }

  std::shared_ptr<Connection> link(const DeviceInput* input, const Output* output) const {
    for (const auto& l : links)
      if (l.input == input && l.output == output) return l.connection;
    return nullptr;
  }
};

std::shared_ptr<Session> Session::make() { return std::make_shared<Session>(); }

Session::Session() : graph_(std::make_unique<Graph>()), gate_(std::make_shared<detail::DeliveryGate>()) {}

// Connections are cleared and outputs freed for other sessions before the run is stopped.
Session::~Session() {
  for (const auto& output : graph_->outputs) {
    output->set_connections({});
    set_output_in_use(output.get(), false);
  }
  if (run_) run_->stop();
}

Preset Session::preset() const {
  std::lock_guard lock(mutex_);
  return graph_->preset;
}

bool Session::can_set_preset(const Preset& preset) const {
  if (sim::preset_refused(preset)) return false;
  std::lock_guard lock(mutex_);
  const auto camera = graph_->input_of(media::MediaType::video);
  if (!camera) return true;
  // Without a camera any preset passes; with one, the device must offer a format that fits it.
  return detail::format_for_preset(*camera->device(), preset).fit != detail::PresetFit::no_format;
}

void Session::set_preset(Preset preset) {
  // can_set_preset locks and unlocks on its own, so the mutex is taken again here for the change.
  if (!can_set_preset(preset)) return;
  std::unique_lock lock(mutex_);
  graph_->preset = std::move(preset);
  apply_locked(lock);
}

void Session::begin_configuration() {
  std::lock_guard lock(mutex_);
  ++configuration_depth_;
}

void Session::commit_configuration() {
  std::unique_lock lock(mutex_);
  // An unmatched commit is ignored. Nested begins apply only when the last commit brings the depth
  // back to zero.
  if (configuration_depth_ == 0) return;
  --configuration_depth_;
  apply_locked(lock);
}

std::vector<std::shared_ptr<DeviceInput>> Session::inputs() const {
  std::lock_guard lock(mutex_);
  return graph_->inputs;
}

std::vector<OutputPtr> Session::outputs() const {
  std::lock_guard lock(mutex_);
  return graph_->outputs;
}

bool Session::can_add_input(const std::shared_ptr<DeviceInput>& input) const {
  if (!input || sim::input_refused(input->device()->spec().media)) return false;
  std::lock_guard lock(mutex_);
  // A second input of a media type the graph already has is refused.
  return !graph_->input_of(input->device()->spec().media);
}

void Session::add_input(std::shared_ptr<DeviceInput> input) {
  if (!can_add_input(input)) return;
  std::unique_lock lock(mutex_);
  graph_->inputs.push_back(std::move(input));
  apply_locked(lock);
}

void Session::remove_input(const std::shared_ptr<DeviceInput>& input) {
  std::unique_lock lock(mutex_);
  auto& inputs = graph_->inputs;
  const auto it = std::find(inputs.begin(), inputs.end(), input);
  if (it == inputs.end()) return;
  inputs.erase(it);
  apply_locked(lock);
}

bool Session::can_add_output(const OutputPtr& output) const {
  // The output is refused if it is held by any session, this one included, or if an output of its
  // kind is already here.
  if (!output || sim::output_refused(output->kind()) || output_in_use(output.get())) return false;
  std::lock_guard lock(mutex_);
  return std::none_of(graph_->outputs.begin(), graph_->outputs.end(),
                      [&](const OutputPtr& o) { return o->kind() == output->kind(); });
}

void Session::add_output(OutputPtr output) {
  if (!can_add_output(output)) return;
  // The output is marked in use before the graph lock is taken.
  set_output_in_use(output.get(), true);
  std::unique_lock lock(mutex_);
  graph_->outputs.push_back(std::move(output));
  apply_locked(lock);
}

void Session::remove_output(const OutputPtr& output) {
  std::unique_lock lock(mutex_);
  auto& outputs = graph_->outputs;
  const auto it = std::find(outputs.begin(), outputs.end(), output);
  if (it == outputs.end()) return;
  outputs.erase(it);
  output->set_connections({});
  set_output_in_use(output.get(), false);
  apply_locked(lock);
}

void Session::attach_preview(const std::shared_ptr<PreviewLayer>& layer) {
  std::unique_lock lock(mutex_);
  graph_->preview = layer;
  // Dropping the old connection makes apply_locked create a new one for the new layer.
  graph_->preview_connection.reset();
  apply_locked(lock);
}

// Does not re-apply, and is ignored unless this exact layer is the attached one.
void Session::detach_preview(const PreviewLayer& layer) {
  std::lock_guard lock(mutex_);
  if (graph_->preview.lock().get() != &layer) return;
  graph_->preview.reset();
  graph_->preview_connection.reset();
}

void Session::apply_locked(std::unique_lock<std::mutex>& lock) {
  if (configuration_depth_ > 0) return;
  Graph& g = *graph_;
  const auto camera = g.input_of(media::MediaType::video);
  if (camera) {
    const auto choice = detail::format_for_preset(*camera->device(), g.preset);
    // The device is touched only when the chosen format differs from its active one.
    if (choice.format && !(camera->device()->active_format() == choice.format))
      camera->device()->apply_session_format(*choice.format);
  }
  std::vector<Graph::Link> links;
  for (const auto& output : g.outputs) {
    std::vector<std::shared_ptr<Connection>> connections;
    for (const auto& input : g.inputs) {
      if (!output->accepts(input->device()->spec().media)) continue;
      // An existing connection for the same input and output pair is kept, so outputs see the same
      // Connection objects across applies. Pairs whose input or output has gone are dropped with
      // the old link list.
      auto connection = g.link(input.get(), output.get());
      if (!connection) connection = std::make_shared<Connection>(input, false);
      links.push_back({input.get(), output.get(), connection});
      connections.push_back(connection);
    }
    // An output that accepts no current input gets an empty connection list.
    output->set_connections(std::move(connections));
  }
  g.links = std::move(links);
  if (auto layer = g.preview.lock()) {
    // The preview connection is rebuilt only when the camera input changed. With no camera the
    // layer gets a null connection.
    if (!camera)
      g.preview_connection.reset();
    else if (!g.preview_connection || g.preview_connection->input() != camera)
      g.preview_connection = std::make_shared<Connection>(camera, true);
    layer->set_connection(g.preview_connection);
  }
  if (!running_) return;
  // restart_capture_if_running takes the mutex itself, so it must be released here. It is locked
  // again before return because the caller's unique_lock expects to own it.
  lock.unlock();
  restart_capture_if_running();
  lock.lock();
}

void Session::restart_capture_if_running() {
  // Builds the plan from a snapshot of the graph under the lock, then stops the old run and starts
  // the new one outside the lock.
  std::shared_ptr<detail::CaptureRun> old_run;
  detail::CaptureRun::Plan plan;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    old_run = std::move(run_);
    plan.session = weak_from_this();
    plan.gate = gate_;
    plan.generation = gate_->generation();
    plan.camera = graph_->input_of(media::MediaType::video);
    plan.microphone = graph_->input_of(media::MediaType::audio);
    plan.video_output = first_output_of<VideoDataOutput>(graph_->outputs, OutputKind::video_data);
    plan.audio_output = first_output_of<AudioDataOutput>(graph_->outputs, OutputKind::audio_data);
    // Connections are looked up from the outputs as they were just set by apply_locked.
    if (plan.video_output) plan.video_connection = plan.video_output->connection(media::MediaType::video);
    if (plan.audio_output) plan.audio_connection = plan.audio_output->connection(media::MediaType::audio);
    plan.photo_output = first_output_of<PhotoOutput>(graph_->outputs, OutputKind::photo);
    if (plan.photo_output) plan.photo_connection = plan.photo_output->connection(media::MediaType::video);
    plan.preview = graph_->preview;
  }
  if (old_run) old_run->stop();
  auto run = detail::CaptureRun::make(std::move(plan));
  const base::Status status = run->start();
  {
    std::lock_guard lock(mutex_);
    if (status) {
      run_ = run;
      return;
    }
    running_ = false;
  }
  // On failure the session is marked stopped before the gate is advanced and the error and stop
  // notices are posted.
  gate_->advance();
  post_runtime_error(status.error());
  notify::Center::shared().post(session_did_stop_running, this);
}

void Session::start_running() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
  }
  // A simulated failure posts the stop notice without running_ ever having been set. The error
  // notice is posted only when a code was configured.
  if (const auto failure = sim::start_failure(); failure.fail) {
    if (failure.error_code) sim_post_runtime_error(*failure.error_code);
    notify::Center::shared().post(session_did_stop_running, this);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  restart_capture_if_running();
  // If the run failed to start, restart_capture_if_running has already posted the stop, so no
  // start notices follow.
  if (!is_running()) return;
  for (const auto& input : inputs())
    for (const auto& port : input->ports())
      if (port->format_description())
        notify::Center::shared().post(input_port_format_did_change, port.get());
  notify::Center::shared().post(session_did_start_running, this);
}

void Session::stop_running() {
  std::shared_ptr<detail::CaptureRun> run;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    // Stopping also clears interruption, so a later start begins uninterrupted.
    interrupted_ = false;
    run = std::move(run_);
  }
  // The run is stopped outside the lock.
  if (run) run->stop();
  gate_->advance();
  notify::Center::shared().post(session_did_stop_running, this);
}

void Session::source_stopped(const detail::CaptureRun& run, const base::Error& error) {
  std::shared_ptr<detail::CaptureRun> ended;
  {
    std::lock_guard lock(mutex_);
    // Reports from a run that is no longer the current one are ignored.
    if (run_.get() != &run) return;
    ended = std::move(run_);
    running_ = false;
    interrupted_ = false;
  }
  // Called on the run's own capture queue: the run is let go elsewhere. The frames it captured
  // before it failed are still delivered.
  dispatch::Queue::global(dispatch::QoS::default_qos)->async([ended] {});
  post_runtime_error(error);
  notify::Center::shared().post(session_did_stop_running, this);
}

bool Session::is_running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool Session::is_interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

bool Session::configures_app_audio() const {
  std::lock_guard lock(mutex_);
  return configures_app_audio_;
}

void Session::set_configures_app_audio(bool configures) {
  std::lock_guard lock(mutex_);
  configures_app_audio_ = configures;
}

void Session::sim_interrupt(bool interrupted) {
  std::shared_ptr<detail::CaptureRun> run;
  {
    std::lock_guard lock(mutex_);
    // Repeated calls with the same state, or calls on a stopped session, post nothing.
    if (!running_ || interrupted_ == interrupted) return;
    interrupted_ = interrupted;
    run = run_;
  }
  // The run is paused while interrupted and resumed when the interruption ends.
  if (run) run->set_paused(interrupted);
  notify::Center::shared().post(interrupted ? session_was_interrupted : session_interruption_ended,
                                this);
}

void Session::sim_post_runtime_error(int code) {
  post_runtime_error(base::Error(error_domain, code, "capture runtime error"));
}

// The source's code and its own description of what went wrong, in the area's domain.
void Session::post_runtime_error(const base::Error& error) {
  base::Dict info;
  info[key::session_error] = base::Value(base::Error(error_domain, error.code, error.description));
  notify::Center::shared().post(session_runtime_error, this, std::move(info));
}

}  // namespace plat::capture
