/*
 * Implements test controls that drive simulated devices, sessions and outputs. Most controls
 * forward to a hook on the target object or update an observable value through set_if_changed.
 * AdjustingNoticeHold lets a test freeze the thread that posts the next adjusting notice until the
 * test releases it. emit() reaches every live capture through the running-captures list, and
 * reset() restores the simulation state and empties the device registry.
 */
#include <plat/capture/notices.h>
#include <plat/capture/sim.h>
#include <plat/dispatch/semaphore.h>
#include <plat/notify/center.h>

#include "capture/capture_run.h"
#include "capture/running_captures.h"
#include "capture/sim_state.h"

namespace plat::capture::sim {

// A standing failure switch with no count; fail_next_locks instead gives a count with the switch
// off.
void fail_lock(Device& device, bool fail) { device.sim_fail_locks(fail, 0); }

void fail_next_locks(Device& device, int count) { device.sim_fail_locks(false, count); }

void set_adjusting(Device& device, Adjustment adjustment, bool adjusting) {
  set_if_changed(device.adjusting(adjustment), adjusting);
}

void set_settle_time(Device& device, Adjustment adjustment, double seconds) {
  device.sim_set_settle_time(adjustment, seconds);
}

void set_flash_available(Device& device, bool available) {
  set_if_changed(device.flash_available, available);
}

void set_torch_available(Device& device, bool available) {
  device.sim_set_torch_available(available);
}

void move_lens(Device& device, float position) { set_if_changed(device.lens_position, position); }

void subject_area_changed(Device& device) {
  notify::Center::shared().post(device_subject_area_did_change, &device);
}

struct AdjustingNoticeHold::Gate {
  dispatch::Semaphore held;
  dispatch::Semaphore released;
};

AdjustingNoticeHold::AdjustingNoticeHold(Device& device, Adjustment adjustment)
    : gate_(std::make_shared<Gate>()) {
  // The callback signals that it has been reached and then blocks the posting thread until
  // release(). It holds the gate by shared pointer, so the semaphores outlive this object if the
  // callback runs later.
  device.adjusting(adjustment).hold_next_notice([gate = gate_] {
    gate->held.signal();
    gate->released.wait();
  });
}

// Releasing on destruction means a notice thread never stays blocked after the hold is gone.
AdjustingNoticeHold::~AdjustingNoticeHold() { release(); }

// Returns whether the notice was reached within the time given.
bool AdjustingNoticeHold::wait_until_held(double seconds) { return gate_->held.wait_for(seconds); }

void AdjustingNoticeHold::release() {
  // Signals only once, matching the single wait in the callback.
  if (released_) return;
  released_ = true;
  gate_->released.signal();
}

void interrupt(Session& session) { session.sim_interrupt(true); }

void end_interruption(Session& session) { session.sim_interrupt(false); }

void post_runtime_error(Session& session, int code) { session.sim_post_runtime_error(code); }

void emit(const Device& device, int count) {
  // Every running capture is handed the request, whichever device it reads.
  for (auto& run : detail::running_captures::all()) run->emit(device, count);
}

void set_flash_scene(PhotoOutput& output, bool flash_scene) {
  set_if_changed(output.is_flash_scene, flash_scene);
}

void emit_metadata_objects(MetadataOutput& output, std::vector<MetadataObject> objects) {
  output.deliver(std::move(objects));
}

// Simulation switches are cleared first, then authorization, then the registered devices.
void reset() {
  sim_state::reset();
  sim_state::reset_authorization();
  Registry::remove_all();
}

}  // namespace plat::capture::sim
