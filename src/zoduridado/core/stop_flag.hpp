// Asking a running solve to end early.
#pragma once

#include <atomic>

namespace qvx {

// A model's request that its running solve end at the next check, as a time
// limit would end it. Every engine polls requested() in each of its loops
// (through the solve's Deadline: HiGHS in its interrupt callback, our own
// engines once per node or iteration) and, once it is true, returns promptly
// with what it has; the caller decides what the solve then reports. Engines
// only read it.
//
// Two things raise it. QVXfreemodel calls request(), which is never undone:
// a model freed once never solves again. And a solve may watch() a check of
// its caller's (an interrupt check: Ctrl-C), which requested() calls until it
// answers nonzero; from then on the flag stays raised until the next watch().
class StopFlag {
 public:
  using Check = int (*)(void* usrdata);

  void request() { requested_.store(true, std::memory_order_relaxed); }

  // Made before the engines start and undone after they end, with no engine
  // running: `check` may be NULL.
  void watch(Check check, void* usrdata) {
    interrupted_.store(false, std::memory_order_relaxed);
    usrdata_ = usrdata;
    check_.store(check, std::memory_order_release);
  }
  void unwatch() { watch(nullptr, nullptr); }

  bool requested() const {
    if (requested_.load(std::memory_order_relaxed) ||
        interrupted_.load(std::memory_order_relaxed))
      return true;
    const Check check = check_.load(std::memory_order_acquire);
    if (!check || check(usrdata_) == 0) return false;
    interrupted_.store(true, std::memory_order_relaxed);
    return true;
  }
  // Whether the watched check stopped the solve.
  bool interrupted() const { return interrupted_.load(std::memory_order_relaxed); }

 private:
  // Relaxed order is enough for the flags: they publish no other data.
  std::atomic<bool> requested_{false};
  mutable std::atomic<bool> interrupted_{false};
  std::atomic<Check> check_{nullptr};
  void* usrdata_ = nullptr;  // written before check_, read after it
};

}  // namespace qvx
