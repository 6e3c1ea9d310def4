#pragma once
// Timed animations of view properties, driven by the main loop's timers (media time; virtual in
// virtual-time mode, see clock/sim.h).
//
// `animate` runs `changes` at once: the views' stored values change immediately, and every layer
// whose view had its alpha, transform, frame (or centre) or background colour set inside
// `changes` gets an animation of that key. `done` runs on the main queue once the duration has
// passed, with finished = true, or with finished = false when the animation was removed earlier
// from every layer it ran on (Layer::remove_all_animations): it is queued, never called inside
// `animate` or `remove_all_animations`. When `changes` animates nothing, `done(true)` is queued
// at once. Animations do not cancel each other.
//
// Threads: main only (asserted).

#include <functional>

namespace plat::ui {

void animate(double seconds, const std::function<void()>& changes,
             std::function<void(bool finished)> done = {});

}  // namespace plat::ui
