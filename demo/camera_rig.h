#pragma once
// The devices the demo shows the library, set up through the platform's device registry before
// the controller is made: one camera (at the front for a selfie, at the back for a card) and,
// for the face recording, a microphone (a movie played as the camera gives its own sound when it
// has any, a webcam comes with the default microphone, anything else records silence); and the
// user's answers to the access requests. An --image picture is refused before it is decoded when
// its header gives more than `max_picture_pixels`. Each source is opened once first, so that a
// missing file or an unreadable or busy camera is reported before anything starts. Main thread
// only.

#include <opencv2/core.hpp>

#include <plat/base/status.h>

#include "demo_options.h"

namespace molk_demo {

// The card the card mode shows by default: a citizen identity card front, marked as the
// library's demo card model sees cards, on a grainy grey desk; RGB, 1280 x 720.
cv::Mat default_card_scene();

// Registers the devices for `options` and sets the access answers; an error (missing file,
// camera or microphone that cannot be opened) with nothing registered.
plat::base::Status set_up_devices(const DemoOptions& options);

}  // namespace molk_demo
