#include "api/solve_in_progress.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace qvx {

namespace {

// How long the exit waits for stopped solves. Every engine polls its stop
// flag at least once per iteration or node; a wait this long means one
// that cannot be stopped (HiGHS's QP solver has no check), which the exit
// then no longer waits for.
constexpr std::chrono::seconds kExitWait{5};

struct SolvesInProgress {
  struct Call {
    const SolveInProgress* holder;
    Model* model;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::condition_variable left;
  // One entry per call: a model shows twice while a second call on it is
  // being refused.
  std::vector<Call> calls;
  bool exiting = false;
};

void stop_solves_at_exit();

// Made, and the exit handler registered, by the first solve call. Exit
// handlers and static destructors run in the reverse order of their
// registration, and by then every static object the engines read exists:
// HiGHS's and ours are built as the libraries are loaded or before the
// first solve, none during one (HiGHS 1.15's LP, MIP, QP and IIS runs build
// none). So the handler runs before any of them is destroyed. Never
// destroyed itself: solves may still leave after the wait gave up.
SolvesInProgress& solves_in_progress() {
  static SolvesInProgress* solves = [] {
    auto* made = new SolvesInProgress();
    std::atexit(stop_solves_at_exit);
    return made;
  }();
  return *solves;
}

// A solve of the exiting thread itself (exit() called in a callback) cannot
// leave while its thread waits: it is stopped, not waited for.
void stop_solves_at_exit() {
  SolvesInProgress& solves = solves_in_progress();
  std::unique_lock<std::mutex> lock(solves.mutex);
  solves.exiting = true;
  for (const SolvesInProgress::Call& call : solves.calls) call.model->stop.request();
  const std::thread::id exiting = std::this_thread::get_id();
  solves.left.wait_for(lock, kExitWait, [&] {
    return std::all_of(solves.calls.begin(), solves.calls.end(),
                       [&](const SolvesInProgress::Call& call) { return call.thread == exiting; });
  });
}

}  // namespace

SolveInProgress::SolveInProgress(Model& model) {
  SolvesInProgress& solves = solves_in_progress();
  std::lock_guard<std::mutex> lock(solves.mutex);
  if (solves.exiting) model.stop.request();
  solves.calls.push_back({this, &model, std::this_thread::get_id()});
}

SolveInProgress::~SolveInProgress() {
  SolvesInProgress& solves = solves_in_progress();
  std::lock_guard<std::mutex> lock(solves.mutex);
  const auto held_here = [&](const SolvesInProgress::Call& call) { return call.holder == this; };
  solves.calls.erase(std::find_if(solves.calls.begin(), solves.calls.end(), held_here));
  solves.left.notify_all();
}

}  // namespace qvx
