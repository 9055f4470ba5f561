// Semidefinite models through DSDP, a dual-scaling interior point solver.
//
// As with HiGHS, a solve has two halves: build_problem() copies the model
// while the caller holds the model's lock, and solve() converts and solves
// that copy with no lock held.
#pragma once

#include "core/stop_flag.hpp"
#include <string>

#include "core/log.hpp"
#include "core/params.hpp"
#include "engines/dsdp/standard_form.hpp"
#include "store/model_store.hpp"

namespace qvx::dsdp {

struct Problem {
  SemidefiniteModel model;
};

// The store must hold a continuous model with a linear objective and no SOS
// or indicator constraints (the classification sees to it).
Problem build_problem(const ModelStore& store);

struct Outcome {
  int error = 0;            // a QVX_ERR_* code when DSDP failed numerically
  Solution solution;        // in the model's own sense
  std::string stop_reason;  // for the log when the solve ended early or undecided
};

// Runs DSDP with the mapped parameters; `time_left` in seconds (>= 1e20: no
// limit). The solve also stops, with its best point, once `stop_requested`
// is raised.
Outcome solve(const Problem& problem, const Parameters& params, double time_left,
              const qvx::StopFlag& stop_requested, const Logger& log);

}  // namespace qvx::dsdp
