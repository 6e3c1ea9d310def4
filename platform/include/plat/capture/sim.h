#pragma once
// Test controls of the capture area: permissions and their answers, the device registry, device
// lock failures and dynamics, session refusals and failures, interruptions, runtime errors, and
// manual frame emission. Thread-safe. Notices and observed-property changes that a control
// causes come on the thread that called it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <plat/base/value.h>
#include <plat/capture/authorization.h>
#include <plat/capture/device.h>
#include <plat/capture/metadata_output.h>
#include <plat/capture/output.h>
#include <plat/capture/photo_output.h>
#include <plat/capture/preset.h>
#include <plat/capture/session.h>

namespace plat::capture::sim {

// Permissions.
void set_authorization(media::MediaType media, AuthStatus status);
enum class AccessPolicy { grant, deny, hold };
void set_access_policy(media::MediaType media, AccessPolicy policy);
// Requests held by the `hold` policy, oldest first.
std::vector<media::MediaType> pending_requests();
// Answers every held request of that media: stores the status, then queues the completions.
void answer(media::MediaType media, bool granted);

// The device registry: the devices that discovery finds, in registration order. Empty at first.
class Registry {
 public:
  // Replaces the registered devices.
  static void install(const std::vector<DeviceSpec>& specs);
  static void remove_all();
  static std::vector<DevicePtr> devices();
  // The registered device with that identifier, or none.
  static DevicePtr device(const std::string& unique_id);
};
// Back and front synthetic cameras ("back-camera", "front-camera") and a synthetic microphone
// ("microphone").
std::vector<DeviceSpec> standard_devices(Emission emission);

// Devices.
void fail_lock(Device& device, bool fail);
void fail_next_locks(Device& device, int count);
using capture::Adjustment;
// Sets the adjusting flag of `adjustment` on the calling thread, outside any run.
void set_adjusting(Device& device, Adjustment adjustment, bool adjusting);
// How long the device's runs of `adjustment` last from now on.
void set_settle_time(Device& device, Adjustment adjustment, double seconds);
void set_flash_available(Device& device, bool available);
// The torch is active while it is on and available.
void set_torch_available(Device& device, bool available);
// Moves the lens as automatic focusing would (on the calling thread).
void move_lens(Device& device, float position);
// Posts the subject-area notice with the device as sender.
void subject_area_changed(Device& device);
// Holds the next change notice of the adjusting flag of `adjustment` inside the observer it
// reaches, on the thread that changed the flag, until released (at the latest on destruction).
// The observer was found valid before the hold: ending its observation meanwhile lets the held
// call finish, as an observer already running on the device's queue does.
class AdjustingNoticeHold {
 public:
  AdjustingNoticeHold(Device& device, Adjustment adjustment);
  ~AdjustingNoticeHold();
  AdjustingNoticeHold(const AdjustingNoticeHold&) = delete;
  AdjustingNoticeHold& operator=(const AdjustingNoticeHold&) = delete;
  // Waits until a notice is held; false when `seconds` of real time passed first.
  bool wait_until_held(double seconds);
  void release();

 private:
  struct Gate;
  std::shared_ptr<Gate> gate_;
  bool released_ = false;
};

// Sessions.
void refuse_preset(const Preset& preset);
void refuse_add_output(OutputKind kind);
void refuse_add_input(media::MediaType media);
void fail_input_creation(const Device& device);
// `start_running` returns without running; with a code it first posts a runtime error with it.
void fail_start_running(bool fail, std::optional<int> error_code = std::nullopt);
void interrupt(Session& session);
void end_interruption(Session& session);
void post_runtime_error(Session& session, int code);
// Captures `count` buffers now from a manual device of a running session (ignored otherwise).
void emit(const Device& device, int count = 1);
// Attachments put on every video frame captured from now on.
void attach_to_frames(std::string key, base::Value value);
void set_flash_scene(PhotoOutput& output, bool flash_scene);
void emit_metadata_objects(MetadataOutput& output, std::vector<MetadataObject> objects);

// Every control back to its default (the registry empties, permissions authorized).
void reset();

// Queries for the area itself.
bool preset_refused(const Preset& preset);
bool output_refused(OutputKind kind);
bool input_refused(media::MediaType media);
bool input_creation_fails(const Device& device);
struct StartFailure {
  bool fail = false;
  std::optional<int> error_code;
};
StartFailure start_failure();
base::Dict frame_attachments();

}  // namespace plat::capture::sim
