// Attributes: one table-driven dispatch for the 62 names of the header.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "api/objects.hpp"
#include "core/tables.hpp"

using namespace qvx;

namespace {

// The data an attribute answers with; aliases share their target's item.
enum class Item {
  // Item::MinSense is also the fill value in item_of, so a header name that has no matching
  // spelling in kItems answers as MinSense. Several names can share one Item: NumConss and
  // NumPsdConstrs both read the row count in model_int.
  MinSense, ModelSense, HasSolution, HasPrimalRay, HasDualRay, NumVars, NumConss, NumSOS,
  NumGenConstrs, NumEnts, SpxIters, IpmIters, IsInteger, IISVar, IISConstr, ColBasis, RowBasis,
  GenConstrType, Status, Dim, NumPsdVars, NumPsdConstrs, ObjConst, PrimalObjVal, DualObjVal,
  PresolverTime, SolverTime, SolutionTime, GapAbs, GapRel, LB, UB, Obj, LHS, RHS, PrimalSoln,
  Start, DualSoln, Activity, ReducedCost, ProbName, RowName, ColName, PsdVarName,
  GenConstrName, VType, PsdX, PsdObj
};

// item_of compares data with strcmp against kAttributes[a].data, so a spelling here must match the
// header name exactly, including prefixes such as "SPX/" or "MIP/".
struct ItemName {
  const char* data;
  Item item;
};

// Entry order does not matter, because item_of scans the whole table for every attribute.
const ItemName kItems[] = {
    {"MinSense", Item::MinSense},         {"ModelSense", Item::ModelSense},
    {"HasSolution", Item::HasSolution},   {"HasPrimalRay", Item::HasPrimalRay},
    {"HasDualRay", Item::HasDualRay},     {"NumVars", Item::NumVars},
    {"NumConss", Item::NumConss},         {"NumSOS", Item::NumSOS},
    {"NumGenConstrs", Item::NumGenConstrs}, {"NumEnts", Item::NumEnts},
    {"SPX/NumIters", Item::SpxIters},     {"IPM/NumIters", Item::IpmIters},
    {"IsInteger", Item::IsInteger},       {"IISVar", Item::IISVar},
    {"IISConstr", Item::IISConstr},       {"ColBasis", Item::ColBasis},
    {"RowBasis", Item::RowBasis},         {"GenConstrType", Item::GenConstrType},
    {"Status", Item::Status},             {"Dim", Item::Dim},
    {"NumPsdVars", Item::NumPsdVars},     {"NumPsdConstrs", Item::NumPsdConstrs},
    {"ObjConst", Item::ObjConst},         {"PrimalObjVal", Item::PrimalObjVal},
    {"DualObjVal", Item::DualObjVal},     {"PresolverTime", Item::PresolverTime},
    {"SolverTime", Item::SolverTime},     {"SolutionTime", Item::SolutionTime},
    {"MIP/GapAbs", Item::GapAbs},         {"MIP/GapRel", Item::GapRel},
    {"LB", Item::LB},                     {"UB", Item::UB},
    {"Obj", Item::Obj},                   {"LHS", Item::LHS},
    {"RHS", Item::RHS},                   {"PrimalSoln", Item::PrimalSoln},
    {"Start", Item::Start},               {"DualSoln", Item::DualSoln},
    {"Activity", Item::Activity},         {"ReducedCost", Item::ReducedCost},
    {"ProbName", Item::ProbName},         {"RowName", Item::RowName},
    {"ColName", Item::ColName},           {"PsdVarName", Item::PsdVarName},
    {"GenConstrName", Item::GenConstrName}, {"VType", Item::VType},
    {"PsdX", Item::PsdX},                 {"PsdObj", Item::PsdObj},
};

// Maps a header attribute index to its Item through a table built once, on the first call.
// Precondition: attribute is in [0, kNumAttributes); there is no bounds check here. resolve only
// calls it after find_attribute returned a non-negative index.
Item item_of(int attribute) {
  // A function-local static with a lambda initializer is built exactly once, and C++ makes that
  // first initialization thread-safe. The build costs kNumAttributes passes over kItems, and it
  // happens only once.
  static const std::vector<Item> items = [] {
    std::vector<Item> table(kNumAttributes, Item::MinSense);
    for (int a = 0; a < kNumAttributes; ++a)
      for (const ItemName& entry : kItems)
        if (std::strcmp(entry.data, kAttributes[a].data) == 0) table[size_t(a)] = entry.item;
    return table;
  }();
  // size_t(attribute) turns a negative index into a huge one, which is why callers must pass a
  // checked index.
  return items[size_t(attribute)];
}

// Status of the typed call for a wrong type or form, or a read-only write.
int wrong_form_error(int type) {
  // The error is chosen by the call's type, not the attribute's. Asking QVXgetintattr for a double
  // attribute returns INVALID_INT_ATTR. Matrix calls and any unlisted type fall through to the
  // matrix error.
  switch (type) {
    case QVX_TYPE_CHAR: return QVX_ERR_MODEL_INVALID_CHAR_ATTR;
    case QVX_TYPE_INT: return QVX_ERR_MODEL_INVALID_INT_ATTR;
    case QVX_TYPE_DOUBLE: return QVX_ERR_MODEL_INVALID_REAL_ATTR;
    case QVX_TYPE_STRING: return QVX_ERR_MODEL_INVALID_STR_ATTR;
    default: return QVX_ERR_MODEL_INVALID_MAT_ATTR;
  }
}

// A resolved attribute for one typed call.
struct Resolved {
  // Zero means resolved. Any other value is the status the API call returns at once, and then the
  // other fields must not be used.
  int status = 0;
  // Stays -1 unless find_attribute succeeded.
  int attribute = -1;
  // Meaningful only when status is 0.
  Item item{};
  // Copied from kAttributes, so list calls can bound their indices by kind_count and pick the
  // matching error code.
  int kind = 0;
};

// Finds `name` and checks it suits a call of `type`, at model level
// (`list` false) or per object (`list` true), for reading or writing.
Resolved resolve(const char* name, int type, bool list, bool write) {
  Resolved r;
  if (!name) {
    r.status = QVX_ERR_INVALID_ARGUMENT;
    return r;
  }
  // A negative result means the name is unknown.
  r.attribute = find_attribute(name);
  if (r.attribute < 0) {
    r.status = QVX_ERR_MODEL_INVALID_ATTR_NAME;
    return r;
  }
  const AttributeInfo& info = kAttributes[r.attribute];
  const bool model_level = info.kind == QVX_KIND_MODEL;
  // All three checks must pass. The header type must equal the call's type exactly. The
  // attribute's level must match the call: a model-level attribute refuses list calls, and a
  // per-object one refuses scalar calls. Writes also need the writable flag. Any failure reports
  // the call type's wrong-form error.
  if (info.type != type || model_level == list || (write && !info.writable)) {
    r.status = wrong_form_error(type);
    return r;
  }
  r.item = item_of(r.attribute);
  r.kind = info.kind;
  return r;
}

// How many objects of a kind exist, and the status for a bad index of it.
int kind_count(const ModelStore& s, int kind) {
  // PSD rows are counted with ordinary rows and share their indices. General constraints count
  // only indicators. An unknown kind gives 0, so every index of it is out of range.
  switch (kind) {
    case QVX_KIND_VAR: return s.num_cols();
    case QVX_KIND_ROW:
    case QVX_KIND_PSDROW: return s.num_rows();
    case QVX_KIND_GENCONSTR: return static_cast<int>(s.indicators.size());
    case QVX_KIND_PSDVAR: return static_cast<int>(s.psd_vars.size());
    default: return 0;
  }
}

// Row and PSD-row kinds, and any other kind not listed, report the row index error.
int kind_index_error(int kind) {
  switch (kind) {
    case QVX_KIND_VAR: return QVX_ERR_MODEL_INVALID_COL_IDX;
    case QVX_KIND_GENCONSTR: return QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX;
    case QVX_KIND_PSDVAR: return QVX_ERR_MODEL_INVALID_SYM_MAT_IDX;
    default: return QVX_ERR_MODEL_INVALID_ROW_IDX;
  }
}

int check_list(const ModelStore& s, const Resolved& r, int n, const int* ind, const void* values) {
  // A negative n is refused. When n is 0, null ind and values are accepted and nothing is read.
  // Index range checking is then left to check_indices, with the bound and error code for the
  // attribute's kind.
  if (n < 0 || (n > 0 && (!ind || !values))) return QVX_ERR_INVALID_ARGUMENT;
  return check_indices(n, ind, kind_count(s, r.kind), kind_index_error(r.kind));
}

// Whether the last solve left this item: 0, NO_SOLN, DATA_NOT_AVAILABLE or
// IIS_NO_SOLN.
int availability(const Solution& sol, Item item) {
  // Solution-derived items return a status code before any value is read. Model data falls to the
  // default and is always available.
  switch (item) {
    case Item::PrimalObjVal:
    case Item::PrimalSoln:
    case Item::Activity:
      return sol.has_solution ? 0 : QVX_ERR_NO_SOLN;
    case Item::PsdX:
      // A solution alone is not enough for PsdX. psd_x must also be non-empty, because
      // matrix_block indexes it by PSD variable.
      return sol.has_solution && !sol.psd_x.empty() ? 0 : QVX_ERR_NO_SOLN;
    case Item::DualObjVal:
      // For a MIP the dual objective is the bound, so a missing bound gives NO_SOLN even when a
      // solution exists. For a continuous model, a missing solution gives NO_SOLN first, and a
      // solution without a bound gives DATA_NOT_AVAILABLE.
      if (sol.is_mip) return sol.has_bound ? 0 : QVX_ERR_NO_SOLN;
      if (!sol.has_solution) return QVX_ERR_NO_SOLN;
      return sol.has_bound ? 0 : QVX_ERR_DATA_NOT_AVAILABLE;
    case Item::DualSoln:
    case Item::ReducedCost:
      if (!sol.has_solution) return QVX_ERR_NO_SOLN;
      return sol.has_duals ? 0 : QVX_ERR_DATA_NOT_AVAILABLE;
    case Item::ColBasis:
    case Item::RowBasis:
      if (!sol.has_solution) return QVX_ERR_NO_SOLN;
      return sol.has_basis ? 0 : QVX_ERR_DATA_NOT_AVAILABLE;
    case Item::GapAbs:
    case Item::GapRel:
      if (!sol.has_solution) return QVX_ERR_NO_SOLN;
      // The gaps exist only for MIP solves. A continuous solution gives DATA_NOT_AVAILABLE.
      return sol.is_mip ? 0 : QVX_ERR_DATA_NOT_AVAILABLE;
    case Item::IISVar:
    case Item::IISConstr:
      // IIS data depends only on has_iis, not on whether a solution exists.
      return sol.has_iis ? 0 : QVX_ERR_IIS_NO_SOLN;
    default:
      return 0;
  }
}

int model_int(const ModelStore& s, Item item) {
  const Solution& sol = s.solution;
  switch (item) {
    // Reads 1 only when sense is exactly 1. Any other sense reads 0.
    case Item::MinSense: return s.sense == 1 ? 1 : 0;
    case Item::ModelSense: return s.sense;
    case Item::HasSolution: return sol.has_solution;
    case Item::HasPrimalRay: return sol.has_primal_ray;
    case Item::HasDualRay: return sol.has_dual_ray;
    case Item::NumVars: return s.num_cols();
    case Item::NumConss:
    case Item::NumPsdConstrs: return s.num_rows();
    case Item::NumSOS: return static_cast<int>(s.sos.size());
    case Item::NumGenConstrs: return static_cast<int>(s.indicators.size());
    // num_entries is 64-bit, and the value is clamped to fit the int output. For example,
    // 3,000,000,000 entries read as 2147483647.
    case Item::NumEnts: return static_cast<int>(std::min<int64_t>(s.num_entries(), INT32_MAX));
    case Item::SpxIters: return sol.spx_iters;
    case Item::IpmIters: return sol.ipm_iters;
    case Item::Status: return sol.status;
    case Item::NumPsdVars: return static_cast<int>(s.psd_vars.size());
    // Unlisted items read 0.
    default: return 0;
  }
}

// k has already passed check_list, so it is a valid index for the attribute's kind. The vector
// that k indexes is chosen by item.
int element_int(const ModelStore& s, Item item, int k) {
  const Solution& sol = s.solution;
  switch (item) {
    case Item::IsInteger: {
      const char t = s.vtype[size_t(k)];
      // Types 'B', 'I' and 'N' count as integer. Any other type stored in vtype reads 0.
      return t == 'B' || t == 'I' || t == 'N';
    }
    // Nonzero IIS flags are normalised to 1.
    case Item::IISVar: return sol.iis_col[size_t(k)] != 0;
    case Item::IISConstr: return sol.iis_row[size_t(k)] != 0;
    case Item::ColBasis: return sol.col_basis[size_t(k)];
    case Item::RowBasis: return sol.row_basis[size_t(k)];
    // Every general constraint is an indicator here, so the type does not depend on k.
    case Item::GenConstrType: return QVX_GENCONSTR_INDICATOR;
    case Item::Dim: return s.psd_vars[size_t(k)].dim;
    default: return 0;
  }
}

double model_double(const ModelStore& s, Item item) {
  const Solution& sol = s.solution;
  switch (item) {
    case Item::ObjConst: return s.obj_const;
    case Item::PrimalObjVal: return sol.objval;
    case Item::DualObjVal: return sol.dualobj;
    case Item::PresolverTime: return sol.presolve_time;
    case Item::SolverTime: return sol.solver_time;
    case Item::SolutionTime: return sol.total_time;
    case Item::GapAbs: return sol.gap_abs;
    case Item::GapRel: return sol.gap_rel;
    default: return 0;
  }
}

// The same k indexes columns for LB, UB, Obj, Start, PrimalSoln and ReducedCost, and rows for LHS,
// RHS, DualSoln and Activity. The bound came from the attribute's kind, not from the vector's
// size.
double element_double(const ModelStore& s, Item item, int k) {
  const Solution& sol = s.solution;
  const size_t i = size_t(k);
  switch (item) {
    case Item::LB: return s.lb[i];
    case Item::UB: return s.ub[i];
    case Item::Obj: return s.obj[i];
    case Item::LHS: return s.lhs[i];
    case Item::RHS: return s.rhs[i];
    case Item::PrimalSoln: return sol.x[i];
    case Item::Start: return s.start[i];
    case Item::DualSoln: return sol.dual[i];
    case Item::Activity: return sol.activity[i];
    case Item::ReducedCost: return sol.reduced_cost[i];
    default: return 0;
  }
}

// Checks one value written to a double attribute.
int check_double_value(Item item, double v) {
  // Lower-side values (LB, LHS) and upper-side values (UB, RHS) are checked against different
  // ranges. The labels name the value in check_number's report.
  switch (item) {
    case Item::LB: return check_number(v, Range::kLower, "LB value");
    case Item::LHS: return check_number(v, Range::kLower, "LHS value");
    case Item::UB: return check_number(v, Range::kUpper, "UB value");
    case Item::RHS: return check_number(v, Range::kUpper, "RHS value");
    case Item::Start:
      // A start is either the QVX_UNDEFINED marker or a finite number, so NaN and both infinities
      // are refused with INPUT_ERROR.
      return (v == QVX_UNDEFINED || std::isfinite(v)) ? 0 : QVX_ERR_MODEL_INPUT_ERROR;
    // Obj is the only remaining writable per-object double that reaches here. It must be finite.
    default: return check_number(v, Range::kFinite, "Obj value");
  }
}

// Returns a reference into the store, so pointers taken from c_str stay tied to the stored string.
// The default branch serves GenConstrName.
const std::string& element_name(const ModelStore& s, Item item, int k) {
  const size_t i = size_t(k);
  switch (item) {
    case Item::RowName: return s.row_name[i];
    case Item::ColName: return s.col_name[i];
    case Item::PsdVarName: return s.psd_vars[i].name;
    default: return s.indicators[i].name;
  }
}

void set_element_name(ModelStore& s, Item item, int k, const std::string& name) {
  const size_t i = size_t(k);
  switch (item) {
    // Row and column names go through their container's set call. PSD variable and indicator names
    // are plain fields assigned directly.
    case Item::RowName: s.row_name.set(i, name); break;
    case Item::ColName: s.col_name.set(i, name); break;
    case Item::PsdVarName: s.psd_vars[i].name = name; break;
    default: s.indicators[i].name = name; break;
  }
}

// Rows of a PSD variable's blocks: all Dim^2 solution entries (PsdX) or the
// objective entries by position, read as the stored ones are (PsdObj).
void matrix_block(const ModelStore& s, Item item, int k, std::vector<int>& pos,
                  std::vector<double>& val) {
  // The vectors are reused across the objects of one call, so they are cleared first to hold only
  // this block.
  pos.clear();
  val.clear();
  const PsdVariable& v = s.psd_vars[size_t(k)];
  if (item == Item::PsdX) {
    // PsdX returns the full stored block with positions 0..size-1. For Dim 2 that is positions 0,
    // 1, 2 and 3, in the order psd_x keeps them.
    const std::vector<double>& x = s.solution.psd_x[size_t(k)];
    pos.resize(x.size());
    std::iota(pos.begin(), pos.end(), 0);
    val = x;
    return;
  }
  // PsdObj returns only the stored objective entries, positioned within the Dim by Dim block by
  // entries_by_position.
  PsdEntries entries = entries_by_position(v.obj, v.dim);
  pos = std::move(entries.pos);
  val = std::move(entries.val);
}

}  // namespace

