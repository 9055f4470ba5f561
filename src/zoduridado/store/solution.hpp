// What the last solve left behind, and the basis kept for warm starts.
#pragma once

#include <vector>

namespace qvx {

struct Solution {
  int status = 0;  // QVX_STATUS_*
  bool has_solution = false;
  bool has_primal_ray = false;
  bool has_dual_ray = false;
  bool is_mip = false;     // MIP/GapAbs and MIP/GapRel exist, duals do not
  bool has_duals = false;  // DualSoln and ReducedCost exist
  bool has_basis = false;  // ColBasis and RowBasis exist
  // DualObjVal exists: a MIP's best bound, or a continuous solve's dual
  // objective from multipliers that passed the dual check.
  bool has_bound = false;
  int spx_iters = 0;
  int ipm_iters = 0;
  double presolve_time = 0, solver_time = 0, total_time = 0;
  double objval = 0, dualobj = 0, gap_abs = 0, gap_rel = 0;
  std::vector<double> x, reduced_cost, dual, activity;
  std::vector<int> col_basis, row_basis;
  std::vector<std::vector<double>> psd_x;  // Dim*Dim entries per PSD variable
  bool has_iis = false;
  // Per column and row: which of its bounds or sides are in the IIS, as
  // kIisLower | kIisUpper. IISVar and IISConstr read 1 for any of them.
  std::vector<int> iis_col, iis_row;
};

enum IisBound : int { kIisLower = 1, kIisUpper = 2 };

// Basis statuses: 0 at lower, 1 basic, 2 at upper, 3 nonbasic free.
struct WarmBasis {
  bool valid = false;
  std::vector<int> col, row;
};

}  // namespace qvx
