#pragma once
// The interface area's main-thread check (internal).

namespace plat::ui::detail {

// Reports dispatch misuse (abort by default) when not called on the main thread.
void require_main(const char* call);

}  // namespace plat::ui::detail
