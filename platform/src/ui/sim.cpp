/*
 * Lets tests drive the simulated device and application. The access structs write the private
 * orientation, state and model fields of the shared Device and Application. A tap is delivered on
 * the main queue: the root view is hit-tested, and the tap is offered to the recognizers of the
 * hit view and then of each superview in turn. The first recognizer that accepts it stops the
 * search.
 */
#include <plat/ui/sim.h>

#include <plat/dispatch/main_loop.h>
#include <plat/dispatch/queue.h>
#include <plat/notify/center.h>
#include <plat/ui/tap_recognizer.h>
#include <plat/ui/view.h>

namespace plat::ui {

struct DeviceAccess {
  // True when the orientation changed.
  static bool set_orientation(DeviceOrientation orientation) {
    // exchange returns the previous value, so a change is reported only when the value differs;
    // setting the same orientation twice posts one notification.
    return Device::current().orientation_.exchange(orientation) != orientation;
  }
  static void set_model(std::string model) {
    Device& device = Device::current();
    std::lock_guard lock(device.model_mutex_);
    device.localized_model_ = std::move(model);
  }
};

struct ApplicationAccess {
  static void set_interface_orientation(InterfaceOrientation orientation) {
    Application::shared().interface_orientation_.store(orientation);
  }
  static void set_state(ApplicationState state) { Application::shared().state_.store(state); }
};

namespace detail {

struct TapDelivery {
  static bool offer(TapRecognizer& recognizer, View& hit, geo::Point point_in_hit, int taps) {
    // A recognizer must be enabled, want exactly this tap count and be attached to a view;
    // otherwise the tap moves on to the next recognizer.
    if (!recognizer.enabled_ || recognizer.taps_required_ != taps || !recognizer.view_) return false;
    const auto delegate = recognizer.delegate_.lock();
    if (delegate && !delegate->should_receive_touch(recognizer)) return false;
    // The location is set between the two delegate questions, so should_begin can already read it
    // through location_in.
    recognizer.location_ = hit.convert(point_in_hit, *recognizer.view_);
    if (delegate && !delegate->should_begin(recognizer)) return false;
    if (recognizer.action_) recognizer.action_(recognizer);
    return true;
  }

  static void deliver(View& root, geo::Point point, int taps) {
    // `point` is in root's coordinates; when nothing is hit, nothing is delivered.
    const auto hit = root.hit_test(point);
    if (!hit) return;
    const geo::Point in_hit = root.convert(point, *hit);
    for (auto view = hit; view; view = view->superview()) {
      const auto recognizers = view->gesture_recognizers();  // an action may change the list
      for (const auto& recognizer : recognizers) {
        // Only the first recognizer that accepts acts, and its action runs before deliver returns.
        if (offer(*recognizer, *hit, in_hit, taps)) return;
      }
    }
  }
};

}  // namespace detail

namespace sim {
namespace {

void post_on_main(notify::Name name) {
  const auto post = [name] { notify::Center::shared().post(name, &Application::shared()); };
  // On the main thread the notification is posted at once; from any other thread it is queued to
  // the main queue.
  if (dispatch::is_main_thread()) {
    post();
  } else {
    dispatch::Queue::main()->async(post);
  }
}

}  // namespace

void tap(View& view, geo::Point point, int taps) {
  // Delivery waits for the main queue and captures only a weak pointer, so a view destroyed in the
  // meantime receives no tap.
  dispatch::Queue::main()->async([weak = view.weak_from_this(), point, taps] {
    if (const auto root = weak.lock()) detail::TapDelivery::deliver(*root, point, taps);
  });
}

void set_device_orientation(DeviceOrientation orientation) {
  if (DeviceAccess::set_orientation(orientation))
    notify::Center::shared().post(device_orientation_did_change, &Device::current());
}

void set_interface_orientation(InterfaceOrientation orientation) {
  ApplicationAccess::set_interface_orientation(orientation);
}

void enter_background() {
  // The state is set before the notification, so observers of did-enter-background read
  // background.
  ApplicationAccess::set_state(ApplicationState::background);
  post_on_main(application_did_enter_background);
}

void enter_foreground() {
  // On the main thread, observers of will-enter-foreground still see the old state; from another
  // thread the post is queued, and by then the state may already read active.
  post_on_main(application_will_enter_foreground);
  ApplicationAccess::set_state(ApplicationState::active);
}

void set_localized_model(std::string model) { DeviceAccess::set_model(std::move(model)); }

void reset() {
  // Unlike set_device_orientation, reset changes the orientation without posting a notification.
  DeviceAccess::set_orientation(DeviceOrientation::portrait);
  ApplicationAccess::set_interface_orientation(InterfaceOrientation::portrait);
  ApplicationAccess::set_state(ApplicationState::active);
  DeviceAccess::set_model("iPhone");
}

}  // namespace sim
}  // namespace plat::ui
