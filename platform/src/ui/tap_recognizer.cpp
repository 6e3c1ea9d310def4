/*
 * A tap recognizer stores its action, the required tap count, an enabled flag and a weak delegate.
 * The simulator's TapDelivery reads these fields and fills location_ in the attached view's
 * coordinates. The attached view is a raw pointer, set by View::add_gesture_recognizer and cleared
 * by the view's destructor.
 */
#include <plat/ui/tap_recognizer.h>

#include <plat/ui/view.h>

#include "ui/main_thread.h"

namespace plat::ui {

std::shared_ptr<TapRecognizer> TapRecognizer::make(std::function<void(TapRecognizer&)> action) {
  return std::make_shared<TapRecognizer>(std::move(action));
}

TapRecognizer::TapRecognizer(std::function<void(TapRecognizer&)> action) : action_(std::move(action)) {
  detail::require_main("TapRecognizer::TapRecognizer");
}

int TapRecognizer::taps_required() const {
  detail::require_main("TapRecognizer::taps_required");
  return taps_required_;
}

void TapRecognizer::set_taps_required(int taps) {
  detail::require_main("TapRecognizer::set_taps_required");
  taps_required_ = taps;
}

bool TapRecognizer::is_enabled() const {
  detail::require_main("TapRecognizer::is_enabled");
  return enabled_;
}

void TapRecognizer::set_enabled(bool enabled) {
  detail::require_main("TapRecognizer::set_enabled");
  enabled_ = enabled;
}

void TapRecognizer::set_delegate(std::weak_ptr<GestureDelegate> delegate) {
  detail::require_main("TapRecognizer::set_delegate");
  // The delegate is held weakly, so the recognizer does not keep it alive; delegate() returns null
  // once it is gone.
  delegate_ = std::move(delegate);
}

std::shared_ptr<GestureDelegate> TapRecognizer::delegate() const {
  detail::require_main("TapRecognizer::delegate");
  return delegate_.lock();
}

std::shared_ptr<View> TapRecognizer::view() const {
  detail::require_main("TapRecognizer::view");
  // Returns null when the recognizer is detached or when no shared_ptr owns its view any more.
  return view_ ? view_->weak_from_this().lock() : nullptr;
}

geo::Point TapRecognizer::location_in(const View& view) const {
  detail::require_main("TapRecognizer::location_in");
  // The stored location is converted from the attached view into `view`; when detached, the stored
  // point is returned unchanged.
  return view_ ? view_->convert(location_, view) : location_;
}

}  // namespace plat::ui
