/*
 * Reports misuse through dispatch, naming the interface call in the message, whenever that call
 * runs off the main thread.
 */
#include "ui/main_thread.h"

#include <string>

#include <plat/dispatch/main_loop.h>

#include "dispatch/misuse.h"

namespace plat::ui::detail {

void require_main(const char* call) {
  if (!dispatch::is_main_thread())
    dispatch::detail::report_misuse(std::string("interface call off the main thread: ") + call);
}

}  // namespace plat::ui::detail
