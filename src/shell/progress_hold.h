// Progress dots held back and written in larger pieces: on a terminal one write per
// dot costs more than the conversion itself. The bytes are those of one write per dot;
// only their timing changes.
#ifndef VORN_SHELL_PROGRESS_HOLD_H_
#define VORN_SHELL_PROGRESS_HOLD_H_

#include <atomic>
#include <chrono>
#include <cstddef>

namespace vorn {

class ProgressHold {
 public:
  using Clock = std::chrono::steady_clock;
  // While dots keep coming, the held ones are written at least this often.
  static constexpr std::chrono::milliseconds kPeriod{100};

  // Holds `count` more dots, made at `now`. True when the held dots are due: the first
  // ones, and any made kPeriod or more after dots were last written.
  bool Add(std::size_t count, Clock::time_point now) {
    held_.fetch_add(count, std::memory_order_relaxed);
    return !written_ || now - last_written_ >= kPeriod;
  }

  // Takes every held dot, to be written at `now`; 0 when none is held.
  std::size_t Take(Clock::time_point now) {
    const std::size_t count = TakeAll();
    if (count != 0) {
      written_ = true;
      last_written_ = now;
    }
    return count;
  }

  // The same without the time, for a signal handler: the process is ending.
  std::size_t TakeAll() { return held_.exchange(0, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<std::size_t>::is_always_lock_free,
                "a signal handler takes the held dots");
  std::atomic<std::size_t> held_{0};
  bool written_ = false;
  Clock::time_point last_written_{};
};

}  // namespace vorn

#endif  // VORN_SHELL_PROGRESS_HOLD_H_
