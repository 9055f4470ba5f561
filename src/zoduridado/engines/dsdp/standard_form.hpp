// A continuous semidefinite model in the form the interior point solver
// takes, and the way back.
//
// The solver's primal problem is
//   min  c's + sum_k <C_k, X_k>   s.t.  a_i's + sum_k <A_ik, X_k> = b_i,
//        s >= 0, X_k PSD,
// with the dual  max b'y  s.t.  c - sum_i y_i a_i >= 0,
// C_k - sum_i y_i A_ik PSD.  The model's own form has bounds of every kind,
// one-sided and range rows, a sense and a constant. The conversion:
//  - a column with a finite lower bound is l + s, and when its upper bound is
//    finite too, s + t = u - l joins the rows; a column with only an upper
//    bound is u - s; a fixed column is a constant;
//  - a one-sided row takes a slack or surplus; a range row r - w = lhs takes
//    w + v = rhs - lhs beside it; a row without finite sides is left out;
//  - a free column is eliminated through one of the rows that hold it.
// The common alternative for free columns, x = p - q, leaves the dual
// without an interior point: p and q then drift towards the solver's trace
// bound together and take the accuracy of everything else with them.
// Elimination keeps the problem well posed and is exact; the eliminated
// column and its pivot row's multiplier are recovered afterwards from the
// pivot row and from the column's zero reduced cost.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "store/model_store.hpp"

namespace qvx::dsdp {

// Ascending, distinct indices.
struct SparseVector {
  std::vector<int> index;
  std::vector<double> value;
  bool empty() const { return index.empty(); }
};

// A symmetric matrix S by its lower triangle: packed position r(r+1)/2 + c
// for r >= c holds S[r,c]. Its inner product with X counts each
// off-diagonal position twice, as the solver's packed storage does.
struct BlockTerm {
  int block = 0;
  SparseVector lower;
};

struct ConicRow {
  SparseVector scalars;
  std::vector<BlockTerm> blocks;  // ascending block
  double rhs = 0;
  bool empty() const { return scalars.empty() && blocks.empty(); }
};

inline int64_t packed_position(int r, int c) { return int64_t(r) * (r + 1) / 2 + c; }

// The (row, column), r >= c, of a packed position.
inline void unpack_position(int64_t p, int& r, int& c) {
  int64_t row = int64_t((std::sqrt(8.0 * double(p) + 1) - 1) / 2);
  while (row * (row + 1) / 2 > p) --row;
  while ((row + 1) * (row + 2) / 2 <= p) ++row;
  r = int(row);
  c = int(p - row * (row + 1) / 2);
}

// The model read symmetrically, in its own sense: each PSD coefficient list
// becomes the lower triangle of the symmetric matrix it stands for.
struct SemidefiniteModel {
  int sense = 1;
  double obj_const = 0;
  std::vector<double> lb, ub, cost;
  std::vector<double> lhs, rhs;
  std::vector<SparseVector> row_linear;            // per row, by column
  std::vector<std::vector<BlockTerm>> row_blocks;  // per row
  std::vector<int> dim;                            // per PSD variable
  std::vector<SparseVector> obj_blocks;            // per PSD variable
};

SemidefiniteModel read_model(const ModelStore& store);

// A point of the conic problem: the nonnegative scalars, each block's packed
// lower triangle, and one multiplier per row of `rows`.
struct ConicPoint {
  std::vector<double> scalars;
  std::vector<std::vector<double>> blocks;
  std::vector<double> y;
};

// The problem as DSDP takes it: nonnegative scalars, PSD blocks, equality
// rows and a minimisation.
struct ConicProblem {
  int num_scalars = 0;        // all nonnegative
  std::vector<int> dim;       // per block
  ConicRow objective;         // a minimisation; its rhs is unused
  std::vector<ConicRow> rows;
};

// A direction in the model's space, or one of its row multipliers, recovered
// from a point of a problem without right-hand sides: every column and PSD
// variable (Dim*Dim entries, symmetric), and a multiplier per model row.
struct ModelDirection {
  std::vector<double> x;
  std::vector<std::vector<double>> psd_x;
  std::vector<double> y;
};

class StandardForm : public ConicProblem {
 public:
  // `tolerance` decides when a row left without terms is satisfied, and when
  // a cost that no row limits counts as improving.
  StandardForm(const SemidefiniteModel& model, double tolerance);

