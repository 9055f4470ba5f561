// Models: creation, adding, changing, reading back and deleting.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "api/model_factory.hpp"
#include "api/objects.hpp"

using namespace qvx;

namespace {

// Checks one column as QVXaddvar and QVXnewmodel take it.
int check_column(Model& m, int nnz, const int* ind, const double* val, char vtype,
                 const char* name, double obj, double lb, double ub) {
  // The checks run in a fixed order, and that order decides which code comes back when several
  // arguments are bad. ind and val may be null only when nnz is 0.
  ModelStore& s = m.store;
  if (nnz < 0 || (nnz > 0 && (!ind || !val))) return QVX_ERR_INVALID_ARGUMENT;
  // The repeat test runs only after every index has been checked to be below num_rows, the bound
  // it is also given.
  if (int st = check_indices(nnz, ind, s.num_rows(), QVX_ERR_MODEL_INVALID_ROW_IDX)) return st;
  if (m.repeats.has_repeat(nnz, ind, s.num_rows())) return QVX_ERR_MODEL_INPUT_ERROR;
  // Values are checked only after the indices, so a bad index is reported ahead of a non-finite
  // value.
  if (int st = check_finite(nnz, val)) return st;
  if (int st = check_choice(Choice::kVarType, vtype)) return st;
  if (int st = check_name(name, QVX_ERR_MODEL_INVALID_COL_NAME)) return st;
  if (int st = check_number(obj, Range::kFinite, "objective coefficient")) return st;
  if (int st = check_number(lb, Range::kLower, "lower bound")) return st;
  return check_number(ub, Range::kUpper, "upper bound");
}

// Checks the linear part of a row, whose first entry is entry `first` of
// the caller's arrays.
int check_row_entries(Model& m, int nnz, const int* ind, const double* val, int first = 0) {
  // first is passed to the index and value checks so they can refer to positions in the caller's
  // whole arrays. For example, QVXaddrangeconstrs checks row r starting at beg[r].
  const int ncols = m.store.num_cols();
  if (nnz < 0 || (nnz > 0 && (!ind || !val))) return QVX_ERR_INVALID_ARGUMENT;
  if (int st = check_indices(nnz, ind, ncols, QVX_ERR_MODEL_INVALID_COL_IDX, first)) return st;
  if (m.repeats.has_repeat(nnz, ind, ncols)) return QVX_ERR_MODEL_INPUT_ERROR;
  return check_finite(nnz, val, first);
}

// Each side is checked on its own, lower as a lower value and upper as an upper value; nothing
// here compares one side with the other.
int check_sides(double lower, double upper) {
  if (int st = check_number(lower, Range::kLower, "lower side")) return st;
  return check_number(upper, Range::kUpper, "upper side");
}

// Checks (position, value) pairs of a dim x dim symmetric matrix, the first
// being entry `first` of the caller's arrays (`array`, in a call that has
// more than one).
int check_psd_entries(int dim, int n, const int* pos, const double* val, int first = 0,
                      const char* array = nullptr) {
  // The count of cells is formed in 64 bits, so dim * dim cannot overflow int. The positions are
  // flat indices over the full square: with dim 3 they run from 0 to 8.
  const int64_t cells = int64_t(dim) * dim;
  for (int k = 0; k < n; ++k)
    if (pos[k] < 0 || pos[k] >= cells) return QVX_ERR_MODEL_INVALID_SYM_MAT_ROW_IDX;
  // Every position is checked before any value, so a bad position is reported first.
  return check_finite(n, val, first, array);
}

// Checks start/count of a range read against `size`.
bool valid_range(int start, int count, int size) {
  // The sum is formed in 64 bits, so start + count cannot overflow. A range that ends at size is
  // valid even when empty: start 10, count 0, size 10 passes.
  return start >= 0 && count >= 0 && int64_t(start) + count <= size;
}

}  // namespace

