#pragma once
// Thread-contract checks: a class whose header says on which thread or queue a method runs, or
// that a section of it runs on one thread at a time, states the same in code with the checks
// below. A call that breaks the contract is dispatch misuse: it prints the contract and aborts
// (with aborting turned off in dispatch/sim.h, the line goes to the system log and the call goes
// ahead). All members are thread-safe.
//
// The checks are compiled in when NDEBUG is not defined or when MOLK_THREAD_CHECKS is defined
// (builds with tests define it); otherwise each check is empty and `thread_checks_enabled` is
// false. `contract` names the method and its rule: "ObjectDetection::set_delegate: main queue".

#include <atomic>
#include <string_view>
#include <thread>

#include <plat/dispatch/queue.h>

namespace plat::dispatch {

#if !defined(NDEBUG) || defined(MOLK_THREAD_CHECKS)
inline constexpr bool thread_checks_enabled = true;
#else
inline constexpr bool thread_checks_enabled = false;
#endif

namespace detail {
void require_main_thread(std::string_view contract);
void require_queue(const SpecificKey& key, std::string_view contract);
}  // namespace detail

// The calling thread must be the main thread.
inline void check_main_thread(std::string_view contract) {
  if constexpr (thread_checks_enabled) detail::require_main_thread(contract);
}

// The current queue, or a queue in its target chain, must carry `key` (see `current_queue_has`).
inline void check_queue(const SpecificKey& key, std::string_view contract) {
  if constexpr (thread_checks_enabled) detail::require_queue(key, contract);
}

// A section of code that one thread at a time may run and that does not call itself, such as
// work on a concurrent queue serialised by the callers: hold the entry for the whole section.
// A thread that enters while another is inside, or enters again from inside, breaks it.
class ExclusiveSection {
 public:
  class [[nodiscard]] Entry {
   public:
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    friend class ExclusiveSection;
    explicit Entry(ExclusiveSection* held) : held_(held) {}
    ExclusiveSection* const held_;  // none when the checks are off or entering was misuse
  };

  ExclusiveSection() = default;
  ExclusiveSection(const ExclusiveSection&) = delete;
  ExclusiveSection& operator=(const ExclusiveSection&) = delete;

  Entry enter(std::string_view contract) {
    if constexpr (thread_checks_enabled) return Entry(checked_enter(contract));
    return Entry(nullptr);
  }

 private:
  ExclusiveSection* checked_enter(std::string_view contract);

  std::atomic<std::thread::id> occupant_{};
};

}  // namespace plat::dispatch
