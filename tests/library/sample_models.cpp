/*
 * Builds the fixed sample models that the file tests write and read, through the C API calls for
 * columns, rows, quadratic terms, SOS sets, indicators and PSD data. A small Builder wraps the
 * column and row calls and remembers the first nonzero status while still making every later call.
 * Each builder therefore returns that first failure, or 0. build_file_model chains three builders
 * into one model, so the indices of later parts are offset by what came before.
 */
#include "sample_models.hpp"

#include <initializer_list>
#include <vector>

namespace {

// Adds through the C API and keeps the first failing status.
class Builder {
 public:
  explicit Builder(QVXmodel model) : model_(model) {}
  // Only the first failure is kept; later calls still run, and their statuses are dropped.
  void check(int status) {
    if (status_ == 0) status_ = status;
  }
  void var(char type, const char* name, double obj, double lb, double ub) {
    // Adds a column with no constraint coefficients; the type character is passed through as
    // given.
    check(QVXaddvar(model_, 0, nullptr, nullptr, type, name, obj, lb, ub));
  }
  void row(std::vector<int> ind, std::vector<double> val, double lo, double up, const char* name) {
    // Adds a ranged row lo <= a'x <= up; the sample models use -1e20 and 1e20 for open sides.
    check(QVXaddrangeconstr(model_, int(ind.size()), ind.data(), val.data(), name, lo, up));
  }
  QVXmodel model() const { return model_; }
  int status() const { return status_; }

 private:
  QVXmodel model_;
  int status_ = 0;
};

}  // namespace

int build_rich_model(QVXmodel model) {
  Builder b(model);
  b.check(QVXsetstrattr(model, "ProbName", "rich"));
  b.var('C', "x[1].a", 1.5, 0, 10);    // 0
  b.var('B', "y(2)", -2, 0, 1);         // 1
  b.var('I', "z.3", 0.1 + 0.2, -5, 7);  // 2
  b.var('S', "s", 0, 2, 8);             // 3
  b.var('N', "n{4}", 3, 1, 5);          // 4
  b.var('C', "f", 0, -1e20, 1e20);      // 5 free
  b.var('C', "fx", -0.0, 3.25, 3.25);   // 6 fixed, cost -0
  b.var('C', "neg", 1e-7, -1e20, -2);   // 7
  b.var('C', "nz", 0, 0, -2);           // 8 negative upper bound, lower 0
  b.var('B', "on", 0, 0, 1);            // 9 indicator binary
  b.var('I', "w_", 2, -3, 1e20);        // 10
  b.var('B', "wide", 0, 0, 1e20);       // 11 binary with stored bounds [0, inf)
  b.var('S', "sinf", 0, 1, 1e20);       // 12 semi-continuous without upper bound
  // Columns 0 to 12 exist at this point; the coefficient 0 on column 2 is passed as a stored
  // entry.
  b.row({0, 1, 2}, {1, 2, 0}, -7.3, 1.1, "c[0]");  // ranged, explicit zero
  b.row({0, 10}, {1, -1}, 4, 4, "eq.1");
  b.row({3, 4}, {3, 1}, -1e20, 20, "le");
  b.row({5, 6, 7, 8}, {1, 1, 1, -1}, -1.5, 1e20, "ge");
  b.row({0, 10}, {1, 1}, -1e20, 1e20, nullptr);  // unnamed and free
  b.row({}, {}, 1, 2, "empty");
  b.row({1, 11, 12}, {1e-300, 7, 1}, 1e-10, 1e10, "wide_range");
  b.row({0}, {1}, 0.0, 5e-324, "subnormal_range");  // no side may come back as -0.0
  b.row({0}, {1}, -5e-324, -0.0, "negative_subnormal_range");
  b.check(QVXsetintattr(model, "ModelSense", -1));
  b.check(QVXsetdblattr(model, "ObjConst", 12.75));
  // (0, 1) and (1, 0) are the same unordered pair, which a Snapshot merges into one entry of 0.75.
  const int qr[] = {0, 0, 1, 2}, qc[] = {0, 1, 0, 2};
  const double qv[] = {1.5, 0.5, 0.25, -0.5};
  b.check(QVXaddqpterms(model, 4, qr, qc, qv));
  // beg splits the members into sets. Set 0 (type 1) holds columns 0 and 10 with weights 1 and 2.
  // Set 1 (type 2) holds columns 3, 4 and 2 with weights 0.5, 1.5 and 2.5.
  const int types[] = {1, 2}, beg[] = {0, 2}, members[] = {0, 10, 3, 4, 2};
  const double weights[] = {1, 2, 0.5, 1.5, 2.5};
  b.check(QVXaddsos(model, 2, 5, types, beg, members, weights));
  const int gi[] = {2, 0}, gj[] = {5};
  const double gv[] = {-1, 2}, gw[] = {1};
  // Both indicators use column 9. One is active at value 1, with terms on columns 2 and 0 and '<'
  // 5. The other is active at value 0, with one term on column 5 and '>' -3.
  b.check(QVXaddgenconstrIndicator(model, "ic.1", 9, 1, 2, gi, gv, '<', 5));
  b.check(QVXaddgenconstrIndicator(model, "ic2", 9, 0, 1, gj, gw, '>', -3));
  return b.status();
}

