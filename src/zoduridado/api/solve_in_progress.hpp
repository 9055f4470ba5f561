// The solve calls in progress, so that the process's exit can end them
// before the static objects their engines read are destroyed.
#pragma once

#include "api/objects.hpp"

namespace qvx {

// Held by QVXoptimize and QVXcomputeIIS for the whole call: from before it
// reads the model until its engines are done and their data released,
// however the call ends (a thread ended inside a callback included).
//
// The library's exit handler raises the stop flag of every model held so,
// then waits, at most kExitWait, for these calls to leave; a call that
// begins after the exit began is stopped at once. Without this, a solve on
// another thread (a daemon thread of Python's that the interpreter no longer
// runs) goes on while the exiting thread destroys HiGHS's static option
// names and the library's own, and reads them freed.
class SolveInProgress {
 public:
  explicit SolveInProgress(Model& model);
  ~SolveInProgress();
  SolveInProgress(const SolveInProgress&) = delete;
  SolveInProgress& operator=(const SolveInProgress&) = delete;
};

}  // namespace qvx