  // The problem for the solver. Scalars that no row holds, and blocks that
  // neither a row nor the objective holds, are left out (they sit at zero).
  std::vector<int> block_of;  // per block: the model's PSD variable
  double constant = 0;

  // A row without terms has a side other than zero.
  bool infeasible = false;
  // The elimination of a free column through a tiny pivot overflowed: the
  // problem cannot be handed to the solver.
  bool overflow = false;
  // A column that no row holds improves the objective without limit, so the
  // model is unbounded as soon as it is feasible.
  bool unbounded_ray = false;

  // The model's solution from a point of the problem: values, PsdX,
  // multipliers, reduced costs, activities and both objective values, in the
  // model's own sense.
  void recover(const SemidefiniteModel& model, const ConicPoint& point, Solution& out) const;
  // The same map without its constant part (column shifts, right-hand sides
  // and costs): a direction of the scalars and blocks becomes a direction of
  // the model (a ray when the point solves the problem with every right-hand
  // side zero), and multipliers become the model's rows' multipliers as they
  // would be with a zero objective (a Farkas certificate when they certify
  // the problem infeasible). The point may carry more multipliers than the
  // form has rows; the extra ones are ignored.
  void recover_direction(const SemidefiniteModel& model, const ConicPoint& point,
                         ModelDirection& out) const;

  // A point of the rows of least size, as a problem DSDP solves well (its
  // dual is strictly feasible at y = 0, and its optimum is attained when the
  // rows have a point):
  //   min sum of the scalars + sum of the blocks' traces  s.t. the rows.
  // When the rows have no point, its dual grows without limit along a
  // Farkas certificate.
  ConicProblem feasibility_problem() const;
  // An improving direction of least size: the rows without their right-hand
  // sides, the objective as one more row with rhs -1, and
  //   min sum of the scalars + sum of the blocks' traces.
  // Feasible exactly when a ray improves the objective. An empty objective
  // gives an empty problem (no rows).
  ConicProblem ray_problem() const;

 private:
  // A model column as shift + sign * variable, or the shift alone (var -1).
  struct ColumnMap {
    int var = -1;
    double shift = 0, sign = 1;
  };
  // What recovery needs of one eliminated free variable.
  struct Elimination {
    int var;
    int pivot;                                   // row id of the row it was taken from
    ConicRow row;                                // that row at the time, the variable included
    double cost;                                 // the variable's objective coefficient at the time
    std::vector<std::pair<int, double>> column;  // (row id, coefficient) in the other rows
  };

  // Variables and rows carry ids during the conversion; the rows handed to
  // the solver are renumbered at the end.
  int add_variable(bool free);
  int add_row(ConicRow row);
  void convert(const SemidefiniteModel& model);
  void eliminate_free_variables();
  void finish(const SemidefiniteModel& model, double tolerance);
  // The form's variables (by id) and the model's blocks (packed) at a point;
  // `homogeneous` leaves out the pivot rows' right-hand sides.
  void recover_values(const SemidefiniteModel& model, const ConicPoint& point, bool homogeneous,
                      std::vector<double>& value, std::vector<std::vector<double>>& packed) const;
  // The multipliers by row id; `homogeneous` leaves out the eliminated
  // columns' costs.
  std::vector<double> recover_multipliers(const ConicPoint& point, bool homogeneous) const;

  std::vector<ColumnMap> columns_;
  std::vector<char> is_free_;   // by variable id
  std::vector<int> scalar_of_;  // by variable id: index among the solver's scalars, or -1
  std::vector<ConicRow> rows_by_id_;
  std::vector<char> row_active_;   // by row id
  std::vector<int> row_id_;        // by solver row
  std::vector<int> model_row_id_;  // by model row: the row id whose multiplier it takes, or -1
  std::vector<Elimination> eliminations_;
};

}  // namespace qvx::dsdp