extern "C" {

QVX_API int QVXgetattrinfo(QVXmodel model, const char* name, int* type, int* kind,
                           int* writable) {
  // Every output pointer is optional, and null outputs are skipped. The name is looked up without
  // resolve, so any attribute answers regardless of its type, level or writability.
  return with_model(model, Access::kRead, [&](Model&) -> int {
    if (!name) return QVX_ERR_INVALID_ARGUMENT;
    const int a = find_attribute(name);
    if (a < 0) return QVX_ERR_MODEL_INVALID_ATTR_NAME;
    if (type) *type = kAttributes[a].type;
    if (kind) *kind = kAttributes[a].kind;
    if (writable) *writable = kAttributes[a].writable ? 1 : 0;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetcharattrlist(QVXmodel model, const char* name, int n, const int* ind,
                               char* values) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_CHAR, true, false);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // The values are read from vtype directly, whatever item the name resolved to.
    for (int k = 0; k < n; ++k) values[k] = m.store.vtype[size_t(ind[k])];
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetintattr(QVXmodel model, const char* name, int* value) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_INT, false, false);
    if (r.status) return r.status;
    // Model-level integers never go through availability, so solution counters read as stored even
    // before any solve.
    if (!value) return QVX_ERR_INVALID_ARGUMENT;
    *value = model_int(m.store, r.item);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetintattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              int* values) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_INT, true, false);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // Indices are validated before availability. A bad index is reported ahead of NO_SOLN.
    if (int st = availability(m.store.solution, r.item)) return st;
    for (int k = 0; k < n; ++k) values[k] = element_int(m.store, r.item, ind[k]);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetdblattr(QVXmodel model, const char* name, double* value) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_DOUBLE, false, false);
    if (r.status) return r.status;
    if (!value) return QVX_ERR_INVALID_ARGUMENT;
    // A missing solution or bound returns before *value is touched, so the caller's variable keeps
    // its old content.
    if (int st = availability(m.store.solution, r.item)) return st;
    *value = model_double(m.store, r.item);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetdblattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              double* values) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_DOUBLE, true, false);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    if (int st = availability(m.store.solution, r.item)) return st;
    for (int k = 0; k < n; ++k) values[k] = element_double(m.store, r.item, ind[k]);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetstrattr(QVXmodel model, const char* name, char** value) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_STRING, false, false);
    if (r.status) return r.status;
    if (!value) return QVX_ERR_INVALID_ARGUMENT;
    // Valid until the next call on this model: only a call can change it.
    *value = const_cast<char*>(m.store.name.c_str());
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetstrattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              char** values) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_STRING, true, false);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // The pointers are not copies. They point into the store's strings and stay valid only while
    // those strings are unchanged.
    for (int k = 0; k < n; ++k)
      values[k] = const_cast<char*>(element_name(m.store, r.item, ind[k]).c_str());
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetmatattrlist(QVXmodel model, const char* name, int n, const int* ind, int* total,
                              int* beg, int* rows, int* cols, int* pos, double* val) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_MATRIX, true, false);
    if (r.status) return r.status;
    // total is the only required output. Passing null beg, rows, cols, pos and val returns just
    // the entry count, which lets a caller size pos and val before a second call. pos and val must
    // each hold total entries.
    if (!total || n < 0 || (n > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, kind_count(m.store, r.kind), kind_index_error(r.kind)))
      return st;
    if (int st = availability(m.store.solution, r.item)) return st;
    // The running count is 64-bit, so a sum past INT32_MAX is detected as NOMEMORY before any
    // offset overflows int.
    int64_t count = 0;
    std::vector<int> block_pos;
    std::vector<double> block_val;
    for (int k = 0; k < n; ++k) {
      matrix_block(m.store, r.item, ind[k], block_pos, block_val);
      // beg[k] is block k's offset into pos and val. For example, PsdX for variables of Dim 2 and
      // 3 gives blocks of 4 and 9 entries, beg {0, 4} and total 13.
      const int dim = m.store.psd_vars[size_t(ind[k])].dim;
      if (count + int64_t(block_pos.size()) > INT32_MAX) return QVX_ERR_NOMEMORY;
      if (beg) beg[k] = static_cast<int>(count);
      if (rows) rows[k] = dim;
      if (cols) cols[k] = dim;
      // Blocks are written back to back at offset count, in the order of ind.
      if (pos) std::copy(block_pos.begin(), block_pos.end(), pos + count);
      if (val) std::copy(block_val.begin(), block_val.end(), val + count);
      count += static_cast<int64_t>(block_pos.size());
    }
    *total = static_cast<int>(count);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetintattr(QVXmodel model, const char* name, int value) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_INT, false, true);
    if (r.status) return r.status;
    // ModelSense is the one writable integer attribute.
    if (int st = check_choice(Choice::kModelSense, value)) return st;
    m.store.sense = value;
    // Changing the sense invalidates the last solve, so every solution attribute then reports
    // NO_SOLN.
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetdblattr(QVXmodel model, const char* name, double value) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_DOUBLE, false, true);
    if (r.status) return r.status;
    // ObjConst is the one writable model-level double.
    if (int st = check_number(value, Range::kFinite, "ObjConst value")) return st;
    m.store.obj_const = value;
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetstrattr(QVXmodel model, const char* name, const char* value) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_STRING, false, true);
    if (r.status) return r.status;
    // Only the problem name is written here. A name does not change the model's mathematics, so
    // the solution is kept.
    if (int st = check_name(value, QVX_ERR_INVALID_ARGUMENT)) return st;
    m.store.name = name_or_empty(value);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetcharattrlist(QVXmodel model, const char* name, int n, const int* ind,
                               const char* values) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_CHAR, true, true);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // Every value is validated before any is stored, so one bad type leaves all of vtype
    // unchanged.
    for (int k = 0; k < n; ++k)
      if (int st = check_choice(Choice::kVarType, values[k])) return st;
    for (int k = 0; k < n; ++k) m.store.vtype[size_t(ind[k])] = values[k];
    // A call with n of 0 changes nothing and keeps the solution.
    if (n > 0) m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetintattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              const int* values) {
  (void)n, (void)ind, (void)values;
  // No per-object integer attribute is writable, so every name is refused.
  return with_model(model, Access::kChange, [&](Model&) -> int {
    Resolved r = resolve(name, QVX_TYPE_INT, true, true);
    // A name that passes resolve is still refused with the integer-attribute error.
    return r.status ? r.status : QVX_ERR_MODEL_INVALID_INT_ATTR;
  });
}

