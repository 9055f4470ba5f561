// The model store through its C API: adding, reading back, changing and
// deleting every object kind, and refusing bad input without side effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "fixture.hpp"

using Store = ModelTest;

// Builds a three-column model in one call, with some of its arrays null. It reads every column
// attribute back, then checks that the constructor refuses bad arguments.
TEST_F(Store, NewModelFillsDefaultsForMissingArrays) {
  QVXmodel m = nullptr;
  const double ub[] = {1, 2, 3};
  char n0[] = "a", n2[] = "c";
  // The middle name is null and is expected to read back as an empty string, not as a null
  // pointer.
  char* names[] = {n0, nullptr, n2};
  ASSERT_EQ(QVXnewmodel(env, &m, "named", 3, nullptr, nullptr, ub, "CIB", names), 0);
  int ind[] = {0, 1, 2};
  double lb[3], u[3], obj[3];
  char types[3];
  char* got[3];
  ASSERT_EQ(QVXgetdblattrlist(m, "LB", 3, ind, lb), 0);
  ASSERT_EQ(QVXgetdblattrlist(m, "UB", 3, ind, u), 0);
  ASSERT_EQ(QVXgetdblattrlist(m, "Obj", 3, ind, obj), 0);
  ASSERT_EQ(QVXgetcharattrlist(m, "VType", 3, ind, types), 0);
  ASSERT_EQ(QVXgetstrattrlist(m, "VarName", 3, ind, got), 0);
  EXPECT_EQ(std::vector<double>(lb, lb + 3), std::vector<double>(3, 0.0));
  EXPECT_EQ(std::vector<double>(u, u + 3), std::vector<double>({1, 2, 3}));
  EXPECT_EQ(std::string(types, 3), "CIB");
  EXPECT_STREQ(got[0], "a");
  EXPECT_STREQ(got[1], "");
  EXPECT_STREQ(got[2], "c");
  char* name = nullptr;
  ASSERT_EQ(QVXgetstrattr(m, "ProbName", &name), 0);
  EXPECT_STREQ(name, "named");
  QVXfreemodel(m);
  // A negative column count is refused and the output handle stays null.
  EXPECT_EQ(QVXnewmodel(env, &m, "", -1, nullptr, nullptr, nullptr, nullptr, nullptr),
            QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(m, nullptr);
  // A type character outside the accepted set is refused, even for a single column.
  EXPECT_EQ(QVXnewmodel(env, &m, "", 1, nullptr, nullptr, nullptr, "X", nullptr),
            QVX_ERR_INVALID_ARGUMENT);
  // A null output pointer is refused, even for an empty model.
  EXPECT_EQ(QVXnewmodel(env, nullptr, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            QVX_ERR_INVALID_ARGUMENT);
}

// Builds a three-row matrix over five columns and reads it back both by rows and by columns, with
// entries sorted by index in each view.
TEST_F(Store, RowsAndColumnsReadBackSortedWithExplicitZeros) {
  add_columns(4);
  // Indices arrive unsorted as 3, 0, 2, and one coefficient is zero. The row reads back as (0,1),
  // (2,0), (3,3), keeping the zero as a stored entry.
  add_row({3, 0, 2}, {3.0, 1.0, 0.0}, 1, 5, "r0");
  add_row({}, {}, -1e20, 1e20, "empty");
  add_row({1}, {-2.5});
  // A new column with entries into existing rows, given in any order.
  const int rows[] = {2, 0};
  const double vals[] = {7, 8};
  // The new column 4 gets 8 in row 0 and 7 in row 2, placed after each row's existing entries.
  ASSERT_EQ(QVXaddvar(model, 2, rows, vals, 'I', "y", 1, -1, 1), 0);

  Sparse r = read_all(true);
  // Row 0 holds four entries, row 1 none and row 2 two, so the starts run 0, 4, 4, 6.
  EXPECT_EQ(r.beg, std::vector<int>({0, 4, 4, 6}));
  EXPECT_EQ(r.ind, std::vector<int>({0, 2, 3, 4, 1, 4}));
  EXPECT_EQ(r.val, std::vector<double>({1, 0, 3, 8, -2.5, 7}));

  // In the column view, columns 0 to 3 hold one entry each and column 4 holds two, in row order 0
  // then 2.
  Sparse c = read_all(false);
  EXPECT_EQ(c.beg, std::vector<int>({0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(c.ind, std::vector<int>({0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(c.val, std::vector<double>({1, -2.5, 0, 3, 8, 7}));
  // The explicit zero in row 0 counts in both totals, so entries and nonzeros are both 6.
  EXPECT_EQ(int_attr("NumEnts"), 6);
  EXPECT_EQ(int_attr("NumNZs"), 6);

  // A sub-range read has its own starts.
  int nnz = 0, beg[2], ind[8];
  double val[8];
  // Reads columns 3 and 4 (start 3, count 2). Column 3 has one entry and column 4 two, so nnz is 3
  // and the starts, relative to the range, are 0 and 1.
  ASSERT_EQ(QVXgetvars(model, &nnz, beg, ind, val, 3, 2), 0);
  EXPECT_EQ(nnz, 3);
  EXPECT_EQ(beg[0], 0);
  EXPECT_EQ(beg[1], 1);
  // An empty range starting exactly at the column count is allowed and reports no entries, with
  // null output arrays.
  ASSERT_EQ(QVXgetvars(model, &nnz, nullptr, nullptr, nullptr, 5, 0), 0);
  EXPECT_EQ(nnz, 0);
  // Columns 4 and 5 are requested but only 0 to 4 exist. Likewise, the next checks cover a
  // negative start and four rows out of three, and the count pointer itself is required.
  EXPECT_EQ(QVXgetvars(model, &nnz, nullptr, nullptr, nullptr, 4, 2), QVX_ERR_MODEL_INVALID_COL_IDX);
  EXPECT_EQ(QVXgetvars(model, &nnz, nullptr, nullptr, nullptr, -1, 1), QVX_ERR_MODEL_INVALID_COL_IDX);
  EXPECT_EQ(QVXgetconstrs(model, &nnz, nullptr, nullptr, nullptr, 0, 4), QVX_ERR_MODEL_INVALID_ROW_IDX);
  EXPECT_EQ(QVXgetconstrs(model, nullptr, nullptr, nullptr, nullptr, 0, 1), QVX_ERR_INVALID_ARGUMENT);
}

// Adds three rows in one call from start, index and value arrays, then checks their sides, layout
// and names.
TEST_F(Store, AddingManyRowsAtOnceHonoursStartsSidesAndNames) {
  add_columns(3);
  const int beg[] = {0, 2, 2};
  const int ind[] = {2, 0, 1};
  const double val[] = {1, 2, 3};
  char a[] = "a";
  char* names[] = {a, nullptr, nullptr};
  // Starts 0, 2, 2 split the entries so that row 0 gets columns 2 and 0, row 1 stays empty, and
  // row 2 gets column 1 up to the total count. Null sides and null names for rows 1 and 2 are
  // allowed.
  ASSERT_EQ(QVXaddrangeconstrs(model, 3, 3, beg, ind, val, nullptr, nullptr, names), 0);
  int idx[] = {0, 1, 2};
  double lhs[3], rhs[3];
  ASSERT_EQ(QVXgetdblattrlist(model, "LHS", 3, idx, lhs), 0);
  ASSERT_EQ(QVXgetdblattrlist(model, "RHS", 3, idx, rhs), 0);
  // With both side arrays null, every row is free, bounded by -1e20 and 1e20.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lhs[i], -1e20);
    EXPECT_EQ(rhs[i], 1e20);
  }
  Sparse r = read_all(true);
  // Row 0's columns come back sorted as 0, 2.
  EXPECT_EQ(r.beg, std::vector<int>({0, 2, 2, 3}));
  EXPECT_EQ(r.ind, std::vector<int>({0, 2, 1}));
  int found = -2;
  ASSERT_EQ(QVXgetconstrbyname(model, "a", &found), 0);
  EXPECT_EQ(found, 0);
  // Zero rows with a nonzero entry count and null arrays is accepted and adds nothing.
  EXPECT_EQ(QVXaddrangeconstrs(model, 0, 5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(int_attr("NumConstrs"), 3);
}

// Tries every kind of bad input on a two-column, one-row model. Each call must return its own
// error code, and the model's counts must be unchanged afterwards.
TEST_F(Store, BadInputIsRefusedAndChangesNothing) {
  add_columns(2);
  add_row({0, 1}, {1, 1});
  // A name of 256 characters is refused as too long.
  const std::string long_name(256, 'n');
  const char bad_utf8[] = "\xff\xfe";
  const char overlong[] = "\xc0\xaf";
  // out holds column 2, one past the last of two columns. out + 1 is the single index 2, used
  // below as a row, a matrix position and a Q column.
  const int good[] = {0, 1}, repeat[] = {1, 1}, out[] = {0, 2}, negative[] = {-1};
  // 1e20 counts as infinite, so it is refused as a coefficient or objective.
  const double ones[] = {1, 1}, nan[] = {NAN, 1}, huge[] = {1e20, 1};
  struct Case {
    const char* what;
    int status;
    int expected;
  };
  // Every call runs as the array is built, in order, against the same model. Since each is
  // expected to fail, each later case still sees the original two columns and one row, and the
  // counts checked after the loop show that no failure left a partial change.
  const Case cases[] = {
      {"row index out", QVXaddrangeconstr(model, 2, out, ones, "", 0, 1), QVX_ERR_MODEL_INVALID_COL_IDX},
      {"negative index", QVXaddrangeconstr(model, 1, negative, ones, "", 0, 1), QVX_ERR_MODEL_INVALID_COL_IDX},
      {"repeat", QVXaddrangeconstr(model, 2, repeat, ones, "", 0, 1), QVX_ERR_MODEL_INPUT_ERROR},
      {"nan coefficient", QVXaddrangeconstr(model, 2, good, nan, "", 0, 1), QVX_ERR_MODEL_INPUT_ERROR},
      {"infinite coefficient", QVXaddrangeconstr(model, 2, good, huge, "", 0, 1), QVX_ERR_MODEL_INPUT_ERROR},
      {"lower at +inf", QVXaddrangeconstr(model, 2, good, ones, "", 1e20, 1e20), QVX_ERR_MODEL_INPUT_ERROR},
      {"upper at -inf", QVXaddrangeconstr(model, 2, good, ones, "", -1e20, -1e21), QVX_ERR_MODEL_INPUT_ERROR},
      {"nan side", QVXaddrangeconstr(model, 2, good, ones, "", NAN, 1), QVX_ERR_MODEL_INPUT_ERROR},
      {"long row name", QVXaddrangeconstr(model, 2, good, ones, long_name.c_str(), 0, 1), QVX_ERR_MODEL_INVALID_ROW_NAME},
      {"bad utf-8", QVXaddrangeconstr(model, 2, good, ones, bad_utf8, 0, 1), QVX_ERR_MODEL_INVALID_ROW_NAME},
      {"overlong utf-8", QVXaddrangeconstr(model, 2, good, ones, overlong, 0, 1), QVX_ERR_MODEL_INVALID_ROW_NAME},
      {"negative count", QVXaddrangeconstr(model, -1, good, ones, "", 0, 1), QVX_ERR_INVALID_ARGUMENT},
      {"null arrays", QVXaddrangeconstr(model, 2, nullptr, ones, "", 0, 1), QVX_ERR_INVALID_ARGUMENT},
      {"var type 0", QVXaddvar(model, 0, nullptr, nullptr, 0, "", 0, 0, 1), QVX_ERR_INVALID_ARGUMENT},
      {"var type c", QVXaddvar(model, 0, nullptr, nullptr, 'c', "", 0, 0, 1), QVX_ERR_INVALID_ARGUMENT},
      {"var row out", QVXaddvar(model, 2, good, ones, 'C', "", 0, 0, 1), QVX_ERR_MODEL_INVALID_ROW_IDX},
      {"var infinite obj", QVXaddvar(model, 0, nullptr, nullptr, 'C', "", 1e20, 0, 1), QVX_ERR_MODEL_INPUT_ERROR},
      {"var long name", QVXaddvar(model, 0, nullptr, nullptr, 'C', long_name.c_str(), 0, 0, 1), QVX_ERR_MODEL_INVALID_COL_NAME},
      {"rows bad start", QVXaddrangeconstrs(model, 2, 2, repeat, good, ones, nullptr, nullptr, nullptr), QVX_ERR_INVALID_ARGUMENT},
      {"rows second bad", [&] {
         // Row 0 is valid and only the second row names column 5, yet the whole batch must be
         // refused without adding row 0.
         const int beg[] = {0, 1};
         const int ind[] = {0, 5};
         return QVXaddrangeconstrs(model, 2, 2, beg, ind, ones, nullptr, nullptr, nullptr);
       }(), QVX_ERR_MODEL_INVALID_COL_IDX},
      {"chgcoeffs row", QVXchgcoeffs(model, 1, out + 1, good, ones), QVX_ERR_MODEL_INVALID_ROW_IDX},
      {"chgcoeffs nan", QVXchgcoeffs(model, 1, good, good, nan), QVX_ERR_MODEL_INPUT_ERROR},
      {"psd dim 0", QVXaddpsdvar(model, 0, 0, nullptr, nullptr, ""), QVX_ERR_MODEL_INPUT_ERROR},
      {"psd position", QVXaddpsdvar(model, 1, 1, out + 1, ones, ""), QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX},
      {"sos type", [&] {
         // Type 3 is outside the accepted SOS types; members 0 and 1 would otherwise form a valid
         // set.
         const int types[] = {3}, beg[] = {0};
         return QVXaddsos(model, 1, 2, types, beg, good, nullptr);
       }(), QVX_ERR_MODEL_INVALID_SOS_TYPE},
      {"sos repeat", [&] {
         // Column 1 appears twice in one set.
         const int types[] = {1}, beg[] = {0};
         return QVXaddsos(model, 1, 2, types, beg, repeat, nullptr);
       }(), QVX_ERR_MODEL_INPUT_ERROR},
      {"indicator not binary", QVXaddgenconstrIndicator(model, "", 0, 1, 2, good, ones, '<', 1), QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX},
      {"q term column", QVXaddqpterms(model, 1, out + 1, good, ones), QVX_ERR_MODEL_INVALID_COL_IDX},
  };
  // The case label is streamed as the failure message, naming which input missed its expected
  // code.
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // After all the refused calls, the model is as built: two columns, one row with two entries, and
  // no SOS, PSD variables or Q terms.
  EXPECT_EQ(int_attr("NumVars"), 2);
  EXPECT_EQ(int_attr("NumConstrs"), 1);
  EXPECT_EQ(int_attr("NumSOS"), 0);
  EXPECT_EQ(int_attr("NumPsdVars"), 0);
  EXPECT_EQ(int_attr("NumEnts"), 2);
  int n = -1;
  // Null output arrays ask only for the number of Q terms.
  EXPECT_EQ(QVXgetq(model, &n, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(n, 0);
}

TEST_F(Store, CoefficientChangesSetOverwriteAndRemove) {
  add_columns(3);
  add_row({0, 2}, {1, 2});
  const int rows[] = {0, 0, 0, 0};
  const int cols[] = {1, 2, 1, 0};
  const double vals[] = {5, 6, 9, 0};  // (0,1) given twice: last wins; (0,0) removed
  // Starting from row 0 = {(0,1), (2,2)}, column 1 is set to 5 then 9, column 2 is overwritten
  // with 6, and column 0 is removed by the zero. Unlike an explicit zero given when a row is
  // added, a zero here deletes the entry.
  ASSERT_EQ(QVXchgcoeffs(model, 4, rows, cols, vals), 0);
  double v = -1;
  for (auto [col, want] : {std::pair{0, 0.0}, {1, 9.0}, {2, 6.0}}) {
    // An absent coefficient reads as 0 without error.
    ASSERT_EQ(QVXgetcoeff(model, 0, col, &v), 0);
    EXPECT_EQ(v, want);
  }
  Sparse r = read_all(true);
  EXPECT_EQ(r.ind, std::vector<int>({1, 2}));
  Sparse c = read_all(false);
  // Column 0 is now empty, so its start equals column 1's.
  EXPECT_EQ(c.beg, std::vector<int>({0, 0, 1, 2}));
  // Row 1 and column 3 do not exist, and a null output pointer is refused.
  EXPECT_EQ(QVXgetcoeff(model, 1, 0, &v), QVX_ERR_MODEL_INVALID_ROW_IDX);
  EXPECT_EQ(QVXgetcoeff(model, 0, 3, &v), QVX_ERR_MODEL_INVALID_COL_IDX);
  EXPECT_EQ(QVXgetcoeff(model, 0, 0, nullptr), QVX_ERR_INVALID_ARGUMENT);
}

// Sets up a row, Q terms, an SOS set and an indicator over five columns, then deletes columns and
// checks that every stored column index is renumbered.
TEST_F(Store, DeletingColumnsRenumbersEveryReference) {
  add_columns(5);
  add_row({0, 1, 2, 3, 4}, {1, 2, 3, 4, 5});
  const int qr[] = {0, 1, 4}, qc[] = {4, 1, 2};
  const double qv[] = {1, 2, 3};
  // The Q terms are (0,4), (1,1) and (4,2); after columns 0 and 1 go, only (4,2) keeps both ends.
  ASSERT_EQ(QVXaddqpterms(model, 3, qr, qc, qv), 0);
  const int types[] = {1}, beg[] = {0}, members[] = {3, 1, 4};
  // Weights are null. The read-back below shows they default to 1, 2, 3 by position, so member 3
  // weighs 1, member 1 weighs 2 and member 4 weighs 3.
  ASSERT_EQ(QVXaddsos(model, 1, 3, types, beg, members, nullptr), 0);
  const char binary = 'B';
  const int bin[] = {2};
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 1, bin, &binary), 0);
  const int gind[] = {4, 0};
  const double gval[] = {1, 1};
  ASSERT_EQ(QVXaddgenconstrIndicator(model, "g", 2, 1, 2, gind, gval, '<', 3), 0);

  const int binary_col[] = {2};
  // Column 2 is the indicator's binary column, so deleting it is refused and the count stays 5.
  EXPECT_EQ(QVXdelvars(model, 1, binary_col), QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX);
  EXPECT_EQ(int_attr("NumVars"), 5);

  const int gone[] = {1, 0, 1};  // a repeat counts once
  // Columns 0 and 1 go, and old columns 2, 3, 4 become 0, 1, 2. Every check below applies this
  // mapping.
  ASSERT_EQ(QVXdelvars(model, 3, gone), 0);
  EXPECT_EQ(int_attr("NumVars"), 3);
  Sparse r = read_all(true);
  EXPECT_EQ(r.ind, std::vector<int>({0, 1, 2}));
  EXPECT_EQ(r.val, std::vector<double>({3, 4, 5}));
  int idx = -1;
  // Lookup by name follows the renumbering. A deleted column's name is no longer found and gives
  // -1 with a success status.
  ASSERT_EQ(QVXgetvarbyname(model, "x4", &idx), 0);
  EXPECT_EQ(idx, 2);
  ASSERT_EQ(QVXgetvarbyname(model, "x0", &idx), 0);
  EXPECT_EQ(idx, -1);

  int n = 0, rows[3], cols[3];
  double vals[3];
  // The first call with null arrays gets the size and the second fills caller buffers. The SOS and
  // indicator reads below use the same two steps.
  ASSERT_EQ(QVXgetq(model, &n, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(n, 1);  // only (4, 2) survives
  ASSERT_EQ(QVXgetq(model, &n, rows, cols, vals), 0);
  // (4,2) is renumbered to (2,0).
  EXPECT_EQ(rows[0], 2);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(vals[0], 3);

  int nnz = 0, stype, sbeg, sind[3];
  double sw[3];
  ASSERT_EQ(QVXgetsos(model, &nnz, &stype, &sbeg, nullptr, nullptr, 0, 1), 0);
  // Member 1 was deleted, leaving old members 3 and 4, now numbered 1 and 2.
  ASSERT_EQ(nnz, 2);
  ASSERT_EQ(QVXgetsos(model, &nnz, &stype, &sbeg, sind, sw, 0, 1), 0);
  EXPECT_EQ(sind[0], 1);
  EXPECT_EQ(sind[1], 2);
  EXPECT_EQ(sw[0], 1);  // weights stay with their members
  EXPECT_EQ(sw[1], 3);

  int binvar = -1, binval = -1, gnnz = 0, gi[2];
  double gv[2], rhs = 0;
  char sense = 0;
  ASSERT_EQ(QVXgetgenconstrIndicator(model, 0, &binvar, &binval, &gnnz, nullptr, nullptr, &sense, &rhs), 0);
  EXPECT_EQ(gnnz, 1);
  ASSERT_EQ(QVXgetgenconstrIndicator(model, 0, &binvar, &binval, &gnnz, gi, gv, &sense, &rhs), 0);
  // Binary column 2 became 0. Of the terms x4 and x0, x0 was deleted and x4 became column 2.
  EXPECT_EQ(binvar, 0);
  EXPECT_EQ(binval, 1);
  EXPECT_EQ(gi[0], 2);
  EXPECT_EQ(sense, '<');
  EXPECT_EQ(rhs, 3);
}

// Deletes rows, SOS sets and indicators, and checks that each kind renumbers only its own indices.
TEST_F(Store, DeletingRowsSosAndIndicatorsRenumbersOnlyTheirKind) {
  add_columns(2);
  // Row i has coefficient i in column 0 and is named r0 to r3.
  for (int i = 0; i < 4; ++i) add_row({0}, {double(i)}, -1e20, 1e20, ("r" + std::to_string(i)).c_str());
  const int types[] = {1, 2, 1}, beg[] = {0, 1, 2}, members[] = {0, 1, 0};
  // Three one-member sets: {0} of type 1, {1} of type 2, and {0} of type 1.
  ASSERT_EQ(QVXaddsos(model, 3, 3, types, beg, members, nullptr), 0);
  const char b = 'B';
  const int col1[] = {1};
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 1, col1, &b), 0);
  // Three indicators on binary column 1 with value 0 and no terms.
  for (const char* g : {"g0", "g1", "g2"})
    ASSERT_EQ(QVXaddgenconstrIndicator(model, g, 1, 0, 0, nullptr, nullptr, '=', 0), 0);

  const int rows[] = {2, 0};
  // Deleting rows 2 and 0 leaves r1 and r3 at indices 0 and 1, with values 1 and 3.
  ASSERT_EQ(QVXdelconstrs(model, 2, rows), 0);
  const int sos[] = {1};
  // Removing the type-2 set leaves two sets, both of type 1.
  ASSERT_EQ(QVXdelsos(model, 1, sos), 0);
  const int gens[] = {0, 2};
  // Only g1 remains, now at index 0.
  ASSERT_EQ(QVXdelgenconstrs(model, 2, gens), 0);

  EXPECT_EQ(int_attr("NumConstrs"), 2);
  EXPECT_EQ(int_attr("NumSOS"), 2);
  EXPECT_EQ(int_attr("NumGenConstrs"), 1);
  EXPECT_EQ(int_attr("NumVars"), 2);
  Sparse r = read_all(true);
  EXPECT_EQ(r.val, std::vector<double>({1, 3}));
  int idx;
  ASSERT_EQ(QVXgetconstrbyname(model, "r3", &idx), 0);
  EXPECT_EQ(idx, 1);
  int all[] = {0, 1};
  int stypes[2], sbeg[2], nnz;
  ASSERT_EQ(QVXgetsos(model, &nnz, stypes, sbeg, nullptr, nullptr, 0, 2), 0);
  EXPECT_EQ(stypes[0], 1);
  EXPECT_EQ(stypes[1], 1);
  char* gname = nullptr;
  ASSERT_EQ(QVXgetstrattrlist(model, "GenConstrName", 1, all, &gname), 0);
  EXPECT_STREQ(gname, "g1");
  // all + 1 is the single index 1, so this removes r3 and leaves one row.
  EXPECT_EQ(QVXdelconstrs(model, 1, all + 1 + 0), 0);
  const int bad[] = {5};
  // Index 5 is out of range for every kind, and each kind reports its own error code. An empty
  // deletion with a null array succeeds.
  EXPECT_EQ(QVXdelconstrs(model, 1, bad), QVX_ERR_MODEL_INVALID_ROW_IDX);
  EXPECT_EQ(QVXdelsos(model, 1, bad), QVX_ERR_MODEL_INVALID_SOS_IDX);
  EXPECT_EQ(QVXdelgenconstrs(model, 1, bad), QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX);
  EXPECT_EQ(QVXdelvars(model, 1, bad), QVX_ERR_MODEL_INVALID_COL_IDX);
  EXPECT_EQ(QVXdelvars(model, 0, nullptr), 0);
}

// Checks name lookup with duplicates, missing names and deletions.
TEST_F(Store, NameLookupFindsTheLowestIndex) {
  add_columns(3);
  const int both[] = {0, 2};
  char d[] = "dup";
  char* names[] = {d, d};
  // Columns 0 and 2 both get the name dup, so the lowest index, 0, wins.
  ASSERT_EQ(QVXsetstrattrlist(model, "VarName", 2, both, names), 0);
  int idx = -5;
  ASSERT_EQ(QVXgetvarbyname(model, "dup", &idx), 0);
  EXPECT_EQ(idx, 0);
  // The empty name is not found, and the lookup returns -1 with a success status.
  ASSERT_EQ(QVXgetvarbyname(model, "", &idx), 0);
  EXPECT_EQ(idx, -1);
  ASSERT_EQ(QVXgetvarbyname(model, "x1", &idx), 0);
  EXPECT_EQ(idx, 1);
  // A third dup at index 3 does not displace index 0.
  ASSERT_EQ(QVXaddvar(model, 0, nullptr, nullptr, 'C', "dup", 0, 0, 1), 0);
  ASSERT_EQ(QVXgetvarbyname(model, "dup", &idx), 0);
  EXPECT_EQ(idx, 0);
  const int first[] = {0};
  // Once column 0 is gone, old column 2, now at index 1, is the lowest dup.
  ASSERT_EQ(QVXdelvars(model, 1, first), 0);
  ASSERT_EQ(QVXgetvarbyname(model, "dup", &idx), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(QVXgetvarbyname(model, nullptr, &idx), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetvarbyname(model, "dup", nullptr), QVX_ERR_INVALID_ARGUMENT);
}

// Unnamed objects keep no name of their own until one is named; the names of
// later and earlier objects line up all the same.
TEST_F(Store, NamesOfUnnamedAndNamedObjectsLineUp) {
  // Reads one string attribute for indices 0 to n-1 and copies each into std::string, so every
  // returned pointer must be a readable string.
  auto names = [&](const char* attr, int n) {
    std::vector<int> ind(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) ind[size_t(k)] = k;
    std::vector<char*> got(static_cast<size_t>(n));
    EXPECT_EQ(QVXgetstrattrlist(model, attr, n, ind.data(), got.data()), 0);
    return std::vector<std::string>(got.begin(), got.end());
  };
  // Three columns, the first with a null name and the others with an empty one; both forms read
  // back as empty.
  for (int j = 0; j < 3; ++j) var('C', 0, 0, 1, j == 0 ? nullptr : "");
  add_row({0}, {1.0});
  add_row({1}, {1.0});
  EXPECT_EQ(names("VarName", 3), std::vector<std::string>(3, ""));
  const int second[] = {1};
  char late[] = "late";
  char* one[] = {late};
  // Naming column 1 afterwards must not shift the names of columns 0 and 2.
  ASSERT_EQ(QVXsetstrattrlist(model, "VarName", 1, second, one), 0);
  var('C', 0, 0, 1, "last");
  add_row({2}, {1.0}, -1e20, 1e20, "r2");
  EXPECT_EQ(names("VarName", 4), std::vector<std::string>({"", "late", "", "last"}));
  EXPECT_EQ(names("ConstrName", 3), std::vector<std::string>({"", "", "r2"}));
  const int first[] = {0};
  // Deleting the first column and the first row shifts the remaining names down by one, so last is
  // found at 2 and r2 at 1.
  ASSERT_EQ(QVXdelvars(model, 1, first), 0);
  ASSERT_EQ(QVXdelconstrs(model, 1, first), 0);
  EXPECT_EQ(names("VarName", 3), std::vector<std::string>({"late", "", "last"}));
  EXPECT_EQ(names("ConstrName", 2), std::vector<std::string>({"", "r2"}));
  int idx = -5;
  ASSERT_EQ(QVXgetvarbyname(model, "last", &idx), 0);
  EXPECT_EQ(idx, 2);
  ASSERT_EQ(QVXgetconstrbyname(model, "r2", &idx), 0);
  EXPECT_EQ(idx, 1);
}

// Checks that a copied model shares no data with the original.
TEST_F(Store, CopiesAreDeepAndIndependent) {
  add_columns(2);
  add_row({0, 1}, {1, 2}, 0, 4, "c");
  const double start[] = {1.5};
  const int first[] = {0};
  ASSERT_EQ(QVXsetdblattrlist(model, "Start", 1, first, start), 0);
  // The copy is made after Start is set, so it carries that value as well as the rows and columns.
  QVXmodel copy = QVXcopymodel(model);
  ASSERT_NE(copy, nullptr);
  // Deleting from the original after copying must not reach the copy.
  ASSERT_EQ(QVXdelvars(model, 1, first), 0);
  int n = 0;
  ASSERT_EQ(QVXgetintattr(copy, "NumVars", &n), 0);
  EXPECT_EQ(n, 2);
  double s = 0;
  ASSERT_EQ(QVXgetdblattrlist(copy, "Start", 1, first, &s), 0);
  EXPECT_EQ(s, 1.5);
  double v = 0;
  ASSERT_EQ(QVXgetcoeff(copy, 0, 1, &v), 0);
  EXPECT_EQ(v, 2);
  // The copy gets an environment of its own.
  EXPECT_NE(QVXgetenv(copy), QVXgetenv(model));
  QVXfreemodel(copy);
  // Copying a freed handle returns null, as does copying a null handle.
  EXPECT_EQ(QVXcopymodel(copy), nullptr);
  EXPECT_EQ(QVXcopymodel(nullptr), nullptr);
}

TEST_F(Store, FreedModelHandlesAreRefusedEverywhere) {
  QVXmodel m = nullptr;
  ASSERT_EQ(QVXnewmodel(env, &m, "", 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(QVXfreemodel(m), 0);
  int v;
  double d;
  const int idx[] = {0};
  // A second free of the same handle is refused.
  EXPECT_EQ(QVXfreemodel(m), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXaddvar(m, 0, nullptr, nullptr, 'C', "", 0, 0, 1), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetintattr(m, "NumVars", &v), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetdblattrlist(m, "X", 1, idx, &d), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXreset(m, 0), QVX_ERR_INVALID_ARGUMENT);
  // A live model with reset argument 2 is also refused.
  EXPECT_EQ(QVXreset(model, 2), QVX_ERR_INVALID_ARGUMENT);
  // An environment handle passed as a model is refused.
  EXPECT_EQ(QVXgetintattr(reinterpret_cast<QVXmodel>(env), "NumVars", &v), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXgetintattr(nullptr, "NumVars", &v), QVX_ERR_INVALID_ARGUMENT);
}

TEST_F(Store, PsdObjectsAndPsdRows) {
  add_columns(1);
  const int pos[] = {1, 0, 3};
  const double val[] = {2, 1, 0};  // the zero is dropped
  // A dimension-2 PSD variable accepts positions 0 to 3, while 4 is refused below, and position 1
  // was refused for dimension 1 earlier.
  ASSERT_EQ(QVXaddpsdvar(model, 2, 3, pos, val, "X"), 0);
  const int lin[] = {0};
  const double lval[] = {1};
  const int vars[] = {0}, pbeg[] = {0}, pind[] = {0, 3};
  const double pval[] = {1, 1};
  // One row combining x0 with positions 0 and 3 of X, fixed at 1. It counts both as a PSD row and
  // as an ordinary row.
  ASSERT_EQ(QVXaddrangepsdconstr(model, 1, 1, 2, lin, lval, vars, pbeg, pind, pval, "trace", 1, 1), 0);
  EXPECT_EQ(int_attr("NumPsdVars"), 1);
  EXPECT_EQ(int_attr("NumPsdConstrs"), 1);
  EXPECT_EQ(int_attr("NumConstrs"), 1);
  const int bad_var[] = {1};
  // PSD variable 1 does not exist.
  EXPECT_EQ(QVXaddrangepsdconstr(model, 0, 1, 2, nullptr, nullptr, bad_var, pbeg, pind, pval, "", 0, 1),
            QVX_ERR_MODEL_INVALID_SYM_MAT_IDX);
  const int twice[] = {0, 0}, tbeg[] = {0, 1};
  // Two PSD blocks naming the same variable 0 are refused.
  EXPECT_EQ(QVXaddrangepsdconstr(model, 0, 2, 2, nullptr, nullptr, twice, tbeg, pind, pval, "", 0, 1),
            QVX_ERR_MODEL_INPUT_ERROR);
  const int outside[] = {4};
  EXPECT_EQ(QVXaddrangepsdconstr(model, 0, 1, 1, nullptr, nullptr, vars, pbeg, outside, pval, "", 0, 1),
            QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX);
  // The three refused rows added nothing.
  EXPECT_EQ(int_attr("NumConstrs"), 1);
  const int row0[] = {0};
  // Deleting ordinary row 0 also removes the PSD row, since both share one row index.
  ASSERT_EQ(QVXdelconstrs(model, 1, row0), 0);
  EXPECT_EQ(int_attr("NumPsdConstrs"), 0);
}

// Rows that grow in place: a new column with entries in existing rows
// (column generation) or coefficients added by QVXchgcoeffs, here in
// descending column order so that each lands at the front of its row. The
// sizes straddle the point where the row store reclaims the room left by
// moved rows; every row must read back whole.
enum class Growth { kAddVar, kChgCoeffs };

class RowGrowth : public ModelTest,
                  public ::testing::WithParamInterface<std::tuple<Growth, int>> {};

TEST_P(RowGrowth, EveryRowReadsBackWhole) {
  const auto [growth, num_rows] = GetParam();
  const int num_cols = 6;
  // Gives each cell a distinct value while rows stay below 10000; for example, row 2, column 3
  // gives 30003.
  auto value = [](int row, int col) { return 1 + row + 10000.0 * col; };
  add_columns(1);
  for (int i = 0; i < num_rows; ++i) add_row({0}, {value(i, 0)});
  // rows holds 0 to num_rows-1, so each call touches every row. cols is filled only in the
  // coefficient branch.
  std::vector<int> rows(size_t(num_rows), 0), cols(size_t(num_rows), 0);
  std::vector<double> vals(static_cast<size_t>(num_rows));
  for (int i = 0; i < num_rows; ++i) rows[size_t(i)] = i;
  if (growth == Growth::kAddVar) {
    for (int j = 1; j < num_cols; ++j) {
      for (int i = 0; i < num_rows; ++i) vals[size_t(i)] = value(i, j);
      // Each new column adds one entry at the end of every row.
      ASSERT_EQ(QVXaddvar(model, num_rows, rows.data(), vals.data(), 'C', nullptr, 0, 0, 1), 0);
    }
  } else {
    // Columns 1 to 5 are created empty so that coefficients can then be placed into them.
    add_columns(num_cols - 1);
    for (int j = num_cols - 1; j >= 1; --j) {
      for (int i = 0; i < num_rows; ++i) {
        cols[size_t(i)] = j;
        vals[size_t(i)] = value(i, j);
      }
      ASSERT_EQ(QVXchgcoeffs(model, num_rows, rows.data(), cols.data(), vals.data()), 0);
    }
  }
  Sparse r = read_all(true);
  // The total size is checked first so the indexed reads below stay in bounds. Each row must hold
  // six entries, so 2000 rows give 12000.
  ASSERT_EQ(r.ind.size(), size_t(num_rows) * num_cols);
  for (int i = 0; i < num_rows; ++i) {
    SCOPED_TRACE(i);
    // Row i starts at 6i and holds columns 0 to 5 in order, with the values value() gives.
    ASSERT_EQ(r.beg[size_t(i)], i * num_cols);
    for (int j = 0; j < num_cols; ++j) {
      const size_t k = size_t(i * num_cols + j);
      ASSERT_EQ(r.ind[k], j);
      ASSERT_EQ(r.val[k], value(i, j));
    }
  }
}

// Two growth modes times six row counts give twelve instances.
INSTANTIATE_TEST_SUITE_P(
    AroundCompaction, RowGrowth,
    ::testing::Combine(::testing::Values(Growth::kAddVar, Growth::kChgCoeffs),
                       ::testing::Values(1, 300, 1023, 1024, 1025, 2000)),
    [](const ::testing::TestParamInfo<std::tuple<Growth, int>>& info) {
      // Names each instance from its mode and row count, for example chgcoeffs_1024.
      return std::string(std::get<0>(info.param) == Growth::kAddVar ? "addvar_" : "chgcoeffs_") +
             std::to_string(std::get<1>(info.param));
    });
