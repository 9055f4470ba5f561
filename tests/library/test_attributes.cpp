// Attributes: the table, typed access by form, writability, value rules and
// the answers before any solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixture.hpp"

using Attributes = ModelTest;

namespace {
// One entry per attribute, holding the table's name, type code, kind code and writable flag.
struct AttrRow {
  const char* name;
  int type, kind, writable;
};
// Expanding the attribute X-macro with ROW keeps the first four fields of each entry and drops
// data and desc, so this array follows the library's own table entry for entry.
const AttrRow kTable[] = {
#define ROW(name, type, kind, writable, data, desc) {name, QVX_TYPE_##type, QVX_KIND_##kind, writable},
    QVX_ATTRIBUTE_TABLE(ROW)
#undef ROW
};
}  // namespace

TEST_F(Attributes, InfoReportsTypeKindAndWritability) {
  // 62 = 26 int + 24 double + 9 string + 1 char + 2 matrix, matching the per-type counts checked
  // below.
  ASSERT_EQ(sizeof kTable / sizeof kTable[0], 62u);
  std::map<int, int> per_type;
  int writable_count = 0;
  for (const AttrRow& a : kTable) {
    int type = -1, kind = -1, writable = -1;
    ASSERT_EQ(QVXgetattrinfo(model, a.name, &type, &kind, &writable), 0) << a.name;
    EXPECT_EQ(type, a.type) << a.name;
    EXPECT_EQ(kind, a.kind) << a.name;
    EXPECT_EQ(writable, a.writable) << a.name;
    ++per_type[type];
    writable_count += writable;
  }
  EXPECT_EQ(per_type[QVX_TYPE_INT], 26);
  EXPECT_EQ(per_type[QVX_TYPE_DOUBLE], 24);
  EXPECT_EQ(per_type[QVX_TYPE_STRING], 9);
  EXPECT_EQ(per_type[QVX_TYPE_CHAR], 1);
  EXPECT_EQ(per_type[QVX_TYPE_MATRIX], 2);
  EXPECT_EQ(writable_count, 22);  // 18 writable attributes and 4 of their aliases
  // Names are matched case-sensitively, so the lower-case spelling is unknown.
  EXPECT_EQ(QVXgetattrinfo(model, "numvars", nullptr, nullptr, nullptr), QVX_ERR_MODEL_INVALID_ATTR_NAME);
  EXPECT_EQ(QVXgetattrinfo(model, "NumVars", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(QVXgetattrinfo(model, nullptr, nullptr, nullptr, nullptr), QVX_ERR_INVALID_ARGUMENT);
}

TEST_F(Attributes, EveryReadOnlyAttributeRefusesWritesWithItsTypeCode) {
  // One column and one row make index 0 valid for column and row lists.
  add_columns(1);
  add_row({0}, {1});
  const int zero[] = {0};
  const double d = 1;
  const int i = 1;
  for (const AttrRow& a : kTable) {
    if (a.writable) continue;
    SCOPED_TRACE(a.name);
    // Model-level attributes go through the scalar setter; all others go through the one-element
    // list form on index 0.
    const bool model_level = a.kind == QVX_KIND_MODEL;
    int status = 0, expected = 0;
    switch (a.type) {
      case QVX_TYPE_INT:
        status = model_level ? QVXsetintattr(model, a.name, 1) : QVXsetintattrlist(model, a.name, 1, zero, &i);
        expected = QVX_ERR_MODEL_INVALID_INT_ATTR;
        break;
      case QVX_TYPE_DOUBLE:
        status = model_level ? QVXsetdblattr(model, a.name, 1) : QVXsetdblattrlist(model, a.name, 1, zero, &d);
        expected = QVX_ERR_MODEL_INVALID_REAL_ATTR;
        break;
      case QVX_TYPE_MATRIX: {
        const int beg[] = {0}, one[] = {1};
        // This writes a single 1 x 1 block with no entries; beg, rows and cols come from these
        // one-element arrays.
        status = QVXsetmatattrlist(model, a.name, 1, zero, 0, beg, one, one, nullptr, nullptr);
        expected = QVX_ERR_MODEL_INVALID_MAT_ATTR;
        break;
      }
      default:
        // Reaching here means the table has a read-only string or char attribute, which the test
        // does not expect.
        FAIL() << "every string and char attribute is writable";
    }
    EXPECT_EQ(status, expected);
  }
}

TEST_F(Attributes, TypedCallsServeOnlyTheirTypeAndForm) {
  add_columns(1);
  const int zero[] = {0};
  int i;
  double d;
  char c;
  char* s;
  struct Case {
    const char* what;
    int status, expected;
  };
  // Each call runs while the array is built, so all statuses are taken before any is checked. With
  // one column and no rows, index 1 is out of range for columns and index 0 is out of range for
  // rows.
  const Case cases[] = {
      {"int call on a double", QVXgetintattr(model, "ObjConst", &i), QVX_ERR_MODEL_INVALID_INT_ATTR},
      {"int call on a per-variable int", QVXgetintattr(model, "IsInteger", &i), QVX_ERR_MODEL_INVALID_INT_ATTR},
      {"int list on a model int", QVXgetintattrlist(model, "NumVars", 1, zero, &i), QVX_ERR_MODEL_INVALID_INT_ATTR},
      {"double call on LB", QVXgetdblattr(model, "LB", &d), QVX_ERR_MODEL_INVALID_REAL_ATTR},
      {"double list on ObjConst", QVXgetdblattrlist(model, "ObjConst", 1, zero, &d), QVX_ERR_MODEL_INVALID_REAL_ATTR},
      {"char list on a string", QVXgetcharattrlist(model, "VarName", 1, zero, &c), QVX_ERR_MODEL_INVALID_CHAR_ATTR},
      {"string call on VarName", QVXgetstrattr(model, "VarName", &s), QVX_ERR_MODEL_INVALID_STR_ATTR},
      {"string list on ProbName", QVXgetstrattrlist(model, "ProbName", 1, zero, &s), QVX_ERR_MODEL_INVALID_STR_ATTR},
      {"unknown name", QVXgetintattr(model, "NoSuch", &i), QVX_ERR_MODEL_INVALID_ATTR_NAME},
      {"wrong case", QVXgetintattr(model, "numvars", &i), QVX_ERR_MODEL_INVALID_ATTR_NAME},
      {"index out of range", QVXgetdblattrlist(model, "LB", 1, &(const int&)1, &d), QVX_ERR_MODEL_INVALID_COL_IDX},
      {"row kind index", QVXgetdblattrlist(model, "LHS", 1, zero, &d), QVX_ERR_MODEL_INVALID_ROW_IDX},
      {"psd kind index", QVXgetintattrlist(model, "Dim", 1, zero, &i), QVX_ERR_MODEL_INVALID_SYM_MAT_IDX},
      {"general kind index", QVXgetintattrlist(model, "GenConstrType", 1, zero, &i), QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX},
      {"negative count", QVXgetdblattrlist(model, "LB", -1, zero, &d), QVX_ERR_INVALID_ARGUMENT},
      {"null values", QVXgetdblattrlist(model, "LB", 1, zero, nullptr), QVX_ERR_INVALID_ARGUMENT},
      {"null out", QVXgetintattr(model, "NumVars", nullptr), QVX_ERR_INVALID_ARGUMENT},
  };
  for (const Case& k : cases) EXPECT_EQ(k.status, k.expected) << k.what;
  // n = 0 needs no arrays.
  EXPECT_EQ(QVXgetdblattrlist(model, "LB", 0, nullptr, nullptr), 0);
}

TEST_F(Attributes, ListReadsAndWritesFollowTheIndexOrder) {
  add_columns(3);
  const int ind[] = {2, 0, 2};  // 2 twice: written twice in order, the last wins
  const double ub[] = {5, 6, 7};
  ASSERT_EQ(QVXsetdblattrlist(model, "UB", 3, ind, ub), 0);
  double got[3];
  ASSERT_EQ(QVXgetdblattrlist(model, "UB", 3, ind, got), 0);
  // Reads return values position by position, so index 2 appears twice, both times with its final
  // value 7.
  EXPECT_EQ(std::vector<double>(got, got + 3), std::vector<double>({7, 6, 7}));

  const char types[] = {'B', 'S', 'N'};
  const int all[] = {0, 1, 2};
  ASSERT_EQ(QVXsetcharattrlist(model, "VType", 3, all, types), 0);
  int isint[3];
  // B and N count as integer and S does not, giving {1, 0, 1}.
  ASSERT_EQ(QVXgetintattrlist(model, "IsInteger", 3, all, isint), 0);
  EXPECT_EQ(std::vector<int>(isint, isint + 3), std::vector<int>({1, 0, 1}));
  const char bad[] = {'C', 'X'};
  // 'X' is not a type code, so the two-element write fails as a whole.
  EXPECT_EQ(QVXsetcharattrlist(model, "VType", 2, all, bad), QVX_ERR_INVALID_ARGUMENT);
  char now;
  ASSERT_EQ(QVXgetcharattrlist(model, "VType", 1, all, &now), 0);
  EXPECT_EQ(now, 'B');  // nothing of a refused write is applied

  struct Case {
    const char* name;
    double value;
    int expected;
  };
  // Every case writes column 0 in order, so each refused value leaves the last accepted one in
  // place. That is why Start still reads as undefined after the NAN and INFINITY cases.
  const Case values[] = {
      {"LB", -1e30, 0}, {"LB", 1e20, QVX_ERR_MODEL_INPUT_ERROR}, {"LB", NAN, QVX_ERR_MODEL_INPUT_ERROR},
      {"UB", 1e30, 0},  {"UB", -1e20, QVX_ERR_MODEL_INPUT_ERROR}, {"Obj", 1e20, QVX_ERR_MODEL_INPUT_ERROR},
      {"Obj", -3.5, 0}, {"Start", QVX_UNDEFINED, 0}, {"Start", NAN, QVX_ERR_MODEL_INPUT_ERROR},
      {"Start", INFINITY, QVX_ERR_MODEL_INPUT_ERROR},
  };
  for (const Case& c : values)
    EXPECT_EQ(QVXsetdblattrlist(model, c.name, 1, all, &c.value), c.expected) << c.name << " " << c.value;

  double start;
  ASSERT_EQ(QVXgetdblattrlist(model, "Start", 1, all, &start), 0);
  EXPECT_EQ(start, QVX_UNDEFINED);
}

TEST_F(Attributes, RowAndPsdRowAttributesShareData) {
  add_columns(1);
  add_row({0}, {1}, 1, 2, "first");
  const int zero[] = {0};
  const double lhs = -4;
  // PsdCLHS and LHS reach the same row data, so a write through one reads back through the other.
  // The same holds for PsdCName and ConstrName below, and lookup by name follows the rename.
  ASSERT_EQ(QVXsetdblattrlist(model, "PsdCLHS", 1, zero, &lhs), 0);
  double got = 0;
  ASSERT_EQ(QVXgetdblattrlist(model, "LHS", 1, zero, &got), 0);
  EXPECT_EQ(got, -4);
  char renamed[] = "second";
  char* names[] = {renamed};
  ASSERT_EQ(QVXsetstrattrlist(model, "PsdCName", 1, zero, names), 0);
  char* read = nullptr;
  ASSERT_EQ(QVXgetstrattrlist(model, "ConstrName", 1, zero, &read), 0);
  EXPECT_STREQ(read, "second");
  int idx = -1;
  ASSERT_EQ(QVXgetconstrbyname(model, "second", &idx), 0);
  EXPECT_EQ(idx, 0);
  char bad[] = "\xed\xa0\x80";  // an encoded surrogate is not UTF-8
  char* bad_names[] = {bad};
  // RowName and ColName reject the invalid UTF-8, each with its own error code.
  EXPECT_EQ(QVXsetstrattrlist(model, "RowName", 1, zero, bad_names), QVX_ERR_MODEL_INVALID_ROW_NAME);
  EXPECT_EQ(QVXsetstrattrlist(model, "ColName", 1, zero, bad_names), QVX_ERR_MODEL_INVALID_COL_NAME);
  char* null_name[] = {nullptr};
  // A null name is accepted and reads back as the empty string.
  ASSERT_EQ(QVXsetstrattrlist(model, "ColName", 1, zero, null_name), 0);
  ASSERT_EQ(QVXgetstrattrlist(model, "ColName", 1, zero, &read), 0);
  EXPECT_STREQ(read, "");
}

TEST_F(Attributes, ModelLevelWritesCheckTheirValues) {
  // A new model minimises, with ModelSense 1 and MinSense 1; after ModelSense is set to -1,
  // MinSense reads 0.
  EXPECT_EQ(int_attr("ModelSense"), 1);
  EXPECT_EQ(int_attr("MinSense"), 1);
  ASSERT_EQ(QVXsetintattr(model, "ModelSense", -1), 0);
  EXPECT_EQ(int_attr("MinSense"), 0);
  EXPECT_EQ(QVXsetintattr(model, "ModelSense", 0), QVX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(QVXsetintattr(model, "NumVars", 3), QVX_ERR_MODEL_INVALID_INT_ATTR);
  // ObjCon is another name for ObjConst, as ModelName is for ProbName below.
  ASSERT_EQ(QVXsetdblattr(model, "ObjCon", 2.5), 0);
  double c = 0;
  ASSERT_EQ(QVXgetdblattr(model, "ObjConst", &c), 0);
  EXPECT_EQ(c, 2.5);
  EXPECT_EQ(QVXsetdblattr(model, "ObjConst", 1e20), QVX_ERR_MODEL_INPUT_ERROR);
  EXPECT_EQ(QVXsetdblattr(model, "ObjConst", NAN), QVX_ERR_MODEL_INPUT_ERROR);
  ASSERT_EQ(QVXsetstrattr(model, "ModelName", "diet"), 0);
  char* name = nullptr;
  ASSERT_EQ(QVXgetstrattr(model, "ProbName", &name), 0);
  EXPECT_STREQ(name, "diet");
  ASSERT_EQ(QVXsetstrattr(model, "ProbName", nullptr), 0);
  ASSERT_EQ(QVXgetstrattr(model, "ProbName", &name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(QVXsetstrattr(model, "ProbName", std::string(300, 'a').c_str()), QVX_ERR_INVALID_ARGUMENT);
}

TEST_F(Attributes, SolutionAttributesBeforeAnySolve) {
  add_columns(2);
  add_row({0, 1}, {1, 1});
  // Before a solve, the status flags, iteration counts and times read as 0, while objective
  // values, solution vectors, basis and IIS reads fail with their no-solution codes.
  for (const char* zero : {"Status", "HasSolution", "HasPrimalRay", "HasDualRay", "SPX/NumIters", "IPM/NumIters"})
    EXPECT_EQ(int_attr(zero), 0) << zero;
  for (const char* zero : {"PresolverTime", "SolverTime", "SolutionTime"}) {
    double t = -1;
    EXPECT_EQ(QVXgetdblattr(model, zero, &t), 0);
    EXPECT_EQ(t, 0);
  }
  double d;
  for (const char* none : {"ObjVal", "PrimalObjVal", "DualObjVal", "MIP/GapAbs", "MIP/GapRel"})
    EXPECT_EQ(QVXgetdblattr(model, none, &d), QVX_ERR_NO_SOLN) << none;
  const int zero[] = {0};
  int i;
  for (const char* none : {"X", "PrimalSoln", "RC", "ReducedCost"})
    EXPECT_EQ(QVXgetdblattrlist(model, none, 1, zero, &d), QVX_ERR_NO_SOLN) << none;
  for (const char* none : {"DualSoln", "Activity"})
    EXPECT_EQ(QVXgetdblattrlist(model, none, 1, zero, &d), QVX_ERR_NO_SOLN) << none;
  EXPECT_EQ(QVXgetintattrlist(model, "ColBasis", 1, zero, &i), QVX_ERR_NO_SOLN);
  EXPECT_EQ(QVXgetintattrlist(model, "RowBasis", 1, zero, &i), QVX_ERR_NO_SOLN);
  for (const char* iis : {"IISVar", "IISCol"})
    EXPECT_EQ(QVXgetintattrlist(model, iis, 1, zero, &i), QVX_ERR_IIS_NO_SOLN);
  for (const char* iis : {"IISConstr", "IISRow"})
    EXPECT_EQ(QVXgetintattrlist(model, iis, 1, zero, &i), QVX_ERR_IIS_NO_SOLN);
}

TEST_F(Attributes, PsdMatrixBlocksRoundTripAndAreChecked) {
  const int pos[] = {3, 1, 2};
  const double val[] = {4, 2, 2};
  // Variable A is 2 x 2 with entries at positions 3, 1 and 2, given out of order; B is 3 x 3 with
  // none.
  ASSERT_EQ(QVXaddpsdvar(model, 2, 3, pos, val, "A"), 0);
  ASSERT_EQ(QVXaddpsdvar(model, 3, 0, nullptr, nullptr, "B"), 0);
  const int both[] = {1, 0};
  int total = -1;
  // Indices {1, 0} ask for B first, so both block starts are 0: B contributes no entries ahead of
  // A's three.
  ASSERT_EQ(QVXgetmatattrlist(model, "PsdObj", 2, both, &total, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(total, 3);
  int beg[2], rows[2], cols[2], p[3];
  double v[3];
  ASSERT_EQ(QVXgetmatattrlist(model, "PsdObj", 2, both, &total, beg, rows, cols, p, v), 0);
  EXPECT_EQ(beg[0], 0);
  EXPECT_EQ(beg[1], 0);
  // rows and cols give each block's dimensions in request order: B is 3 x 3 and A is 2 x 2.
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(cols[1], 2);
  EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>({1, 2, 3}));  // positions ascending
  EXPECT_EQ(std::vector<double>(v, v + 3), std::vector<double>({2, 2, 4}));
  int dim[2];
  ASSERT_EQ(QVXgetintattrlist(model, "Dim", 2, both, dim), 0);
  // dim follows the request order too, so dim[0] is B's 3.
  EXPECT_EQ(dim[0], 3);

  const int first[] = {0}, b0[] = {0}, two[] = {2}, three[] = {3};
  const int newpos[] = {0, 3};
  const double newval[] = {1, 0};
  // This replaces A's entries with (0, 1) and (3, 0) in one 2 x 2 block.
  ASSERT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, b0, two, two, newpos, newval), 0);
  ASSERT_EQ(QVXgetmatattrlist(model, "PsdObj", 1, first, &total, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(total, 1);  // the zero is dropped
  // With A of dimension 2, each of the following fails with the code shown: a block claiming 3
  // rows or 3 columns, position 4 (past the last position, 3), a NaN value, or a first block start
  // other than 0.
  EXPECT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, b0, three, two, newpos, newval),
            QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX);
  EXPECT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, b0, two, three, newpos, newval),
            QVX_ERR_MODEL_INVALID_SYM_MAT_COL_IDX);
  const int outside[] = {0, 4};
  EXPECT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, b0, two, two, outside, newval),
            QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX);
  const double nan[] = {NAN, 1};
  EXPECT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, b0, two, two, newpos, nan),
            QVX_ERR_MODEL_INVALID_REAL_ATTR_SYM_MAT);
  const int late[] = {1};
  EXPECT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, first, 2, late, two, two, newpos, newval),
            QVX_ERR_INVALID_ARGUMENT);
  // total is required even for a count-only read.
  EXPECT_EQ(QVXgetmatattrlist(model, "PsdObj", 1, first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QVX_ERR_INVALID_ARGUMENT);
  // PsdX is a solution value, so reading it fails before a solve.
  EXPECT_EQ(QVXgetmatattrlist(model, "PsdX", 1, first, &total, nullptr, nullptr, nullptr, nullptr, nullptr),
            QVX_ERR_NO_SOLN);
  // Only PSD variables 0 and 1 exist.
  const int missing[] = {2};
  EXPECT_EQ(QVXgetmatattrlist(model, "PsdObj", 1, missing, &total, nullptr, nullptr, nullptr, nullptr, nullptr),
            QVX_ERR_MODEL_INVALID_SYM_MAT_IDX);
}

