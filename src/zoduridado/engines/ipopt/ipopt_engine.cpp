/*
 * Solves a continuous LP or QP given as a highs::Problem through Ipopt's C interface. Data turns
 * the column-wise A and Q into row and column triplets once, and every callback reads those
 * triplets plus the problem's costs and offset. solve() holds one process-wide lock from creating
 * the Ipopt problem to freeing it, sets options, clamps the start point into the bounds, and maps
 * Ipopt's return status to Status. The intermediate callback records the iteration count and ends
 * the solve once the deadline is reached.
 */
#include "engines/ipopt/ipopt_engine.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "IpStdCInterface.h"
#include "IpoptConfig.h"

namespace qvx::ipopt {

namespace {

// The problem as Ipopt's callbacks read it: A and the lower triangle of Q
// as triplets.
struct Data {
  const highs::Problem& p;
  const Deadline& deadline;
  std::vector<int> a_row, a_col;
  std::vector<int> q_row, q_col;
  int iterations = 0;
  explicit Data(const highs::Problem& problem, const Deadline& d) : p(problem), deadline(d) {
    // `index` holds the row of each entry, column by column, with `start` giving each column's
    // first entry; the last column ends at `entries`. For example, start {0,2}, 3 entries and 2
    // columns give cols {0,0,1}.
    auto triplets = [](const std::vector<int>& start, const std::vector<int>& index, size_t entries,
                       int outer, std::vector<int>& rows, std::vector<int>& cols) {
      rows.assign(index.begin(), index.begin() + long(entries));
      cols.resize(entries);
      for (int j = 0; j < outer; ++j) {
        const size_t end = j + 1 < outer ? size_t(start[size_t(j) + 1]) : entries;
        for (size_t k = size_t(start[size_t(j)]); k < end; ++k) cols[k] = j;
      }
    };
    triplets(p.a_start, p.a_index, p.a_value.size(), p.num_col, a_row, a_col);
    // Without a quadratic part q_row stays empty, so add_qx adds nothing and Ipopt is told the
    // Hessian has no entries.
    if (p.quadratic) triplets(p.q_start, p.q_index, p.q_value.size(), p.num_col, q_row, q_col);
  }
  // Qx from the lower triangle.
  void add_qx(const double* x, double* out) const {
    // An off-diagonal lower entry also stands for its mirror in the upper triangle, so it feeds
    // both rows. For example, entry (1,0) = 2 with x = (3,4) adds 6 to out[1] and 8 to out[0].
    for (size_t k = 0; k < q_row.size(); ++k) {
      const int i = q_row[k], j = q_col[k];
      out[i] += p.q_value[k] * x[j];
      if (i != j) out[j] += p.q_value[k] * x[i];
    }
  }
};

Data& data_of(UserDataPtr user) { return *static_cast<Data*>(user); }

Bool eval_f(Index n, Number* x, Bool, Number* value, UserDataPtr user) {
  const Data& d = data_of(user);
  std::vector<double> qx(size_t(n), 0.0);
  d.add_qx(x, qx.data());
  double f = d.p.offset;
  // f = offset + c'x + x'Qx/2, computed from one Qx product.
  for (Index j = 0; j < n; ++j) f += x[j] * (d.p.cost[size_t(j)] + qx[size_t(j)] / 2);
  *value = f;
  return TRUE;
}

Bool eval_grad_f(Index n, Number* x, Bool, Number* gradient, UserDataPtr user) {
  const Data& d = data_of(user);
  std::copy(d.p.cost.begin(), d.p.cost.end(), gradient);
  // Gradient entries past the cost vector start at zero before Qx is added.
  std::fill(gradient + d.p.cost.size(), gradient + n, 0.0);
  d.add_qx(x, gradient);
  return TRUE;
}

Bool eval_g(Index, Number* x, Bool, Index m, Number* g, UserDataPtr user) {
  const Data& d = data_of(user);
  // The sum below accumulates into g, so Ipopt's buffer is cleared first.
  std::fill(g, g + m, 0.0);
  for (size_t k = 0; k < d.a_row.size(); ++k) g[d.a_row[k]] += d.p.a_value[k] * x[d.a_col[k]];
  return TRUE;
}

Bool eval_jac_g(Index, Number*, Bool, Index, Index entries, Index* rows, Index* cols,
                Number* values, UserDataPtr user) {
  const Data& d = data_of(user);
  // Ipopt asks for the sparsity pattern with `values` null and for the numbers otherwise. A is
  // constant, so the values never depend on x and follow the triplets' order.
  if (!values) {
    std::copy(d.a_row.begin(), d.a_row.end(), rows);
    std::copy(d.a_col.begin(), d.a_col.end(), cols);
  } else {
    std::copy(d.p.a_value.begin(), d.p.a_value.begin() + entries, values);
  }
  return TRUE;
}

// The rows are linear: the Lagrangian's Hessian is the objective's, Q.
Bool eval_h(Index, Number*, Bool, Number obj_factor, Index, Number*, Bool, Index entries,
            Index* rows, Index* cols, Number* values, UserDataPtr user) {
  const Data& d = data_of(user);
  if (!values) {
    std::copy(d.q_row.begin(), d.q_row.end(), rows);
    std::copy(d.q_col.begin(), d.q_col.end(), cols);
  } else {
    // The row multipliers play no part, since linear rows add nothing to the Hessian.
    for (Index k = 0; k < entries; ++k) values[k] = obj_factor * d.p.q_value[size_t(k)];
  }
  return TRUE;
}

Bool keep_going(Index, Index iteration, Number, Number, Number, Number, Number, Number, Number,
                Number, Index, UserDataPtr user) {
  Data& d = data_of(user);
  d.iterations = iteration;
  // Returning false makes Ipopt end with User_Requested_Stop, which solve maps to kLimit.
  return !d.deadline.reached();
}

// MUMPS, under Ipopt, keeps process-wide state.
std::mutex& ipopt_mutex() {
  // The mutex is never freed, so it stays valid during static destruction.
  static std::mutex* m = new std::mutex();
  return *m;
}

void set_string(IpoptProblem problem, const char* name, const char* value) {
  AddIpoptStrOption(problem, const_cast<char*>(name), const_cast<char*>(value));
}

}  // namespace

std::string version() { return IPOPT_VERSION; }

Result solve(const highs::Problem& p, const std::vector<double>& start, const Deadline& deadline,
             int iteration_limit) {
  Result out;
  Data data(p, deadline);
  // Copies, because CreateIpoptProblem takes non-const pointers.
  std::vector<double> col_lower = p.col_lower, col_upper = p.col_upper;
  std::vector<double> row_lower = p.row_lower, row_upper = p.row_upper;
  // The lock lasts until solve returns, so only one Ipopt solve runs in the process at a time.
  std::lock_guard<std::mutex> lock(ipopt_mutex());
  IpoptProblem problem = CreateIpoptProblem(
      p.num_col, col_lower.data(), col_upper.data(), p.num_row, row_lower.data(),
      row_upper.data(), Index(data.a_row.size()), Index(data.q_row.size()), 0, eval_f, eval_g,
      eval_grad_f, eval_jac_g, eval_h);
  // A failed creation returns `out` as default-constructed, with zero iterations.
  if (!problem) return out;
  // No options file, no banner, no output: the library logs for itself.
  set_string(problem, "option_file_name", "");
  set_string(problem, "sb", "yes");
  AddIpoptIntOption(problem, const_cast<char*>("print_level"), 0);
  set_string(problem, "mehrotra_algorithm", "yes");  // for LPs and convex QPs
  set_string(problem, "hessian_constant", "yes");
  set_string(problem, "jac_c_constant", "yes");
  set_string(problem, "jac_d_constant", "yes");
  AddIpoptNumOption(problem, const_cast<char*>("tol"), 1e-10);
  // Iterates inside the bounds as given, not relaxed ones: a point that
  // leaves them by Ipopt's default 1e-8 reaches a slightly better objective.
  AddIpoptNumOption(problem, const_cast<char*>("bound_relax_factor"), 0);
  // A negative limit becomes 0.
  AddIpoptIntOption(problem, const_cast<char*>("max_iter"), std::max(iteration_limit, 0));
  SetIntermediateCallback(problem, keep_going);

  std::vector<double> x(size_t(p.num_col), 0.0);
  for (int j = 0; j < p.num_col; ++j) {
    // A missing or non-finite start value becomes 0. The min and max keep the clamp range ordered
    // even for crossed bounds: with lower 5 and upper 2, a start of 0 clamps to 2.
    const double v = size_t(j) < start.size() && std::isfinite(start[size_t(j)]) ? start[size_t(j)]
                                                                                  : 0.0;
    x[size_t(j)] = std::clamp(v, std::min(col_lower[size_t(j)], col_upper[size_t(j)]),
                              std::max(col_lower[size_t(j)], col_upper[size_t(j)]));
  }
  std::vector<double> mult_g(size_t(p.num_row), 0.0);
  // Only the row multipliers are requested; the nullptr arguments skip the objective value and the
  // bound multipliers.
  const ApplicationReturnStatus status = IpoptSolve(
      problem, x.data(), nullptr, nullptr, mult_g.data(), nullptr, nullptr, &data);
  FreeIpoptProblem(problem);
  out.iterations = data.iterations;
  switch (status) {
    case Solve_Succeeded:
    case Solved_To_Acceptable_Level:
      out.status = Status::kOptimal;
      break;
    case Infeasible_Problem_Detected:
      out.status = Status::kInfeasible;
      break;
    case Maximum_Iterations_Exceeded:
    case User_Requested_Stop:
    case Maximum_CpuTime_Exceeded:
      out.status = Status::kLimit;
      break;
    default:
      out.status = Status::kFailed;
      break;
  }
  // Other statuses leave x and row_dual empty.
  if (out.status == Status::kOptimal) {
    // Ipopt's Lagrangian adds g(x)'lambda: its multipliers are ours negated.
    out.x = std::move(x);
    out.row_dual.resize(mult_g.size());
    for (size_t i = 0; i < mult_g.size(); ++i) out.row_dual[i] = -mult_g[i];
  }
  return out;
}

}  // namespace qvx::ipopt