QVX_API int QVXsetdblattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              const double* values) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_DOUBLE, true, true);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // All values are checked before the first write, so a rejected value leaves every vector
    // unchanged.
    for (int k = 0; k < n; ++k)
      if (int st = check_double_value(r.item, values[k])) return st;
    ModelStore& s = m.store;
    std::vector<double>* target = nullptr;
    switch (r.item) {
      case Item::LB: target = &s.lb; break;
      case Item::UB: target = &s.ub; break;
      case Item::Obj: target = &s.obj; break;
      case Item::LHS: target = &s.lhs; break;
      case Item::RHS: target = &s.rhs; break;
      // Start is the only other writable per-object double that resolve lets through.
      default: target = &s.start; break;
    }
    // If ind repeats an index, the later value overwrites the earlier one.
    for (int k = 0; k < n; ++k) (*target)[size_t(ind[k])] = values[k];
    // Start values are hints, not part of the model's mathematics.
    if (n > 0 && r.item != Item::Start) s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetstrattrlist(QVXmodel model, const char* name, int n, const int* ind,
                              char** values) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_STRING, true, true);
    if (r.status) return r.status;
    if (int st = check_list(m.store, r, n, ind, values)) return st;
    // PSD variable names share the column-name error. Row and general-constraint names use the
    // row-name error.
    const int bad = (r.item == Item::ColName || r.item == Item::PsdVarName)
                        ? QVX_ERR_MODEL_INVALID_COL_NAME
                        : QVX_ERR_MODEL_INVALID_ROW_NAME;
    for (int k = 0; k < n; ++k)
      if (int st = check_name(values[k], bad)) return st;
    // Names are stored only after every one has passed check_name.
    for (int k = 0; k < n; ++k) set_element_name(m.store, r.item, ind[k], name_or_empty(values[k]));
    // Only column and row names report the change to the store. PSD and indicator names are plain
    // fields with no such step.
    if (r.item == Item::ColName) m.store.column_names_changed();
    if (r.item == Item::RowName) m.store.row_names_changed();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXsetmatattrlist(QVXmodel model, const char* name, int n, const int* ind, int total,
                              const int* beg, const int* rows, const int* cols, const int* pos,
                              const double* val) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    Resolved r = resolve(name, QVX_TYPE_MATRIX, true, true);
    if (r.status) return r.status;
    ModelStore& s = m.store;
    // Matrix writes take their arguments in compressed form. Block k runs from beg[k] up to
    // beg[k+1], or up to total for the last block. check_starts validates beg against n and total
    // before any slice is read.
    if (n < 0 || total < 0) return QVX_ERR_INVALID_ARGUMENT;
    if (n > 0 && (!ind || !beg || !rows || !cols)) return QVX_ERR_INVALID_ARGUMENT;
    if (total > 0 && (!pos || !val)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, kind_count(s, r.kind), kind_index_error(r.kind))) return st;
    if (int st = check_starts(n, total, beg)) return st;
    for (int k = 0; k < n; ++k) {
      const int dim = s.psd_vars[size_t(ind[k])].dim;
      // The caller must give each block's shape as Dim by Dim. Any other row or column count is
      // refused.
      if (rows[k] != dim) return QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX;
      if (cols[k] != dim) return QVX_ERR_MODEL_INVALID_SYM_MAT_COL_IDX;
      const int end = k + 1 < n ? beg[k + 1] : total;
      for (int e = beg[k]; e < end; ++e)
        if (pos[e] < 0 || pos[e] >= int64_t(dim) * dim) return QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX;
      for (int e = beg[k]; e < end; ++e)
        if (!is_finite_value(val[e])) return QVX_ERR_MODEL_INVALID_REAL_ATTR_SYM_MAT;
    }
    // This loop is reached only if every block validated, so a bad entry anywhere leaves all PSD
    // objectives unchanged.
    for (int k = 0; k < n; ++k) {
      const int end = k + 1 < n ? beg[k + 1] : total;
      PsdVariable& v = s.psd_vars[size_t(ind[k])];
      // Replaces the whole objective block of the variable with this slice, rather than merging
      // it.
      v.obj = stored_psd_entries(end - beg[k], pos + beg[k], val + beg[k]);
    }
    // A new objective invalidates the last solve.
    if (n > 0) s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

}  // extern "C"
