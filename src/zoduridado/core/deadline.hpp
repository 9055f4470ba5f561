// When a running solve must end: once its model asks it to stop, or once
// MaxTime has run out.
#pragma once

#include <algorithm>
#include <chrono>

#include "core/stop_flag.hpp"
#include "zoduridado.h"

namespace qvx {

// Seconds from `start` to now, as a double.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One deadline serves a whole call: every engine run of a solve, and every
// re-solve of an IIS search, asks the same one. Engines ask it where they
// poll the stop flag; HiGHS asks it through its interrupt callbacks, so a
// run ends on our clock even where HiGHS checks its own time_limit too
// rarely (1.15.1 runs some MIPs many times past it).
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // `seconds` from now; >= 1e20 means no time limit. `stop` must outlive
  // the deadline.
  Deadline(const StopFlag& stop, double seconds)
      : stop_(stop), start_(Clock::now()), seconds_(seconds) {}

  bool stop_requested() const { return stop_.requested(); }
  bool time_up() const { return timed() && elapsed() >= seconds_; }
  bool reached() const { return stop_requested() || time_up(); }
  // At least 0; 1e20 without a time limit.
  double seconds_left() const {
    return timed() ? std::max(0.0, seconds_ - elapsed()) : QVX_INFINITY;
  }

 private:
  bool timed() const { return seconds_ < QVX_INFINITY; }
  // In seconds as a double: a limit near 1e20 s cannot overflow the clock.
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  const StopFlag& stop_;
  const Clock::time_point start_;
  const double seconds_;
};

}  // namespace qvx