int build_odd_names_model(QVXmodel model) {
  Builder b(model);
  b.var('C', "a b", 0, 0, 1);  // a blank: no format carries it
  b.var('C', "C0", 0, 0, 1);   // the name column 0 would be given
  b.var('C', "dup", 0, 0, 1);
  b.var('C', "dup", 0, 0, 1);
  // Column 4 gets no name.
  b.var('C', nullptr, 0, 0, 1);
  b.var('C', "st", 0, 0, 1);  // an LP keyword
  b.var('C', "2x", 0, 0, 1);  // an LP number
  b.row({0, 1}, {1, 1}, -1e20, 1, "R1");
  b.row({2, 3}, {1, 1}, -1e20, 1, nullptr);
  return b.status();
}

int build_production_model(QVXmodel model) {
  Builder b(model);
  b.var('C', "x", 3, 0, 1e20);
  b.var('C', "y", 5, 0, 1e20);
  b.var('C', "f", 0, -1e20, 1e20);
  b.row({0}, {1}, -1e20, 4, "plant1");
  b.row({1}, {2}, -1e20, 12, "plant2");
  b.row({0, 1}, {3, 2}, -1e20, 18, "plant3");
  b.check(QVXsetintattr(model, "ModelSense", -1));
  return b.status();
}

int build_semidefinite_model(QVXmodel model) {
  Builder b(model);
  b.check(QVXsetstrattr(model, "ProbName", "sdp 100%"));
  // Positions run row-major over the 2 x 2 matrix, so {0, 1, 2, 3} store it in full as [[1, 0.5],
  // [0.5, -2]].
  const int obj_pos[] = {0, 1, 2, 3};
  const double obj_val[] = {1, 0.5, 0.5, -2};
  b.check(QVXaddpsdvar(model, 2, 4, obj_pos, obj_val, "X\t1"));
  b.check(QVXaddpsdvar(model, 3, 0, nullptr, nullptr, nullptr));
  b.var('C', "c1", 2.5, 0, 1e20);
  b.var('C', nullptr, 0, 0, 1e20);
  b.var('C', "\xc3\xbc", -0.0, 0, 1e20);
  const int first[] = {0}, second[] = {1}, beg[] = {0}, trace[] = {0, 3};
  const double ones[] = {1, 1};
  // The first row has no linear terms and one PSD block on variable 0 at positions 0 and 3, the
  // diagonal of a 2 x 2 matrix; it reads trace X = 1.
  b.check(QVXaddrangepsdconstr(model, 0, 1, 2, nullptr, nullptr, first, beg, trace, ones, "trace",
                               1, 1));
  const int lin[] = {0, 1}, corner[] = {2, 6};
  const double lin_val[] = {1, 0}, corner_val[] = {3, 3};  // an explicit zero
  // Positions 2 and 6 of the 3 x 3 second PSD variable are (0, 2) and (2, 0), a mirrored pair; the
  // row is an equality at 4.5.
  b.check(QVXaddrangepsdconstr(model, 2, 1, 2, lin, lin_val, second, beg, corner, corner_val,
                               "a b\n%", 4.5, 4.5));
  b.row({2}, {1e-300}, -7, -7, nullptr);
  b.check(QVXsetintattr(model, "ModelSense", -1));
  return b.status();
}

int build_eigenvalue_model(QVXmodel model) {
  Builder b(model);
  // These are row-major positions of a 3 x 3 matrix: 2 on the diagonal and -1 beside it. This is
  // the tridiagonal second difference matrix, whose largest eigenvalue is 2 + sqrt(2), about
  // 3.414.
  const int pos[] = {0, 1, 3, 4, 5, 7, 8};
  const double val[] = {2, -1, -1, 2, -1, -1, 2};
  b.check(QVXaddpsdvar(model, 3, 7, pos, val, "X"));
  // Positions 0, 4 and 8 are the diagonal of a 3 x 3 matrix, so the row reads trace X = 1.
  const int var = 0, beg = 0, diagonal[] = {0, 4, 8};
  const double ones[] = {1, 1, 1};
  b.check(QVXaddrangepsdconstr(model, 0, 1, 3, nullptr, nullptr, &var, &beg, diagonal, ones,
                               "trace", 1, 1));
  b.check(QVXsetintattr(model, "ModelSense", -1));
  return b.status();
}

int build_file_model(QVXmodel model) {
  // Each later builder runs only if the earlier ones succeeded, and each appends. The rich model's
  // 13 columns and 9 rows come first, then 7 columns and 2 rows, then 3 columns and 3 rows. The
  // final column "plant1" is therefore column 23, sharing its name with a production row.
  int status = build_rich_model(model);
  if (!status) status = build_odd_names_model(model);
  if (!status) status = build_production_model(model);
  // Basis lines may name a column or a row.
  if (!status) status = QVXaddvar(model, 0, nullptr, nullptr, 'C', "plant1", 0, 0, 1);
  return status;
}