// PsdObj hands back entries by position that mean what the stored ones mean:
// stored in row-major order they come back as given, in any other order as
// the symmetric matrix they are read as (a later entry overwriting its
// mirror). Written back, the entries read back the same.
TEST_F(Attributes, PsdObjReadsBackWhatItsStoredEntriesMean) {
  using Entries = std::vector<std::pair<int, double>>;  // (r * 2 + c, value) of a 2 x 2 matrix
  struct Case {
    const char* what;
    Entries stored, read;
  };
  // Worked case: stored (3, 3), (1, 2) is not in row-major order, so it is read as a symmetric
  // matrix. Position 2, the mirror of position 1, therefore comes back with 2 as well.
  const Case cases[] = {
      {"row-major, not symmetric", {{1, 2}, {2, 5}}, {{1, 2}, {2, 5}}},
      {"one triangle", {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}},
      {"mirrored, the later entry first by position",
       {{2, 5}, {1, 2}, {0, 1}},
       {{0, 1}, {1, 2}, {2, 2}}},
      {"a position twice", {{0, 1}, {0, 4}}, {{0, 4}}},
      {"one triangle out of order", {{3, 3}, {1, 2}}, {{1, 2}, {2, 2}, {3, 3}}},
      {"a zero overwrites nothing", {{2, 5}, {1, 0}}, {{2, 5}}},
  };
  auto read = [&](int k) {
    // The first call only counts; max(total, 0) keeps the buffer size non-negative if total is
    // left at -1.
    int total = -1, beg = -1, rows = -1, cols = -1;
    EXPECT_EQ(QVXgetmatattrlist(model, "PsdObj", 1, &k, &total, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
              0);
    std::vector<int> pos(size_t(std::max(total, 0)));
    std::vector<double> val(pos.size());
    EXPECT_EQ(QVXgetmatattrlist(model, "PsdObj", 1, &k, &total, &beg, &rows, &cols, pos.data(),
                                val.data()),
              0);
    Entries e;
    for (size_t j = 0; j < pos.size(); ++j) e.push_back({pos[j], val[j]});
    return e;
  };
  auto write = [&](int k, const Entries& e) {
    std::vector<int> pos;
    std::vector<double> val;
    for (const auto& [p, v] : e) {
      pos.push_back(p);
      val.push_back(v);
    }
    const int beg = 0, two = 2;
    // Writes one block at start 0 for a 2 x 2 matrix, replacing the variable's stored entries.
    ASSERT_EQ(QVXsetmatattrlist(model, "PsdObj", 1, &k, int(pos.size()), &beg, &two, &two,
                                pos.data(), val.data()),
              0);
  };
  // One PSD variable is added per case, so k is the index of the one just added.
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> pos;
    std::vector<double> val;
    for (const auto& [p, v] : c.stored) {
      pos.push_back(p);
      val.push_back(v);
    }
    ASSERT_EQ(QVXaddpsdvar(model, 2, int(pos.size()), pos.data(), val.data(), nullptr), 0);
    EXPECT_EQ(read(k), c.read);
    // Writing back either the read form or the original stored form must read the same, so the
    // reading is stable under a round trip.
    write(k, c.read);
    EXPECT_EQ(read(k), c.read);
    write(k, c.stored);
    EXPECT_EQ(read(k), c.read);
    ++k;
  }
}