extern "C" {

// The model stays private until publish_model. If any column is refused, the shared_ptr is dropped
// on return and *model stays null. When an array is null, every column gets its default: cost 0,
// lower bound 0, upper bound QVX_INFINITY, type 'C' and no name.
QVX_API int QVXnewmodel(QVXenv env, QVXmodel* model, const char* name, int ncols,
                        const double* obj, const double* lb, const double* ub, const char* vtype,
                        char** colnames) {
  return guarded([&]() -> int {
    if (!model) return QVX_ERR_INVALID_ARGUMENT;
    *model = nullptr;
    std::shared_ptr<Environment> e = Registry::instance().find(env);
    if (!e) return QVX_ERR_INVALID_ARGUMENT;
    if (ncols < 0) return QVX_ERR_INVALID_ARGUMENT;
    // The model name is checked first and is refused with QVX_ERR_INVALID_ARGUMENT rather than a
    // name code.
    if (int st = check_name(name, QVX_ERR_INVALID_ARGUMENT)) return st;
    std::shared_ptr<Model> m = make_model(*e);
    for (int j = 0; j < ncols; ++j) {
      const char* cname = colnames ? colnames[j] : nullptr;
      const char t = vtype ? vtype[j] : 'C';
      const double c = obj ? obj[j] : 0.0, l = lb ? lb[j] : 0.0, u = ub ? ub[j] : QVX_INFINITY;
      // The columns are created with no matrix entries, so check_column is called with nnz 0 and
      // null arrays.
      if (int st = check_column(*m, 0, nullptr, nullptr, t, cname, c, l, u)) return st;
      m->store.add_column(l, u, c, t, name_or_empty(cname), 0, nullptr, nullptr);
    }
    m->store.name = name_or_empty(name);
    *model = publish_model(std::move(m));
    return QVX_ERR_OKAY;
  });
}

// The status from with_model is not passed on: the caller can tell a failure only by the null
// handle that comes back.
QVX_API QVXmodel QVXcopymodel(QVXmodel model) {
  QVXmodel copy = nullptr;
  with_model(model, Access::kRead, [&](Model& m) -> int {
    std::shared_ptr<Model> c = make_model(*m.env);
    c->store = m.store;
    // The copy keeps the model data but not the source's solution or warm basis.
    c->store.discard_solution();
    c->store.warm = WarmBasis{};
    copy = publish_model(std::move(c));
    return QVX_ERR_OKAY;
  });
  return copy;
}

// The model is marked freed and asked to stop before both its handle and its env_handle leave the
// registry. The local m keeps the Model alive until this lambda returns.
QVX_API int QVXfreemodel(QVXmodel model) {
  return guarded([&]() -> int {
    std::shared_ptr<Model> m = Registry::instance().find(model);
    if (!m) return QVX_ERR_INVALID_ARGUMENT;
    // A running solve keeps its own reference, stops at its next check and
    // then sees why.
    m->free_requested = true;
    m->stop.request();
    Registry::instance().remove(m->env_handle);
    Registry::instance().remove(model);
    return QVX_ERR_OKAY;
  });
}

// Looks the model up directly, without guarded, and returns null for a handle the registry does
// not know.
QVX_API QVXenv QVXgetenv(QVXmodel model) {
  std::shared_ptr<Model> m = Registry::instance().find(model);
  return m ? m->env_handle : nullptr;
}

QVX_API int QVXreset(QVXmodel model, int clearall) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    // clearall is checked before anything changes. The solution is discarded in every case; starts
    // and basis are cleared only when clearall is nonzero.
    if (int st = check_choice(Choice::kClearAll, clearall)) return st;
    m.store.discard_solution();
    if (clearall) m.store.clear_starts_and_basis();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddvar(QVXmodel model, int nnz, const int* ind, const double* val, char vtype,
                      const char* name, double obj, double lb, double ub) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    // Every check passes before the column is added, so a refused call leaves the model unchanged.
    // The solution is dropped only after a successful add.
    if (int st = check_column(m, nnz, ind, val, vtype, name, obj, lb, ub)) return st;
    m.store.add_column(lb, ub, obj, vtype, name_or_empty(name), nnz, ind, val);
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddpsdvar(QVXmodel model, int dim, int nnz, const int* ind, const double* val,
                         const char* name) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    if (nnz < 0 || (nnz > 0 && (!ind || !val))) return QVX_ERR_INVALID_ARGUMENT;
    // dim must lie from 1 to kMaxPsdDim. Pointer misuse gets QVX_ERR_INVALID_ARGUMENT, while a dim
    // out of that range gets QVX_ERR_MODEL_INPUT_ERROR.
    if (dim < 1 || dim > kMaxPsdDim) return QVX_ERR_MODEL_INPUT_ERROR;
    if (int st = check_psd_entries(dim, nnz, ind, val)) return st;
    if (int st = check_name(name, QVX_ERR_MODEL_INVALID_COL_NAME)) return st;
    PsdVariable v;
    v.dim = dim;
    v.name = name_or_empty(name);
    // The objective entries are stored through stored_psd_entries, the same helper
    // QVXaddrangepsdconstr uses for its blocks.
    v.obj = stored_psd_entries(nnz, ind, val);
    m.store.psd_vars.push_back(std::move(v));
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddrangeconstr(QVXmodel model, int nnz, const int* ind, const double* val,
                              const char* name, double lower, double upper) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    if (int st = check_row_entries(m, nnz, ind, val)) return st;
    if (int st = check_name(name, QVX_ERR_MODEL_INVALID_ROW_NAME)) return st;
    if (int st = check_sides(lower, upper)) return st;
    m.store.add_row(nnz, ind, val, lower, upper, name_or_empty(name));
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddrangeconstrs(QVXmodel model, int n, int nnz, const int* beg, const int* ind,
                               const double* val, const double* lower, const double* upper,
                               char** names) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    // With n == 0 the call returns OK before any array is looked at, so null arrays are accepted
    // then.
    if (n < 0 || nnz < 0) return QVX_ERR_INVALID_ARGUMENT;
    if (n == 0) return QVX_ERR_OKAY;
    if (!beg || (nnz > 0 && (!ind || !val))) return QVX_ERR_INVALID_ARGUMENT;
    // beg is validated before it is used as an offset into ind and val.
    if (int st = check_starts(n, nnz, beg)) return st;
    // In the first pass every row is checked, so a bad row refuses the call before any row is
    // added. Row r uses entries beg[r] up to beg[r+1], and the last row runs to nnz: with n 2, nnz
    // 5 and beg {0, 3}, row 0 takes entries 0 to 2 and row 1 takes entries 3 and 4.
    for (int r = 0; r < n; ++r) {
      const int end = r + 1 < n ? beg[r + 1] : nnz;
      if (int st = check_row_entries(m, end - beg[r], ind + beg[r], val + beg[r], beg[r]))
        return st;
      if (names)
        if (int st = check_name(names[r], QVX_ERR_MODEL_INVALID_ROW_NAME)) return st;
      // A missing lower array gives -QVX_INFINITY and a missing upper array gives QVX_INFINITY;
      // the second pass applies the same defaults.
      const double lo = lower ? lower[r] : -QVX_INFINITY, up = upper ? upper[r] : QVX_INFINITY;
      if (int st = check_sides(lo, up)) return st;
    }
    // The second pass adds the rows that have all been checked, in their given order.
    for (int r = 0; r < n; ++r) {
      const int end = r + 1 < n ? beg[r + 1] : nnz;
      m.store.add_row(end - beg[r], ind + beg[r], val + beg[r], lower ? lower[r] : -QVX_INFINITY,
                      upper ? upper[r] : QVX_INFINITY, name_or_empty(names ? names[r] : nullptr));
    }
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddrangepsdconstr(QVXmodel model, int nnz, int npsd, int pnnz, const int* ind,
                                 const double* val, const int* psdvar, const int* psdbeg,
                                 const int* psdind, const double* psdval, const char* name,
                                 double lower, double upper) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    // The linear part is checked first. Then the PSD variable indices are checked against the
    // variables that exist and for repeats, then psdbeg, then each block against its variable's
    // dimension.
    if (int st = check_row_entries(m, nnz, ind, val)) return st;
    if (npsd < 0 || pnnz < 0) return QVX_ERR_INVALID_ARGUMENT;
    if (npsd > 0 && (!psdvar || !psdbeg)) return QVX_ERR_INVALID_ARGUMENT;
    if (pnnz > 0 && (!psdind || !psdval)) return QVX_ERR_INVALID_ARGUMENT;
    const int nvars = static_cast<int>(m.store.psd_vars.size());
    if (int st = check_indices(npsd, psdvar, nvars, QVX_ERR_MODEL_INVALID_SYM_MAT_IDX)) return st;
    if (m.repeats.has_repeat(npsd, psdvar, nvars)) return QVX_ERR_MODEL_INPUT_ERROR;
    if (int st = check_starts(npsd, pnnz, psdbeg)) return st;
    for (int k = 0; k < npsd; ++k) {
      const int end = k + 1 < npsd ? psdbeg[k + 1] : pnnz;
      // psdvar[k] has already been checked to be below nvars, so this lookup reads an existing
      // variable.
      const int dim = m.store.psd_vars[size_t(psdvar[k])].dim;
      if (int st = check_psd_entries(dim, end - psdbeg[k], psdind + psdbeg[k], psdval + psdbeg[k],
                                     psdbeg[k], "psdval"))
        return st;
    }
    if (int st = check_name(name, QVX_ERR_MODEL_INVALID_ROW_NAME)) return st;
    if (int st = check_sides(lower, upper)) return st;
    // The PSD terms are built only after every check has passed, and in the same order as psdvar.
    std::vector<PsdTerm> terms;
    for (int k = 0; k < npsd; ++k) {
      const int end = k + 1 < npsd ? psdbeg[k + 1] : pnnz;
      terms.push_back(
          {psdvar[k], stored_psd_entries(end - psdbeg[k], psdind + psdbeg[k], psdval + psdbeg[k])});
    }
    // num_rows is read before add_row, so it is the index the new row receives. psd_terms gets an
    // entry for that row only when it has any PSD term.
    const int row = m.store.num_rows();
    m.store.add_row(nnz, ind, val, lower, upper, name_or_empty(name));
    if (!terms.empty()) m.store.psd_terms.emplace(row, std::move(terms));
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddsos(QVXmodel model, int nsos, int nnz, const int* types, const int* beg,
                      const int* ind, const double* weights) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    if (nsos < 0 || nnz < 0) return QVX_ERR_INVALID_ARGUMENT;
    if (nsos == 0) return QVX_ERR_OKAY;
    // With nsos 0 the call returns before any pointer is needed; weights may be null at any time.
    if (!types || !beg || (nnz > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    for (int s = 0; s < nsos; ++s)
      if (int st = check_choice(Choice::kSosType, types[s])) return st;
    if (int st = check_starts(nsos, nnz, beg)) return st;
    const int ncols = m.store.num_cols();
    if (int st = check_indices(nnz, ind, ncols, QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    // Repeats are tested one set at a time, so a column may appear in several sets but only once
    // in each.
    for (int s = 0; s < nsos; ++s) {
      const int end = s + 1 < nsos ? beg[s + 1] : nnz;
      if (m.repeats.has_repeat(end - beg[s], ind + beg[s], ncols)) return QVX_ERR_MODEL_INPUT_ERROR;
    }
    if (weights)
      if (int st = check_finite(nnz, weights)) return st;
    for (int s = 0; s < nsos; ++s) {
      const int end = s + 1 < nsos ? beg[s + 1] : nnz;
      SosSet set;
      set.type = types[s];
      set.members.assign(ind + beg[s], ind + end);
      // Without weights, each member's weight is its position in its set plus one. With beg {0,
      // 3}, entry 4 belongs to set 1 and gets 4 - 3 + 1 = 2.
      for (int k = beg[s]; k < end; ++k) set.weights.push_back(weights ? weights[k] : k - beg[s] + 1);
      m.store.sos.push_back(std::move(set));
    }
    m.store.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddgenconstrIndicator(QVXmodel model, const char* name, int binvar, int binval,
                                     int nnz, const int* ind, const double* val, char sense,
                                     double rhs) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    if (int st = check_name(name, QVX_ERR_MODEL_INVALID_ROW_NAME)) return st;
    // The column index is checked before the type is read. A column that exists but is not binary
    // gets its own error code.
    if (binvar < 0 || binvar >= s.num_cols()) return QVX_ERR_MODEL_INVALID_COL_IDX;
    const char t = s.vtype[size_t(binvar)];
    const bool binary = t == 'B' || ((t == 'I' || t == 'N') && s.lb[size_t(binvar)] >= 0 &&
                                     s.ub[size_t(binvar)] <= 1);
    if (!binary) return QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX;
    if (int st = check_choice(Choice::kIndicatorValue, binval)) return st;
    if (int st = check_row_entries(m, nnz, ind, val)) return st;
    if (int st = check_choice(Choice::kSense, sense)) return st;
    if (int st = check_number(rhs, Range::kFinite, "right-hand side")) return st;
    Indicator g;
    g.name = name_or_empty(name);
    g.binvar = binvar;
    g.binval = binval;
    // The entries are sorted by column index through a permutation of positions, so each value
    // stays with its index. ind {5, 2} with val {1.0, 3.0} is stored as ind {2, 5} and val {3.0,
    // 1.0}.
    std::vector<int> order(static_cast<size_t>(nnz));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ind[a] < ind[b]; });
    for (int k : order) {
      g.ind.push_back(ind[k]);
      g.val.push_back(val[k]);
    }
    g.sense = sense;
    g.rhs = rhs;
    s.indicators.push_back(std::move(g));
    s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXchgcoeffs(QVXmodel model, int n, const int* rows, const int* cols,
                         const double* vals) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    // All rows, columns and values are checked before set_coefficient is called, so a refusal
    // changes nothing. The triples are applied in the order given.
    if (n < 0 || (n > 0 && (!rows || !cols || !vals))) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, rows, s.num_rows(), QVX_ERR_MODEL_INVALID_ROW_IDX)) return st;
    if (int st = check_indices(n, cols, s.num_cols(), QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    if (int st = check_finite(n, vals)) return st;
    for (int k = 0; k < n; ++k) s.set_coefficient(rows[k], cols[k], vals[k]);
    // When n is 0, no coefficient changes and the solution is kept.
    if (n > 0) s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetvars(QVXmodel model, int* nnz, int* beg, int* ind, double* val, int start,
                       int count) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!nnz) return QVX_ERR_INVALID_ARGUMENT;
    // Every output except nnz may be null, so a caller can learn the count first and size its
    // arrays.
    if (!valid_range(start, count, m.store.num_cols())) return QVX_ERR_MODEL_INVALID_COL_IDX;
    const ColumnView& c = m.store.columns();
    // The column starts are read at start + count, which can equal num_cols. The starts written
    // out are measured from the first column asked for: with c.beg {0, 2, 5, 6}, start 1 and count
    // 2 give first 2, total 4 and beg {0, 3}.
    const int64_t first = c.beg[size_t(start)];
    const int64_t total = c.beg[size_t(start + count)] - first;
    // A count too large for int is refused before anything is written.
    if (total > INT32_MAX) return QVX_ERR_NOMEMORY;
    *nnz = static_cast<int>(total);
    if (beg)
      for (int j = 0; j < count; ++j) beg[j] = static_cast<int>(c.beg[size_t(start + j)] - first);
    if (ind) std::copy_n(c.ind.begin() + first, total, ind);
    if (val) std::copy_n(c.val.begin() + first, total, val);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetconstrs(QVXmodel model, int* nnz, int* beg, int* ind, double* val, int start,
                          int count) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!nnz) return QVX_ERR_INVALID_ARGUMENT;
    if (!valid_range(start, count, m.store.num_rows())) return QVX_ERR_MODEL_INVALID_ROW_IDX;
    const RowMatrix& a = m.store.matrix();
    // The sizes are totalled in a first pass, so a count too large for int is refused before any
    // output is written.
    int64_t total = 0;
    for (int i = 0; i < count; ++i) total += a.row(start + i).size;
    if (total > INT32_MAX) return QVX_ERR_NOMEMORY;
    *nnz = static_cast<int>(total);
    int64_t at = 0;
    for (int i = 0; i < count; ++i) {
      RowView r = a.row(start + i);
      if (beg) beg[i] = static_cast<int>(at);
      if (ind) std::copy_n(r.ind, r.size, ind + at);
      if (val) std::copy_n(r.val, r.size, val + at);
      at += r.size;
    }
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetsos(QVXmodel model, int* nnz, int* types, int* beg, int* ind, double* weights,
                      int start, int count) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!nnz) return QVX_ERR_INVALID_ARGUMENT;
    const int nsos = static_cast<int>(m.store.sos.size());
    if (!valid_range(start, count, nsos)) return QVX_ERR_MODEL_INVALID_SOS_IDX;
    // at is both the offset written to beg and the total that ends up in *nnz.
    int at = 0;
    for (int k = 0; k < count; ++k) {
      const SosSet& s = m.store.sos[size_t(start + k)];
      if (types) types[k] = s.type;
      if (beg) beg[k] = at;
      if (ind) std::copy(s.members.begin(), s.members.end(), ind + at);
      if (weights) std::copy(s.weights.begin(), s.weights.end(), weights + at);
      at += static_cast<int>(s.members.size());
    }
    *nnz = at;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetgenconstrIndicator(QVXmodel model, int index, int* binvar, int* binval,
                                     int* nnz, int* ind, double* val, char* sense, double* rhs) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!nnz) return QVX_ERR_INVALID_ARGUMENT;
    if (index < 0 || index >= static_cast<int>(m.store.indicators.size()))
      return QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX;
    const Indicator& g = m.store.indicators[size_t(index)];
    if (binvar) *binvar = g.binvar;
    if (binval) *binval = g.binval;
    *nnz = static_cast<int>(g.ind.size());
    // The entries come back in the column order they were stored in, which is sorted by column
    // index.
    if (ind) std::copy(g.ind.begin(), g.ind.end(), ind);
    if (val) std::copy(g.val.begin(), g.val.end(), val);
    if (sense) *sense = g.sense;
    if (rhs) *rhs = g.rhs;
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetconstrbyname(QVXmodel model, const char* name, int* index) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!name || !index) return QVX_ERR_INVALID_ARGUMENT;
    *index = m.store.find_row(name);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetvarbyname(QVXmodel model, const char* name, int* index) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!name || !index) return QVX_ERR_INVALID_ARGUMENT;
    *index = m.store.find_column(name);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetcoeff(QVXmodel model, int row, int col, double* value) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    // The row and column are checked before the output pointer, so a bad index wins over a null
    // value pointer.
    if (row < 0 || row >= m.store.num_rows()) return QVX_ERR_MODEL_INVALID_ROW_IDX;
    if (col < 0 || col >= m.store.num_cols()) return QVX_ERR_MODEL_INVALID_COL_IDX;
    if (!value) return QVX_ERR_INVALID_ARGUMENT;
    *value = m.store.matrix().entry(row, col);
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXdelvars(QVXmodel model, int n, const int* ind) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    if (n < 0 || (n > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, s.num_cols(), QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    // n == 0 returns only after the checks, and keeps the solution.
    if (n == 0) return QVX_ERR_OKAY;
    // gone flags every column to be deleted. The call is refused, with nothing changed, if any
    // indicator uses a flagged column as its binary variable.
    std::vector<char> gone = marked(n, ind, s.num_cols());
    for (const Indicator& g : s.indicators)
      if (gone[size_t(g.binvar)]) return QVX_ERR_MODEL_INVALID_INDICATOR_COL_IDX;
    s.delete_columns(gone);
    s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXdelconstrs(QVXmodel model, int n, const int* ind) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    if (n < 0 || (n > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, s.num_rows(), QVX_ERR_MODEL_INVALID_ROW_IDX)) return st;
    if (n == 0) return QVX_ERR_OKAY;
    // The rows are flagged and deleted together, and the solution is dropped only when at least
    // one row is given.
    s.delete_rows(marked(n, ind, s.num_rows()));
    s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXdelsos(QVXmodel model, int n, const int* ind) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    const int count = static_cast<int>(s.sos.size());
    if (n < 0 || (n > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, count, QVX_ERR_MODEL_INVALID_SOS_IDX)) return st;
    if (n == 0) return QVX_ERR_OKAY;
    // The SOS sets follow the same pattern: flagged by index, deleted at once, and the solution
    // discarded only for n > 0.
    s.delete_sos(marked(n, ind, count));
    s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXdelgenconstrs(QVXmodel model, int n, const int* ind) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    const int count = static_cast<int>(s.indicators.size());
    if (n < 0 || (n > 0 && !ind)) return QVX_ERR_INVALID_ARGUMENT;
    if (int st = check_indices(n, ind, count, QVX_ERR_MODEL_INVALID_INDICATOR_ROW_IDX)) return st;
    if (n == 0) return QVX_ERR_OKAY;
    // Indicators are deleted the same way, with their own index error code.
    s.delete_indicators(marked(n, ind, count));
    s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXdelq(QVXmodel model) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    // The solution is discarded only if there were quadratic terms to remove.
    if (!m.store.quad.empty()) m.store.discard_solution();
    m.store.quad.clear();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXaddqpterms(QVXmodel model, int n, const int* rows, const int* cols,
                          const double* vals) {
  return with_model(model, Access::kChange, [&](Model& m) -> int {
    ModelStore& s = m.store;
    if (n < 0 || (n > 0 && (!rows || !cols || !vals))) return QVX_ERR_INVALID_ARGUMENT;
    // Both the row and the column of a quadratic term index columns, so both are checked against
    // num_cols.
    if (int st = check_indices(n, rows, s.num_cols(), QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    if (int st = check_indices(n, cols, s.num_cols(), QVX_ERR_MODEL_INVALID_COL_IDX)) return st;
    if (int st = check_finite(n, vals)) return st;
    // Terms are appended as given, without merging, so a pair given twice is stored twice.
    for (int k = 0; k < n; ++k) s.quad.push_back({rows[k], cols[k], vals[k]});
    if (n > 0) s.discard_solution();
    return QVX_ERR_OKAY;
  });
}

QVX_API int QVXgetq(QVXmodel model, int* n, int* rows, int* cols, double* vals) {
  return with_model(model, Access::kRead, [&](Model& m) -> int {
    if (!n) return QVX_ERR_INVALID_ARGUMENT;
    const std::vector<QuadTerm>& q = m.store.quad;
    *n = static_cast<int>(q.size());
    // Each of rows, cols and vals may be null and is then skipped, while the count is always
    // written.
    for (size_t k = 0; k < q.size(); ++k) {
      if (rows) rows[k] = q[k].row;
      if (cols) cols[k] = q[k].col;
      if (vals) vals[k] = q[k].val;
    }
    return QVX_ERR_OKAY;
  });
}

}  // extern "C"
