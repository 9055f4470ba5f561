#include "api/solve_in_progress.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qvx {

namespace {

// How long the exit waits for stopped solves. Every engine polls its stop
// flag at least once per iteration or node; a wait this long means one
// that cannot be stopped (HiGHS's QP solver has no check), which the exit
// then no longer waits for.
constexpr std::chrono::seconds kExitWait{5};

struct SolvesInProgress {
  std::mutex mutex;
  std::condition_variable left;
  // One entry per call: a model shows twice while a second call on it is
  // being refused.
  std::vector<Model*> models;
  bool exiting = false;
};

void stop_solves_at_exit();

// Made, and the exit handler registered, by the first solve call. Exit
// handlers and static destructors run in the reverse order of their
// registration, and by then every static object the engines read exists
// (HiGHS's and ours, built when the libraries were loaded or before the
// first solve), so the handler runs before any of them is destroyed.
// Never destroyed itself: solves may still leave after the wait gave up.
SolvesInProgress& solves_in_progress() {
  static SolvesInProgress* solves = [] {
    auto* made = new SolvesInProgress();
    std::atexit(stop_solves_at_exit);
    return made;
  }();
  return *solves;
}

void stop_solves_at_exit() {
  SolvesInProgress& solves = solves_in_progress();
  std::unique_lock<std::mutex> lock(solves.mutex);
  solves.exiting = true;
  for (Model* model : solves.models) model->stop.request();
  solves.left.wait_for(lock, kExitWait, [&] { return solves.models.empty(); });
}

}  // namespace

SolveInProgress::SolveInProgress(Model& model) : model_(model) {
  SolvesInProgress& solves = solves_in_progress();
  std::lock_guard<std::mutex> lock(solves.mutex);
  if (solves.exiting) model.stop.request();
  solves.models.push_back(&model);
}

SolveInProgress::~SolveInProgress() {
  SolvesInProgress& solves = solves_in_progress();
  std::lock_guard<std::mutex> lock(solves.mutex);
  solves.models.erase(std::find(solves.models.begin(), solves.models.end(), &model_));
  if (solves.models.empty()) solves.left.notify_all();
}

}  // namespace qvx
