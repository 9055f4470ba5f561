// Asking a running solve to end early.
#pragma once

#include <atomic>

namespace qvx {

// A model's request that its running solve end at the next check, as a time
// limit would end it. QVXfreemodel raises it; it is never lowered, because a
// model freed once never solves again. Every engine polls it in each of its
// loops (through the solve's Deadline: HiGHS in its interrupt callback, our
// own engines once per node or iteration) and, once it is raised, returns
// promptly with what it has; the caller decides what the solve then
// reports. Engines only read it.
class StopFlag {
 public:
  void request() { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const { return requested_.load(std::memory_order_relaxed); }

 private:
  // Relaxed order is enough: the flag publishes no other data.
  std::atomic<bool> requested_{false};
};

}  // namespace qvx
