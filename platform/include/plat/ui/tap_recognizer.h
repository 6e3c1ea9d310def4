#pragma once
// A tap recognizer: attached to a view (View::add_gesture_recognizer), it runs its action on the
// main thread for each tap with the required number of taps that reaches it. Taps come from
// `ui::sim::tap`, which hit-tests the view tree and offers the tap to the recognizers of the hit
// view and then of its superviews, in that order; the first enabled recognizer whose tap count
// matches and whose delegate agrees takes it.
//
// Threads: main only (asserted). The recognizer holds its view without owning it and its
// delegate weakly.

#include <functional>
#include <memory>

#include <plat/geo/point.h>
#include <plat/ui/gesture_delegate.h>

namespace plat::ui {

class View;
namespace detail {
struct TapDelivery;
}

class TapRecognizer : public std::enable_shared_from_this<TapRecognizer> {
 public:
  static std::shared_ptr<TapRecognizer> make(std::function<void(TapRecognizer&)> action);

  explicit TapRecognizer(std::function<void(TapRecognizer&)> action);
  TapRecognizer(const TapRecognizer&) = delete;
  TapRecognizer& operator=(const TapRecognizer&) = delete;

  // 1 by default.
  int taps_required() const;
  void set_taps_required(int taps);
  bool is_enabled() const;
  void set_enabled(bool enabled);
  void set_delegate(std::weak_ptr<GestureDelegate> delegate);
  std::shared_ptr<GestureDelegate> delegate() const;

  // The view it is attached to; null when none.
  std::shared_ptr<View> view() const;
  // The latest recognised tap's location in `view`'s coordinates.
  // REQUIRES: a tap was recognised; `view` is in the same view tree as the recognizer's view.
  geo::Point location_in(const View& view) const;

 private:
  friend class View;
  friend struct detail::TapDelivery;

  std::function<void(TapRecognizer&)> action_;
  int taps_required_ = 1;
  bool enabled_ = true;
  std::weak_ptr<GestureDelegate> delegate_;
  View* view_ = nullptr;
  geo::Point location_;  // in view_'s coordinates
};

}  // namespace plat::ui
