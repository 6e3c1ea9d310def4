#pragma once
// The delegate of a tap recognizer. Every member has a default body that lets the tap through,
// so a delegate that overrides nothing changes nothing. Called on the main thread.

namespace plat::ui {

class TapRecognizer;

class GestureDelegate {
 public:
  virtual ~GestureDelegate() = default;

  // Whether the recognizer may look at a tap on its view.
  virtual bool should_receive_touch(TapRecognizer& recognizer) { return true; }
  // Whether the recognizer may recognise the tap it has seen.
  virtual bool should_begin(TapRecognizer& recognizer) { return true; }
};

}  // namespace plat::ui
